/*
 * Lets the user set up the dips test on one page placed inside the general generator dialog. The
 * parameters are loaded from the profile, edited in the widgets and in a working copy of the
 * user's levels, and written back only when the create button's check passes; after that they are
 * saved. The level table has two roles: a read-only view of the levels of a fixed class, or the
 * editor of the class X levels. Whatever refills the table after class X edits must first take
 * those edits into the working copy, or they are lost.
 */
#include "transients/DipsDialog.h"

#include "platform/Profile.h"
#include "platform/UserPrompt.h"
#include "transients/GeneratorDialogs.h"
#include "transients/TransientList.h"
#include "widgets/NumberFields.h"
#include "widgets/RealSpin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// In seconds; it bounds both the arrows and the value accepted on create.
constexpr double kLongestPause = 3600;

// The combo box is filled in this order and SelectedClass uses its index here, so a row's position
// is also its combo index.
const struct
{
	const char* text;
	acs::DipClass dipClass;
} kClasses[] = {
	{"Class 2", acs::DipClass::Class2},
	{"Class 3", acs::DipClass::Class3},
	{"Class X (your levels)", acs::DipClass::ClassX},
};

// Six significant digits. Class X cells are read back from this text, so 33.3333333 comes back as
// 33.3333.
QString Number(double value)
{
	return QLocale::c().toString(value, 'g', 6);
}

