/*
 * Runs the menu commands that open the output transient editor or fill it from a test generator. A
 * generator command asks for its parameters, builds a list and hands it to the one editor, which
 * is opened if needed. The editor and the transfer-time window exclude each other through the
 * frame, which is told when the editor opens and closes. An event filter on the frame makes
 * closing the program wait for the editor.
 */
#include "transients/TransientCommands.h"

#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "measure/MeasurementArea.h"
#include "platform/UserPrompt.h"
#include "resources/Resource.h"
#include "transients/DipsDialog.h"
#include "transients/GeneratorDialogs.h"
#include "transients/TestGenerators.h"
#include "transients/TransientEditor.h"
#include "view/ACsrcView.h"

#include <QEvent>

// The frame is the parent and deletes this object; the document and the view are held by reference
// and must stay alive as long as it is used.
CTransientCommands::CTransientCommands(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view)
	: QObject(&frame), m_frame(frame), m_document(document), m_view(view)
{
	setObjectName(QStringLiteral("TransientCommands"));
	frame.installEventFilter(this);
}

CTransientCommands::~CTransientCommands() = default;

CTransientEditor* CTransientCommands::Editor() const
{
	return m_editor;
}

bool CTransientCommands::eventFilter(QObject* watched, QEvent* event)
{
	// Quitting closes the editor first, with its questions; a list the user keeps keeps the program open.
	if (watched == &m_frame && event->type() == QEvent::Close && m_editor && !m_editor->close())
	{
		// Both steps are needed: ignoring the event keeps the window open, and returning true
		// keeps the frame from handling it.
		event->ignore();
		return true;
	}
	return QObject::eventFilter(watched, event);
}

CTransientEditor* CTransientCommands::OpenEditor()
{
	if (m_editor)
	{
		m_editor->raise();
		m_editor->activateWindow();
		return m_editor;
	}
	// The editor and the transfer-time window never run together.
	if (m_frame.IsTransferTimeOpen())
		return nullptr;
	m_frame.SetTransientEditorOpen(true);
	auto* editor = new CTransientEditor(m_document, [this] { Measure(); }, &m_frame);
	m_editor = editor;
	connect(editor, &CTransientEditor::Closed, this, [this] {
		// Cleared on Closed without waiting for the object to be deleted, so the next OpenEditor
		// makes a new editor instead of raising a closed one.
		m_editor = nullptr;
		m_frame.SetTransientEditorOpen(false);
	});
	// Sized before it is moved, because the centring uses the editor's own size.
	editor->adjustSize();
	editor->move(m_frame.geometry().center() - editor->rect().center());
	editor->show();
	return editor;
}

void CTransientCommands::Measure()
{
	CMeasurementArea* area = m_view.MeasurementArea();
	if (area == nullptr)
		return;
	m_view.SetStatusText(QStringLiteral("Performing measurement; please wait."));
	// Read once, so both measurements work from the same panel state.
	const PanelReadout panel = m_view.ReadPanel();
	{
		// The inner block restores the cursor before the status says "Ready".
		acs::ScopedWaitCursor wait;
		area->MeasureMainOutput(panel);
		area->MeasureExternalInput(panel);
	}
	m_view.SetStatusText(QStringLiteral("Ready"));
}

void CTransientCommands::Hand(const acs::GeneratedList& list)
{
	// OpenEditor gives nullptr only when the transfer-time window is open, so the message fits;
	// the list is then dropped. The views are updated in both cases.
	if (CTransientEditor* editor = OpenEditor())
		editor->LoadGeneratedList(list);
	else
		acs::CurrentPrompt().Show(EditorBlockedMessage, acs::PromptIcon::Warning);
	m_document.UpdateAllViews(acs::HINT_TIME_BASE);
}

void CTransientCommands::Inrush()
{
	acs::InrushParameters parameters;
	if (!AskInrushParameters(parameters, &m_frame))
		return;
	// Read after the dialog has closed, so the list starts from the panel's values at that moment.
	const acs::PanelValues& present = m_view.Panel().values;
	Hand(acs::GenerateInrush(parameters, present.voltage, present.frequency, m_document.Settings().mainMask));
}

void CTransientCommands::Dropout()
{
	acs::DropoutParameters parameters;
	if (!AskDropoutParameters(parameters, &m_frame))
		return;
	const acs::PanelValues& present = m_view.Panel().values;
	// The generator may give no list; then the editor is neither opened nor changed.
	if (const auto list =
			acs::GenerateDropout(parameters, present.voltage, present.frequency, m_document.Settings().mainMask))
		Hand(*list);
}

void CTransientCommands::SurgeSag()
{
	acs::SurgeSagParameters parameters;
	if (!AskSurgeSagParameters(parameters, &m_frame))
		return;
	const acs::PanelValues& present = m_view.Panel().values;
	if (const auto list = acs::GenerateSurgeSag(parameters, present.voltage, present.frequency))
		Hand(*list);
}

void CTransientCommands::Ring()
{
	acs::RingParameters parameters;
	acs::CACPowerSource* source = m_document.GetSource();
	// The source is tested first, so without one the user is not asked for parameters that could
	// not be used.
	if (source == nullptr || !AskRingParameters(parameters, &m_frame))
		return;
	if (const auto list = acs::GenerateRing(parameters, *source))
		Hand(*list);
}

void CTransientCommands::Dips()
{
	// Read before asking, unlike in the other commands, because the dialog shows the voltage and
	// frequency.
	const acs::PanelValues& present = m_view.Panel().values;
	acs::DipsParameters parameters;
	if (!AskDipsParameters(parameters, present.voltage, present.frequency, &m_frame))
		return;
	if (const auto list =
			acs::GenerateDips(parameters, present.voltage, present.frequency, m_document.Settings().mainMask))
		Hand(*list);
}

CTransientCommands* InstallTransientCommands(CMainFrame& frame, acs::CAcsdeskDoc& document, CACsrcView& view)
{
	// The handlers keep this bare pointer, which stays valid because the frame that calls them
	// also owns the object.
	auto* commands = new CTransientCommands(frame, document, view);
	frame.SetCommandHandler(ID_OUTPUT_TRANSIENTS, [commands] { commands->OpenEditor(); });
	frame.SetCommandHandler(ID_INRUSH_CURRENT, [commands] { commands->Inrush(); });
	frame.SetCommandHandler(ID_DROPOUT, [commands] { commands->Dropout(); });
	frame.SetCommandHandler(ID_SURGE_SAG, [commands] { commands->SurgeSag(); });
	frame.SetCommandHandler(ID_RING_GENERATOR, [commands] { commands->Ring(); });
	frame.SetCommandHandler(ID_DIPS_INTERRUPTIONS, [commands] { commands->Dips(); });
	return commands;
}
