/*
 * Wires the program together at start-up. InitInstance parses the arguments, builds the frame
 * around the document, hooks the I/O editor and the command viewer host into their users, and lets
 * each command group register its handlers. It then either starts a new document for automation or
 * opens a settings file and shows the window.
 */
#include "app/AcsdeskApp.h"

#include "app/CommandLine.h"
#include "config/ConfigureMeasurements.h"
#include "instrument/CACPowerSource.h"
#include "resources/Resource.h"
#include "report/ReportCommands.h"
#include "tools/ToolCommands.h"
#include "transients/TransientCommands.h"
#include "transport/TrafficSink.h"
#include "waveforms/WaveformCommands.h"

CAcsdeskApp::~CAcsdeskApp()
{
	// Another host may have been installed since, and that one must stay. The destructor body runs
	// before the members go, so the installed pointer does not outlive our host.
	if (acs::CurrentCommandViewerHost() == m_commandViewerHost.get())
		acs::InstallCommandViewerHost(nullptr);
}

bool CAcsdeskApp::IsAutomationSwitch(const QString& argument)
{
	// The whole argument must match, in any case: "/Embedding" does, "--automation=1" does not.
	for (const char* name : {"automation", "embedding"})
	{
		for (const char* prefix : {"-", "--", "/"})
			if (argument.compare(QString::fromUtf8(prefix) + QString::fromUtf8(name), Qt::CaseInsensitive) == 0)
				return true;
	}
	return false;
}

void CAcsdeskApp::InitInstance(const QStringList& arguments)
{
	const CommandLine line = ParseCommandLine(arguments);
	m_automation = line.automation;
	const QString& file = line.file;

	m_frame = std::make_unique<CMainFrame>(m_document);
	m_ioEditor = std::make_unique<CIoConfigEditor>(m_frame.get());
	m_document.SetIoConfigEditor(m_ioEditor.get());
	m_commandViewerHost = std::make_unique<CCommandViewerHost>(m_frame.get(), m_document.Settings().commandViewerRect);
	acs::InstallCommandViewerHost(m_commandViewerHost.get());
	m_frame->SetCommandHandler(ID_INSTRUMENT_COMMANDS, [this] {
		if (acs::CACPowerSource* source = m_document.GetSource())
			source->ShowCommandViewer(true);
	});
	m_frame->SetCommandHandler(ID_CONFIG_MEASUREMENTS, [this] { ShowConfigureMeasurements(m_document, m_frame.get()); });
	InstallWaveformCommands(*m_frame, m_document);
	// The view needs the frame, and the three installers after it need the view. SetView hands
	// this raw pointer to the frame, which deletes it.
	m_view = new CACsrcView(m_document, *m_frame);
	m_frame->SetView(m_view);
	InstallToolCommands(*m_frame, m_document, *m_view);
	InstallTransientCommands(*m_frame, m_document, *m_view);
	InstallReportCommands(*m_frame, m_document, *m_view);

	if (m_automation)
	{
		// Clients get a simulated source until they open a connection; the automation server attaches
		// to the document and the hidden window.
		m_document.OnNewDocument();
		// Called by hand, since the window is not shown in this mode.
		m_view->OnInitialUpdate();
		return;
	}
	// The view connects at its first display, to the document just opened.
	m_frame->OpenDocumentFile(file.isEmpty() ? QString::fromUtf8(DefaultSettingsFile) : file);
	m_frame->show();
}
