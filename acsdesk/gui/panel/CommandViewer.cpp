/*
 * Turns instrument commands and replies into printable lines and lists them in a modeless window.
 * The window registers itself as the traffic sink at the end of its constructor and withdraws in
 * its destructor, so traffic finds the list and menu actions already built. Text arriving on
 * another thread is queued to the window's thread, where the two View check marks decide whether
 * it is listed. The destructor also stores the window's place for the next opening. The host keeps
 * at most one window, through a pointer that becomes null when the user closes it.
 */
#include "panel/CommandViewer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <algorithm>

CCommandViewer::CCommandViewer(QWidget* owner, acs::WindowRect& storedRect)
	: QDialog(owner), m_storedRect(storedRect), m_menuBar(new QMenuBar(this)), m_list(new QListWidget(this)),
	  m_close(new QPushButton("Close", this)), m_showCommands(nullptr), m_showResponse(nullptr)
{
	setWindowTitle("Instrument Command Viewer");
	setModal(false);
	// Closing must run the destructor, since that is where the place is stored and the sink
	// removed.
	setAttribute(Qt::WA_DeleteOnClose);

	QMenu* file = m_menuBar->addMenu("&File");
	file->addAction("&Close", this, &QWidget::close);
	QMenu* edit = m_menuBar->addMenu("&Edit");
	edit->addAction("&Copy", QKeySequence::Copy, this, &CCommandViewer::Copy);
	edit->addAction("C&lear", this, &CCommandViewer::Clear);
	QMenu* view = m_menuBar->addMenu("&View");
	m_showCommands = view->addAction("Show Commands");
	m_showResponse = view->addAction("Show Response");
	for (QAction* action : {m_showCommands, m_showResponse})
	{
		action->setCheckable(true);
		action->setChecked(true);
	}

	m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
	m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
	m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
	m_list->setUniformItemSizes(true);
	connect(m_close, &QPushButton::clicked, this, &QWidget::close);
	// Esc closes like the button.
	connect(this, &QDialog::rejected, this, &QWidget::close);

	PlaceWindow(owner);
	acs::InstallTrafficSink(this);
}

