// The main window's "Arbitrary Waveforms..." command.
#pragma once

class CMainFrame;

namespace acs {
class CAcsdeskDoc;
}

void InstallWaveformCommands(CMainFrame& frame, acs::CAcsdeskDoc& document);