class DipsPage : public QWidget
{
public:
	DipsPage(acs::DipsParameters& p, double voltage, double frequency, QWidget* parent)
		: QWidget(parent), m_p(p)
	{
		auto* layout = new QVBoxLayout(this);
		layout->setContentsMargins(0, 0, 0, 0);
		auto* form = new QFormLayout;
		form->addRow(QStringLiteral("Nominal voltage:"),
			new QLabel(Number(voltage) + QStringLiteral(" V (from the panel)"), this));
		form->addRow(QStringLiteral("Frequency:"),
			new QLabel(Number(frequency) + QStringLiteral(" Hz (from the panel)"), this));
		m_class = new QComboBox(this);
		m_class->setObjectName(QString::number(IDC_DIPS_CLASS));
		for (const auto& c : kClasses)
			m_class->addItem(QString::fromLatin1(c.text));
		form->addRow(QStringLiteral("Equipment class:"), m_class);
		layout->addLayout(form);

		auto* levels = new QGroupBox(QStringLiteral("Test levels"), this);
		auto* levelsLayout = new QVBoxLayout(levels);
		m_table = new QTableWidget(0, 3, levels);
		m_table->setObjectName(QString::number(IDC_DIPS_LEVELS));
		m_table->setHorizontalHeaderLabels(
			{QStringLiteral("Level (%)"), QStringLiteral("Cycles at 50 Hz"), QStringLiteral("Cycles at 60 Hz")});
		m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
		m_table->verticalHeader()->setVisible(false);
		const int rowHeight = m_table->fontMetrics().height() + 8;
		m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
		// Class 3 with its interruption, without scrolling.
		m_table->setMinimumHeight(rowHeight * 7 + 6);
		levelsLayout->addWidget(m_table);
		auto* buttons = new QHBoxLayout;
		m_interruptions = new QCheckBox(QStringLiteral("Short interruptions (0 % for 250/300 cycles)"), levels);
		m_interruptions->setObjectName(QString::number(IDC_DIPS_INTERRUPTIONS));
		m_interruptions->setChecked(p.interruptions);
		m_add = new QPushButton(QStringLiteral("Add Level"), levels);
		m_add->setObjectName(QString::number(IDC_DIPS_ADD_LEVEL));
		// Buttons in a QDialog are auto-default, so Enter could press this one instead of the
		// create button.
		m_add->setAutoDefault(false);
		m_remove = new QPushButton(QStringLiteral("Remove Level"), levels);
		m_remove->setObjectName(QString::number(IDC_DIPS_REMOVE_LEVEL));
		m_remove->setAutoDefault(false);
		buttons->addWidget(m_interruptions);
		buttons->addStretch();
		buttons->addWidget(m_add);
		buttons->addWidget(m_remove);
		levelsLayout->addLayout(buttons);
		layout->addWidget(levels);

		auto* angles = new QGroupBox(QStringLiteral("Phase angles"), this);
		auto* grid = new QGridLayout(angles);
		for (int k = 0; k < acs::kDipAngleCount; k++)
		{
			auto* box = new QCheckBox(QString::number(45 * k) + QChar(0x00B0), angles);
			box->setObjectName(QString::number(IDC_DIPS_ANGLE_0 + k));
			// Bit k stands for 45 * k degrees: a mask of 5 has bits 0 and 2 set and checks 0 and
			// 90 degrees.
			box->setChecked(((p.angles >> k) & 1u) != 0);
			grid->addWidget(box, 0, k);
			m_angles[k] = box;
			// Connected after setChecked, because UpdateSummary needs the pause field and the
			// summary label, which do not exist yet.
			connect(box, &QCheckBox::toggled, this, [this] { UpdateSummary(); });
		}
		layout->addWidget(angles);

		auto* pauseRow = new QHBoxLayout;
		pauseRow->addWidget(new QLabel(QStringLiteral("Pause between events:"), this));
		m_pause = new QLineEdit(NumberText(p.pause), this);
		m_pause->setObjectName(QString::number(IDC_DIPS_PAUSE));
		m_pause->setMaximumWidth(90);
		auto* spin = new CRealSpin(this);
		spin->setObjectName(QString::number(IDC_DIPS_PAUSE_SPIN));
		spin->setFixedWidth(18);
		spin->SetBuddy(m_pause);
		spin->SetRange(acs::kShortestDipPause, kLongestPause);
		spin->SetStep(1);
		spin->SetDigits(6);
		pauseRow->addWidget(m_pause);
		pauseRow->addWidget(spin);
		pauseRow->addWidget(new QLabel(QStringLiteral("s (at least 10 s)"), this));
		pauseRow->addStretch();
		layout->addLayout(pauseRow);
		connect(m_pause, &QLineEdit::textChanged, this, [this] { UpdateSummary(); });

		m_summary = new QLabel(this);
		m_summary->setObjectName(QString::number(IDC_DIPS_SUMMARY));
		m_summary->setWordWrap(true);
		layout->addWidget(m_summary);

		// The levels and the class are set before ShowLevels reads them, and the signals are
		// connected afterwards, so the table is filled once from the loaded values.
		m_userLevels = p.userLevels;
		m_class->setCurrentIndex(ClassIndex(p.dipClass));
		ShowLevels();
		connect(m_class, &QComboBox::currentIndexChanged, this, [this] {
			// The combo box already has the new class here while the table still has the old rows,
			// so class X edits are taken before ShowLevels replaces them.
			KeepUserLevels();
			ShowLevels();
		});
		connect(m_interruptions, &QCheckBox::toggled, this, [this] { ShowLevels(); });
		connect(m_add, &QPushButton::clicked, this, [this] {
			KeepUserLevels();
			// The starting level lasts equally long at both frequencies: 10 cycles at 50 Hz and 12
			// at 60 Hz are each 0.2 s.
			m_userLevels.push_back({50, 10, 12});
			ShowLevels();
			m_table->setCurrentCell(m_table->rowCount() - 1, 0);
		});
		connect(m_remove, &QPushButton::clicked, this, [this] {
			KeepUserLevels();
			const int row = m_table->currentRow();
			// currentRow is -1 when no cell is current; nothing is removed then.
			if (row >= 0 && row < static_cast<int>(m_userLevels.size()))
				m_userLevels.erase(m_userLevels.begin() + row);
			ShowLevels();
		});
		connect(m_table, &QTableWidget::cellChanged, this, [this] { UpdateSummary(); });
	}

