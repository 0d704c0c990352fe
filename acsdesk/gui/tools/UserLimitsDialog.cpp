/*
 * Edits minimum and maximum limits for AC voltage, DC voltage and frequency, and stores them in
 * the document's settings. Six fields in a fixed order, minimum before maximum in each row, carry
 * the values: Show writes them and accept reads them back in that same order. OK checks each
 * field's range first, then the limits as a whole against the present panel values, and only then
 * touches the document.
 */
#include "tools/UserLimitsDialog.h"

#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "platform/UserPrompt.h"
#include "tools/ToolControls.h"
#include "tools/UserLimits.h"
#include "widgets/NumberFields.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CUserLimitsDlg::CUserLimitsDlg(acs::CAcsdeskDoc& document, const acs::PanelValues& present, QWidget* parent)
	: QDialog(parent), m_document(document), m_present(present),
	  m_fields{{IDC_VOLTAGE_MIN, nullptr, 0, 425}, {IDC_VOLTAGE_MAX, nullptr, 0, 425}, {IDC_DC_MIN, nullptr, -425, 425},
		  {IDC_DC_MAX, nullptr, -425, 425}, {IDC_FREQUENCY_MIN, nullptr, 0, 10000}, {IDC_FREQUENCY_MAX, nullptr, 0, 10000}}
{
	setWindowTitle(QStringLiteral("User Defined Limits"));
	auto* grid = new QGridLayout;
	grid->addWidget(new QLabel(QStringLiteral("Minimum"), this), 0, 1);
	grid->addWidget(new QLabel(QStringLiteral("Maximum"), this), 0, 2);
	const char* rows[] = {"AC Voltage (Volts):", "DC Voltage (Volts):", "Frequency (Hz):"};
	QLabel* labels[3];
	for (int row = 0; row < 3; row++)
	{
		labels[row] = new QLabel(QString::fromUtf8(rows[row]), this);
		grid->addWidget(labels[row], row + 1, 0);
		for (int column = 0; column < 2; column++)
		{
			// Row and column give the place in the field list: DC minimum is 1 * 2 + 0 = 2,
			// frequency maximum 2 * 2 + 1 = 5.
			Field& field = m_fields[row * 2 + column];
			field.edit = new QLineEdit(this);
			field.edit->setObjectName(ControlName(field.id));
			grid->addWidget(field.edit, row + 1, column + 1);
		}
	}
	// Without a source, or without the DC offset capability, the DC fields are greyed out. They
	// still hold the stored limits, which accept reads and checks like the others.
	const bool dc = document.GetSource() && document.GetSource()->HasCap(acs::CAP_DC_OFFSET);
	labels[1]->setEnabled(dc);
	m_fields[2].edit->setEnabled(dc);
	m_fields[3].edit->setEnabled(dc);

	auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	QPushButton* defaults = buttons->addButton(QStringLiteral("&Defaults"), QDialogButtonBox::ResetRole);
	defaults->setObjectName(ControlName(IDC_DEFAULTS));
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	connect(defaults, &QPushButton::clicked, this, [this] {
		// Defaults only fills the fields; the settings change when OK is pressed.
		if (const acs::CACPowerSource* source = m_document.GetSource())
			Show(acs::UserLimits::Defaults(*source));
	});
	auto* layout = new QVBoxLayout(this);
	layout->addLayout(grid);
	layout->addWidget(buttons);

	Show(acs::UserLimits::Of(document.Settings()));
}

void CUserLimitsDlg::Show(const acs::UserLimits& limits)
{
	const double values[] = {limits.voltageMin, limits.voltageMax, limits.dcVoltageMin, limits.dcVoltageMax,
		limits.frequencyMin, limits.frequencyMax};
	// Ten digits keep an untouched value equal to the stored one. With six, 1234.567 would read
	// back as 1234.57 and count as a change.
	for (int i = 0; i < 6; i++)
		m_fields[i].edit->setText(QString::number(values[i], 'g', 10));
}

void CUserLimitsDlg::accept()
{
	double values[6];
	for (int i = 0; i < 6; i++)
		if (!ReadNumberField(m_fields[i].edit, m_fields[i].min, m_fields[i].max, values[i]))
			return;
	const acs::UserLimits limits{values[0], values[1], values[2], values[3], values[4], values[5]};
	// An empty message means the limits are accepted; otherwise it is shown and the dialog stays
	// open for correction.
	const std::string message = limits.Check(m_present);
	if (!message.empty())
	{
		acs::CurrentPrompt().Show(message);
		return;
	}
	// Pressing OK on unchanged limits must not mark the document as modified.
	if (!(limits == acs::UserLimits::Of(m_document.Settings())))
	{
		limits.StoreIn(m_document.Settings());
		m_document.SetModifiedFlag();
	}
	QDialog::accept();
}
