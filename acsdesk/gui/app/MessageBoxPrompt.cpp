/*
 * Turns toolkit-neutral prompt requests into Qt widgets and Qt's button codes back into prompt
 * answers. Constructing the object installs it as the prompt service, and destroying it uninstalls
 * it. A question blocks in a modal box until it is answered, while the wait window stays up
 * between separate show and close calls. Cursor changes go through QApplication's override stack,
 * so each begin needs its matching end.
 */
#include "app/MessageBoxPrompt.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace {

// Same text as CMainFrame::ProgramTitle but a separate constant, so a change to one does not reach
// the other.
const QString ProgramName = QStringLiteral("QX AC Source GUI");

QMessageBox::StandardButtons ButtonsFor(acs::PromptButtons buttons)
{
	switch (buttons)
	{
	case acs::PromptButtons::Ok: return QMessageBox::Ok;
	case acs::PromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
	case acs::PromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
	case acs::PromptButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
	case acs::PromptButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
	}
	// Reached only by a value outside the listed cases; one Ok button still lets the user close
	// the box.
	return QMessageBox::Ok;
}

QMessageBox::Icon IconFor(acs::PromptIcon icon)
{
	switch (icon)
	{
	case acs::PromptIcon::None: return QMessageBox::NoIcon;
	case acs::PromptIcon::Information: return QMessageBox::Information;
	case acs::PromptIcon::Warning: return QMessageBox::Warning;
	case acs::PromptIcon::Error: return QMessageBox::Critical;
	case acs::PromptIcon::Question: return QMessageBox::Question;
	}
	return QMessageBox::NoIcon;
}

// The button set is passed along for codes outside the five listed, where EscapeAnswer picks the
// answer for that set.
acs::PromptAnswer AnswerFor(int button, acs::PromptButtons buttons)
{
	switch (button)
	{
	case QMessageBox::Ok: return acs::PromptAnswer::Ok;
	case QMessageBox::Cancel: return acs::PromptAnswer::Cancel;
	case QMessageBox::Yes: return acs::PromptAnswer::Yes;
	case QMessageBox::No: return acs::PromptAnswer::No;
	case QMessageBox::Retry: return acs::PromptAnswer::Retry;
	default: return acs::EscapeAnswer(buttons);
	}
}

} // namespace

CMessageBoxPrompt::CMessageBoxPrompt()
{
	acs::InstallPrompt(this);
}

CMessageBoxPrompt::~CMessageBoxPrompt()
{
	acs::InstallPrompt(nullptr);
	// The label is a child of the parent window if one was set; should that window be destroyed
	// first, the QPointer is already null and the delete does nothing.
	delete m_waitWindow;
}

acs::PromptAnswer CMessageBoxPrompt::Ask(const acs::PromptRequest& request)
{
	const QString title = request.title.empty() ? ProgramName : QString::fromStdString(request.title);
	QMessageBox box(IconFor(request.icon), title, QString::fromStdString(request.text), ButtonsFor(request.buttons),
		m_parent);
	// Instrument error texts and file names are shown as they are, never as markup.
	box.setTextFormat(Qt::PlainText);
	// A wait cursor set by a long operation must not hide the pointer over the box.
	QApplication::setOverrideCursor(Qt::ArrowCursor);
	const int button = box.exec();
	// Pops only the arrow pushed above, so a wait cursor that was active before the box returns.
	QApplication::restoreOverrideCursor();
	return AnswerFor(button, request.buttons);
}

void CMessageBoxPrompt::ShowWaitWindow(const std::string& text)
{
	if (!m_waitWindow)
	{
		m_waitWindow = new QLabel(m_parent, Qt::Dialog | Qt::FramelessWindowHint);
		m_waitWindow->setMargin(24);
		m_waitWindow->setFrameStyle(QFrame::Panel | QFrame::Raised);
		m_waitWindow->setTextFormat(Qt::PlainText);
	}
	m_waitWindow->setText(QString::fromStdString(text));
	m_waitWindow->adjustSize();
	m_waitWindow->show();
	// Paints at once, because a caller busy with a long operation may not return to the event loop
	// to have the text drawn.
	m_waitWindow->repaint();
}

void CMessageBoxPrompt::CloseWaitWindow()
{
	// Deleting the label clears the QPointer, so a second close is harmless and the next
	// ShowWaitWindow builds a new label.
	delete m_waitWindow;
}

void CMessageBoxPrompt::BeginWaitCursor()
{
	QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CMessageBoxPrompt::EndWaitCursor()
{
	QApplication::restoreOverrideCursor();
}