	// Reads the page into the parameters; false (after saying why) when a class X level is not valid.
	bool Take()
	{
		// With another class selected, m_userLevels already holds what was kept when class X was
		// left. Both checks come before the first write to m_p, so a refused page leaves the
		// caller's parameters unchanged.
		if (SelectedClass() == acs::DipClass::ClassX && !KeepUserLevels(true))
			return false;
		double pause = 0;
		if (!ReadNumberField(m_pause, acs::kShortestDipPause, kLongestPause, pause))
			return false;
		m_p.pause = pause;
		m_p.dipClass = SelectedClass();
		m_p.interruptions = m_interruptions->isChecked();
		m_p.userLevels = m_userLevels;
		m_p.angles = SelectedAngles();
		return true;
	}

private:
	// Gives the combo index of a class; one that is not in the table falls back to index 1, Class
	// 3.
	static int ClassIndex(acs::DipClass dipClass)
	{
		for (int i = 0; i < static_cast<int>(std::size(kClasses)); i++)
			if (kClasses[i].dipClass == dipClass)
				return i;
		return 1;
	}
	acs::DipClass SelectedClass() const { return kClasses[m_class->currentIndex()].dipClass; }
	unsigned SelectedAngles() const
	{
		// The reverse of the bit test in the constructor: 0 and 90 degrees checked give 1 | 4 = 5.
		unsigned mask = 0;
		for (int k = 0; k < acs::kDipAngleCount; k++)
			if (m_angles[k]->isChecked())
				mask |= 1u << k;
		return mask;
	}

	// The class X table into m_userLevels while it is shown; with `report`, a cell that is not a valid
	// number is shown to the user and selected.
	bool KeepUserLevels(bool report = false)
	{
		// The rows then belong to a fixed class and must not overwrite the user's levels.
		if (!m_showingUser)
			return true;
		// Gathered apart and stored only when every cell is valid, so one bad cell leaves
		// m_userLevels as it was.
		std::vector<acs::DipLevel> levels;
		for (int row = 0; row < m_table->rowCount(); row++)
		{
			double values[3];
			for (int column = 0; column < 3; column++)
			{
				bool ok = false;
				const QTableWidgetItem* item = m_table->item(row, column);
				// A cell without an item leaves ok false and so counts as invalid, like text that
				// is not a number.
				values[column] = item ? QLocale::c().toDouble(item->text().trimmed(), &ok) : 0;
				// A level of 0 % is valid, being a full interruption, but a duration of 0 cycles
				// is not.
				const bool valid = ok && (column == 0 ? values[column] >= 0 && values[column] <= 100 : values[column] > 0);
				if (!valid)
				{
					if (report)
					{
						m_table->setCurrentCell(row, column);
						acs::CurrentPrompt().Show(column == 0 ? "Enter a level between 0 and 100 %."
															  : "Enter a duration of more than 0 cycles.",
							acs::PromptIcon::Warning);
					}
					return false;
				}
			}
			levels.push_back({values[0], values[1], values[2]});
		}
		m_userLevels = levels;
		return true;
	}

