// The commands of the Source and Tests menus that open the tool and test dialogs.
#pragma once

class CACsrcView;
class CMainFrame;

namespace acs {
class CAcsdeskDoc;
}

void InstallToolCommands(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view);
