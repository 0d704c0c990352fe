/*
 * Reads the ratings from the source once, while the dialog is being built, and lays them out as
 * selectable text. Success is recorded in a flag that the caller has to check before showing the
 * dialog. Nothing is read again later, so the labels are a snapshot.
 */
#include "tools/RatingsDialog.h"

#include "instrument/CACPowerSource.h"
#include "tools/SourceRatings.h"
#include "tools/ToolControls.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>

// An exception from the read is reported here and does not leave the constructor. The assignment
// is then skipped, the ratings keep their initial state, and the remaining controls are still
// built.
CRatingsDlg::CRatingsDlg(acs::CACPowerSource& source, QWidget* parent) : QDialog(parent)
{
	setWindowTitle(QStringLiteral("Source Ratings"));
	acs::SourceRatings ratings;
	try
	{
		ratings = acs::SourceRatings::Read(source);
		m_succeeded = true;
	}
	catch (const std::exception& e)
	{
		acs::ToAcSrcException(e, "Error getting AC Source Ratings\n").ReportError();
	}

	auto* model = new QLabel(QString::fromStdString(ratings.model), this);
	model->setObjectName(ControlName(IDC_MODEL));
	QFont bold = model->font();
	bold.setBold(true);
	model->setFont(bold);

	struct Row
	{
		int id;
		const char* label;
		// Refers into the local ratings, which outlive the table; the labels get their own copy of
		// the text.
		const std::string& value;
		const char* unit;
	};
	const Row rows[] = {
		{IDC_AC_VOLTAGE_MAX, "AC Output Voltage Max:", ratings.acVoltageMax, "Volts"},
		{IDC_DC_VOLTAGE_MAX, "DC Output Voltage Max:", ratings.dcVoltageMax, "Volts"},
		{IDC_FREQUENCY_MAX, "Frequency Max:", ratings.frequencyMax, "Hz"},
		{IDC_FREQUENCY_MIN, "Frequency Min:", ratings.frequencyMin, "Hz"},
		{IDC_CURRENT_MAX, "RMS Current Limit Max:", ratings.currentMax, "Amps"},
		{IDC_PEAK_CURRENT_MAX, "Peak Current Limit Max:", ratings.peakCurrentMax, "Amps"},
	};
	auto* grid = new QGridLayout;
	grid->addWidget(model, 0, 0, 1, 3);
	int line = 1;
	for (const Row& row : rows)
	{
		// A rating the source does not have is left out with its label.
		if (row.value.empty() && (row.id == IDC_DC_VOLTAGE_MAX || row.id == IDC_PEAK_CURRENT_MAX))
			continue;
		auto* value = new QLabel(QString::fromStdString(row.value).trimmed(), this);
		value->setObjectName(ControlName(row.id));
		value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
		value->setTextInteractionFlags(Qt::TextSelectableByMouse);
		grid->addWidget(new QLabel(QString::fromUtf8(row.label), this), line, 0);
		grid->addWidget(value, line, 1);
		grid->addWidget(new QLabel(QString::fromUtf8(row.unit), this), line, 2);
		line++;
	}
	auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	auto* layout = new QVBoxLayout(this);
	layout->addLayout(grid);
	layout->addWidget(buttons);
}
