/*
 * Ties menu command numbers to handlers that open the dialogs. Modal dialogs live on the handler's
 * stack and are gone when it returns, while the transfer time window manages its own lifetime.
 * Handlers that need a source ask the document for it at each call, because there may be none, and
 * then do nothing.
 */
#include "tools/ToolCommands.h"

#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "resources/Resource.h"
#include "tools/FrequencyModulationDialog.h"
#include "tools/ImpedanceDialog.h"
#include "tools/ModulationDialog.h"
#include "tools/OutputControlDialog.h"
#include "tools/PhaseDifferenceDialog.h"
#include "tools/RatingsDialog.h"
#include "tools/TransferTimeWindow.h"
#include "tools/UserLimitsDialog.h"
#include "view/ACsrcView.h"

// The handlers keep references to the frame, the document and the view, so all three must outlive
// the last command.
void InstallToolCommands(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view)
{
	// Every dialog borrows the document's source for as long as it is open; being modal, nothing can
	// replace the source meanwhile.
	frame.SetCommandHandler(ID_OUTPUT_CONTROL, [&] {
		// The panel counts phases from 0 and the dialog from 1: index 0 is passed as phase 1.
		COutputControlDlg dialog(document, view.OutputPanel().State().phaseIndex + 1, &frame);
		dialog.exec();
	});
	frame.SetCommandHandler(ID_USER_LIMITS, [&] {
		CUserLimitsDlg dialog(document, view.Panel().values, &frame);
		dialog.exec();
	});
	frame.SetCommandHandler(ID_RATINGS, [&] {
		acs::CACPowerSource* source = document.GetSource();
		if (!source)
			return;
		CRatingsDlg dialog(*source, &frame);
		// After a failed read the user has already seen the message, so the empty dialog is not
		// opened.
		if (dialog.Succeeded())
			dialog.exec();
	});
	frame.SetCommandHandler(ID_OUTPUT_IMPEDANCE, [&] {
		if (acs::CACPowerSource* source = document.GetSource())
		{
			CImpedanceDlg dialog(*source, &frame);
			dialog.exec();
		}
	});
	frame.SetCommandHandler(ID_FREQUENCY_MODULATION, [&] {
		if (acs::CACPowerSource* source = document.GetSource())
		{
			CFrequencyModulationDlg dialog(*source, &frame);
			dialog.exec();
		}
	});
	frame.SetCommandHandler(ID_MODULATION, [&] {
		CModulationDlg dialog(document, view, &frame);
		dialog.exec();
	});
	// The window's own closing tells the frame, which then enables the commands it disables.
	frame.SetCommandHandler(ID_TRANSFER_TIME, [&] { CTransferTimeDlg::Open(frame, document, view); });
	frame.SetCommandHandler(ID_PHASE_DIFFERENCE, [&] {
		if (acs::CACPowerSource* source = document.GetSource())
		{
			CPhaseDiffDlg dialog(*source, &frame);
			dialog.exec();
		}
	});
}