CCommandViewer::~CCommandViewer()
{
	// Another sink may have been installed in the meantime; that one stays.
	if (acs::CurrentTrafficSink() == this)
	{
		acs::InstallTrafficSink(nullptr);
	}
	const QRect rect = geometry();
	// The stored right and bottom are exclusive edges: left 100 and width 520 give 620, so
	// PlaceWindow recovers the width by plain subtraction. QRect::right() would give 619.
	m_storedRect = {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

void CCommandViewer::PlaceWindow(QWidget* owner)
{
	resize(520, 360);
	if (owner != nullptr)
	{
		move(owner->geometry().center() - rect().center());
	}
	const acs::WindowRect& stored = m_storedRect;
	// A zero right or bottom edge counts as no stored place, and the default size centred on the
	// owner stays.
	if (stored.right == 0 || stored.bottom == 0)
	{
		return;
	}
	const QScreen* screen = owner != nullptr && owner->screen() != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
	const QRect desktop = screen != nullptr ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
	int left = stored.left;
	int top = stored.top;
	// The top left corner alone is checked, against all screens together; a corner outside moves
	// to the desktop's edge and the size is kept.
	if (left < desktop.left() || left > desktop.right())
	{
		left = desktop.left();
	}
	if (top < desktop.top() || top > desktop.bottom())
	{
		top = desktop.top();
	}
	const int width = std::max(1, stored.right - stored.left);
	const int height = std::max(1, stored.bottom - stored.top);
	setGeometry(left, top, width, height);
}

QString CCommandViewer::VisibleText(const std::string& text)
{
	QString visible;
	visible.reserve(static_cast<qsizetype>(text.size()));
	for (const char raw : text)
	{
		// Bytes from 0x80 up would be negative in a signed char and would wrongly pass the test
		// for control characters.
		const auto c = static_cast<unsigned char>(raw);
		switch (c)
		{
		case '\r': visible += "\\r"; break;
		case '\n': visible += "\\n"; break;
		case '\t': visible += "\\t"; break;
		default:
			if (c < 0x20 || c == 0x7f)
			{
				visible += QString("\\x%1").arg(c, 2, 16, QChar('0'));
			}
			else
			{
				visible += QChar::fromLatin1(static_cast<char>(c));
			}
		}
	}
	return visible;
}

void CCommandViewer::AddTraffic(const std::string& text, bool isCommand)
{
	// Converted in the caller's thread, so the queued call carries its own string and not a
	// reference to the caller's text.
	const QString line = VisibleText(text);
	if (QThread::currentThread() == thread())
	{
		// The check marks act when a line arrives; switching one later leaves the lines already
		// listed.
		if (isCommand ? m_showCommands->isChecked() : m_showResponse->isChecked())
		{
			AddLine((isCommand ? "-> " : "<- ") + line);
		}
		return;
	}
	// The check marks are widget state, so they are read inside the queued call. With the window
	// as context object, calls still pending when it is destroyed are dropped.
	QMetaObject::invokeMethod(
		this,
		[this, line, isCommand]() {
			if (isCommand ? m_showCommands->isChecked() : m_showResponse->isChecked())
			{
				AddLine((isCommand ? "-> " : "<- ") + line);
			}
		},
		Qt::QueuedConnection);
}

void CCommandViewer::AddLine(const QString& line)
{
	if (m_list->count() >= MaxLines)
	{
		// Trimming a block at a time leaves 4900 lines, so the next trim comes 100 lines later.
		// takeItem hands over ownership, hence the delete.
		for (int i = 0; i < LinesDroppedWhenFull; ++i)
		{
			delete m_list->takeItem(0);
		}
	}
	m_list->addItem(line);
	m_list->scrollToItem(m_list->item(m_list->count() - 1), QAbstractItemView::PositionAtTop);
}

void CCommandViewer::Clear()
{
	m_list->clear();
}

void CCommandViewer::Copy()
{
	QString text;
	// Walking the rows gives the text in list order, whatever order the lines were selected in.
	for (int row = 0; row < m_list->count(); ++row)
	{
		const QListWidgetItem* item = m_list->item(row);
		if (item->isSelected())
		{
			text += item->text() + "\r\n";
		}
	}
	QGuiApplication::clipboard()->setText(text);
}

void CCommandViewer::resizeEvent(QResizeEvent* event)
{
	QDialog::resizeEvent(event);
	const int menuHeight = m_menuBar->sizeHint().height();
	m_menuBar->setGeometry(0, 0, width(), menuHeight);
	const QSize button = m_close->sizeHint();
	const int buttonTop = height() - 10 - button.height();
	m_close->setGeometry((width() - button.width()) / 2, buttonTop, button.width(), button.height());
	// The list takes what the menu, the button and the 10-pixel gaps leave; a very small window
	// gives it size zero, not a negative one.
	m_list->setGeometry(10, menuHeight + 10, std::max(0, width() - 20), std::max(0, buttonTop - 10 - menuHeight - 10));
}

CCommandViewerHost::CCommandViewerHost(QWidget* owner, acs::WindowRect& storedRect)
	: m_owner(owner), m_storedRect(storedRect)
{
}

CCommandViewerHost::~CCommandViewerHost()
{
	delete m_viewer;
}

void CCommandViewerHost::ShowCommandViewer(bool show)
{
	if (show && m_viewer == nullptr)
	{
		m_viewer = new CCommandViewer(m_owner, m_storedRect);
		m_viewer->show();
	}
	else if (!show && m_viewer != nullptr)
	{
		// Deleted directly, so the place is stored and the sink removed before this returns.
		delete m_viewer;
	}
}