	// Refills the table from the page's present choices. It does not read the old cells, so
	// callers that must keep class X edits call KeepUserLevels first.
	void ShowLevels()
	{
		const bool user = SelectedClass() == acs::DipClass::ClassX;
		// A copy with the choices on the page lets Levels() work out the rows while m_p stays
		// untouched until Take.
		acs::DipsParameters shown = m_p;
		shown.dipClass = SelectedClass();
		shown.interruptions = m_interruptions->isChecked();
		shown.userLevels = m_userLevels;
		const std::vector<acs::DipLevel> levels = shown.Levels();
		// Cleared until the rows are complete, so that a half-filled table is not taken for the
		// user's levels.
		m_showingUser = false;
		// Each setItem would emit cellChanged and recompute the summary, three times a row; the
		// single call at the end replaces them. Only the widget's own signals are blocked, so its
		// model still updates the view.
		const QSignalBlocker block(m_table);
		m_table->setRowCount(static_cast<int>(levels.size()));
		for (int row = 0; row < static_cast<int>(levels.size()); row++)
		{
			const double values[] = {levels[row].percent, levels[row].cycles50, levels[row].cycles60};
			for (int column = 0; column < 3; column++)
			{
				auto* item = new QTableWidgetItem(Number(values[column]));
				item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
				if (!user)
					item->setFlags(item->flags() & ~Qt::ItemIsEditable);
				m_table->setItem(row, column, item);
			}
		}
		m_showingUser = user;
		// Disabled but not cleared, so the choice is still there when the user goes back to class
		// 2 or 3.
		m_interruptions->setEnabled(!user);
		m_add->setVisible(user);
		m_remove->setVisible(user);
		UpdateSummary();
	}

	// Works from the row count and not from the cell contents, so it can run while a cell holds
	// invalid text.
	void UpdateSummary()
	{
		int angles = 0;
		for (const QCheckBox* box : m_angles)
			angles += box->isChecked() ? 1 : 0;
		const int events = m_table->rowCount() * angles * acs::kDipEventsPerLevel;
		// Two steps for each event and one more for the list: 40 events make 81 steps.
		const int steps = events * 2 + 1;
		// A pause still being typed can be below the limit; the estimate then uses the shortest
		// one allowed.
		const double pause = std::max(acs::kShortestDipPause, CRealSpin::TextValue(m_pause->text()));
		// Counts the pauses only, not the dips themselves, and rounds up: 40 events with 10 s
		// pauses are 400 s, shown as 7 min.
		const double minutes = std::ceil(events * pause / 60.0);
		QString text = QStringLiteral("%1 events, %2 transient steps, about %3 min. Each level is applied %4 "
									  "times at each angle, with the nominal voltage in between.")
						   .arg(events)
						   .arg(steps)
						   .arg(minutes)
						   .arg(acs::kDipEventsPerLevel);
		if (steps > acs::kTransientMaxSteps)
			text += QStringLiteral(" The source holds at most %1 steps: choose fewer angles or levels.")
						.arg(acs::kTransientMaxSteps);
		m_summary->setText(text);
	}

	// The caller's object, which must outlive the page; only Take writes to it.
	acs::DipsParameters& m_p;
	QLineEdit* m_pause = nullptr;
	QComboBox* m_class = nullptr;
	QTableWidget* m_table = nullptr;
	QCheckBox* m_interruptions = nullptr;
	QPushButton* m_add = nullptr;
	QPushButton* m_remove = nullptr;
	QCheckBox* m_angles[acs::kDipAngleCount] = {};
	QLabel* m_summary = nullptr;
	// The working copy of the class X levels, which survives a change to another class and back.
	std::vector<acs::DipLevel> m_userLevels;
	// Tells whose rows the table holds now, which during a class change differs from what the
	// combo box says.
	bool m_showingUser = false;
};

} // namespace

bool AskDipsParameters(acs::DipsParameters& p, double voltage, double frequency, QWidget* parent)
{
	acs::Profile& profile = acs::CurrentProfile();
	p.Load(profile);
	CGeneratorDialog dialog(IDD_DIPS, "Voltage Dips and Short Interruptions", "Create Transient", IDC_DIPS_CREATE,
		parent);
	// The dialog is the page's parent and deletes it, so the check below can hold a bare pointer.
	auto* page = new DipsPage(p, voltage, frequency, &dialog);
	dialog.AddWidget(page);
	// Take runs before the create callback, so Save sees the values just read. After Cancel, p
	// still holds what was loaded.
	dialog.SetCheck([page] { return page->Take(); });
	dialog.SetOnCreate([&] { p.Save(profile); });
	return dialog.exec() == QDialog::Accepted;
}
