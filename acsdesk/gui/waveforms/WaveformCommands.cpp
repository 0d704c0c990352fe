/*
 * Ties the command to a handler that runs a new modal editor each time; frame and document must
 * outlive it.
 */
#include "waveforms/WaveformCommands.h"

#include "app/MainFrame.h"
#include "resources/Resource.h"
#include "waveforms/WaveformEditorDialog.h"

void InstallWaveformCommands(CMainFrame& frame, acs::CAcsdeskDoc& document)
{
	frame.SetCommandHandler(ID_ARBITRARY_WAVEFORMS, [&frame, &document] {
		WaveformEditorDialog editor(document, &frame);
		editor.exec();
	});
}
