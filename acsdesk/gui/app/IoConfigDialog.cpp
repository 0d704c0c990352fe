/*
 * Edits a copy of the I/O settings and hands it back only after OK. The constructor fills the
 * controls and enables those that the chosen type uses; accept() reads them all back through
 * ReadControls and keeps the dialog open while a field is bad. AutoDetect fills the same controls
 * from a search and then takes the same accept() path. CIoConfigEditor runs the dialog for the
 * document.
 */
#include "app/IoConfigDialog.h"

#include "instrument/CACPowerSource.h"
#include "platform/UserPrompt.h"
#include "resources/Resource.h"
#include "instrument/AutoDetect.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int MaxAddress = 30;
// The arrows stop at 32000, but ReadInt accepts typed timeouts up to 64000. A typed 50000 is
// therefore valid and merely leaves the arrows' own value where it was.
constexpr int MaxTimeoutSpin = 32000;
constexpr int MaxTimeout = 64000;
constexpr int MaxBoardIndexSpin = 3;

// An up-down control beside its buddy edit field: the arrows step the number in the field.
QScrollBar* CreateSpin(QLineEdit* buddy, int min, int max, QWidget* parent)
{
	// The bar and the field follow each other through the two connections below. The field's text
	// is what ReadControls reads; the bar only helps to edit it.
	auto* spin = new QScrollBar(Qt::Vertical, parent);
	spin->setRange(min, max);
	// Up increases, as on an up-down control.
	spin->setInvertedAppearance(true);
	spin->setFixedHeight(buddy->sizeHint().height());
	QObject::connect(spin, &QScrollBar::valueChanged, buddy, [buddy](int value) { buddy->setText(QString::number(value)); });
	QObject::connect(buddy, &QLineEdit::textChanged, spin, [spin](const QString& text) {
		bool ok = false;
		const int value = text.toInt(&ok);
		// Text that is no number or is out of range leaves the bar alone; the check with a message
		// waits until OK.
		if (ok && value >= spin->minimum() && value <= spin->maximum())
		{
			// Without the blocker, setValue would write the number back into the field during
			// typing: "07" would turn into "7" under the user's cursor.
			const QSignalBlocker blocker(spin);
			spin->setValue(value);
		}
	});
	return spin;
}

QWidget* WithSpin(QLineEdit* edit, QScrollBar* spin, const QString& unit = {})
{
	// Created without a parent: the form layout adopts the box when the row is added, and the
	// box's own layout adopts the field and the bar.
	auto* box = new QWidget;
	auto* layout = new QHBoxLayout(box);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	layout->addWidget(edit);
	layout->addWidget(spin);
	if (!unit.isEmpty())
	{
		layout->addSpacing(6);
		layout->addWidget(new QLabel(unit));
	}
	return box;
}

} // namespace

CIoConfigDialog::CIoConfigDialog(const acs::IoConfigValues& values, acs::CACPowerSource* source, QWidget* parent)
	: QDialog(parent), m_values(values), m_source(source)
{
	setWindowTitle(QStringLiteral("I/O Configuration"));
	setObjectName(QStringLiteral("dialog131"));

	m_type = new QComboBox(this);
	m_type->addItems({QStringLiteral("QX-IB(QX)"), QStringLiteral("GPIB(National)"), QStringLiteral("Serial Port"),
		QStringLiteral("SIMULATION MODE")});
	m_interfaceName = new QLineEdit(this);
	m_address = new QLineEdit(this);
	m_addressSpin = CreateSpin(m_address, 0, MaxAddress, this);
	m_timeout = new QLineEdit(this);
	m_timeoutSpin = CreateSpin(m_timeout, 0, MaxTimeoutSpin, this);
	m_boardIndex = new QLineEdit(this);
	m_boardIndexSpin = CreateSpin(m_boardIndex, 0, MaxBoardIndexSpin, this);
	m_comPort = new QComboBox(this);
	m_comPort->addItems({QStringLiteral("COM1:"), QStringLiteral("COM2:"), QStringLiteral("COM3:"), QStringLiteral("COM4:")});
	m_baudRate = new QComboBox(this);
	m_baudRate->addItems({QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600")});
	m_parity = new QComboBox(this);
	m_parity->addItems({QStringLiteral("NONE"), QStringLiteral("ODD"), QStringLiteral("EVEN")});

	auto* ok = new QPushButton(QStringLiteral("OK"), this);
	ok->setDefault(true);
	auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
	auto* autoDetect = new QPushButton(QStringLiteral("Auto-Detect"), this);
	connect(ok, &QPushButton::clicked, this, &CIoConfigDialog::accept);
	connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
	connect(autoDetect, &QPushButton::clicked, this, [this] { AutoDetect(); });

	// Keyed by resource number for Control(), which returns null for an unknown number. The same
	// number goes into each object name, as "control" followed by the id.
	m_controls = {{IDC_IO_TYPE, m_type}, {IDC_INTERFACE_NAME, m_interfaceName}, {IDC_ADDRESS, m_address},
		{IDC_ADDRESS_SPIN, m_addressSpin}, {IDC_TIMEOUT, m_timeout}, {IDC_TIMEOUT_SPIN, m_timeoutSpin},
		{IDC_BOARD_INDEX, m_boardIndex}, {IDC_BOARD_INDEX_SPIN, m_boardIndexSpin}, {IDC_COM_PORT, m_comPort},
		{IDC_BAUD_RATE, m_baudRate}, {IDC_PARITY, m_parity}, {IDC_AUTO_DETECT, autoDetect},
		{IDOK, ok}, {IDCANCEL, cancel}};
	for (const auto& [id, control] : m_controls)
		control->setObjectName(QStringLiteral("control%1").arg(id));

	auto* form = new QFormLayout;
	form->addRow(QStringLiteral("IO type:"), m_type);
	form->addRow(QStringLiteral("Interface Name:"), m_interfaceName);
	form->addRow(QStringLiteral("Instrument Address:"), WithSpin(m_address, m_addressSpin));
	form->addRow(QStringLiteral("Timeout:"), WithSpin(m_timeout, m_timeoutSpin, QStringLiteral("msec")));
	form->addRow(QStringLiteral("Board index:"), WithSpin(m_boardIndex, m_boardIndexSpin));
	form->addRow(QStringLiteral("Comm Port:"), m_comPort);
	form->addRow(QStringLiteral("Baud rate:"), m_baudRate);
	form->addRow(QStringLiteral("Parity:"), m_parity);
	auto* layout = new QHBoxLayout(this);
	layout->addLayout(form, 1);
	auto* buttons = new QVBoxLayout;
	buttons->addWidget(ok);
	buttons->addWidget(cancel);
	buttons->addSpacing(12);
	buttons->addWidget(autoDetect);
	buttons->addStretch(1);
	layout->addLayout(buttons);

	// Show the values; the type list follows the user from here on.
	m_type->setCurrentIndex(m_values.type >= 0 && m_values.type < m_type->count() ? m_values.type : -1);
	// A rate that is not in the list gives -1, which shows an empty box; ReadControls then returns
	// -1 for it unless the values are marked as auto-detected.
	m_baudRate->setCurrentIndex(m_baudRate->findText(QString::number(m_values.baudRate)));
	m_interfaceName->setText(QString::fromStdString(m_values.interfaceName));
	m_address->setText(QString::number(m_values.address));
	m_timeout->setText(QString::number(m_values.timeout));
	m_boardIndex->setText(QString::number(m_values.boardIndex));
	m_parity->setCurrentIndex(m_values.parity >= 0 && m_values.parity < m_parity->count() ? m_values.parity : -1);
	// Ports count from 1 and list entries from 0: port 2 selects entry 1, "COM2:". Port 0 or 5
	// selects nothing.
	m_comPort->setCurrentIndex(m_values.comPort >= 1 && m_values.comPort <= m_comPort->count() ? m_values.comPort - 1 : -1);
	// Called directly because the signal is connected only on the next line. A stored type out of
	// range brings up the error box here, before the dialog is shown.
	OnSelchangeIOType(m_values.type);
	connect(m_type, &QComboBox::currentIndexChanged, this, &CIoConfigDialog::OnSelchangeIOType);
}

QWidget* CIoConfigDialog::Control(int controlId) const
{
	const auto it = m_controls.find(controlId);
	return it == m_controls.end() ? nullptr : it->second;
}

void CIoConfigDialog::ApplyTypeEnabling(int type)
{
	if (type < acs::IOT_QXIB || type > acs::IOT_SIMULATION)
		throw acs::CAcSrcException(acs::IO_INVALID_TYPE, "Invalid IO type passed in OnSelchangeIOType().");
	// The four types leave these fields usable: the QX-IB library has name, address and timeout;
	// GPIB has address, timeout and board index; serial has timeout, port, baud rate and parity;
	// simulation has none.
	const bool library = type == acs::IOT_QXIB;
	const bool gpib = type == acs::IOT_GPIB;
	const bool serial = type == acs::IOT_SERIAL;
	m_interfaceName->setEnabled(library);
	m_address->setEnabled(library || gpib);
	m_addressSpin->setEnabled(library || gpib);
	m_timeout->setEnabled(library || gpib || serial);
	m_timeoutSpin->setEnabled(library || gpib || serial);
	m_boardIndex->setEnabled(gpib);
	m_boardIndexSpin->setEnabled(gpib);
	m_comPort->setEnabled(serial);
	m_baudRate->setEnabled(serial);
	m_parity->setEnabled(serial);
}

void CIoConfigDialog::OnSelchangeIOType(int index)
{
	// Stored before the check, so an invalid index is kept as well.
	m_values.type = index;
	try
	{
		ApplyTypeEnabling(index);
	}
	catch (const acs::CAcSrcException& e)
	{
		// The exception ends here, because this runs as a Qt slot and must not throw through Qt's
		// signal code.
		e.ReportError(acs::PromptButtons::Ok, acs::PromptIcon::Error);
	}
}

bool CIoConfigDialog::ReadInt(QLineEdit* edit, int min, int max, bool checkRange, int& value)
{
	bool ok = false;
	// Blanks around the number are ignored; empty text, "1.5" and numbers too large for an int
	// fail.
	const int number = edit->text().trimmed().toInt(&ok);
	if (ok && (!checkRange || (number >= min && number <= max)))
	{
		value = number;
		return true;
	}
	// The min and max arguments count only with checkRange; the board index is read without it, so
	// the caller's zeros are not limits.
	if (checkRange)
		acs::CurrentPrompt().Show("Please enter an integer between " + std::to_string(min) + " and " +
				std::to_string(max) + ".",
			acs::PromptIcon::Warning);
	else
		acs::CurrentPrompt().Show("Please enter an integer.", acs::PromptIcon::Warning);
	// Selecting the text lets the user type the replacement at once. The caller's value is left
	// unchanged.
	edit->setFocus();
	edit->selectAll();
	return false;
}

bool CIoConfigDialog::ReadControls()
{
	// Numbers are gathered in locals and stored only after all checks pass, so a failed OK leaves
	// m_values as it was. Disabled fields are read too: even in simulation mode the address and
	// timeout must hold valid numbers.
	int address = 0;
	int timeout = 0;
	int boardIndex = 0;
	if (!ReadInt(m_address, 0, MaxAddress, true, address))
		return false;
	const QString name = m_interfaceName->text();
	if (name.size() > MaxInterfaceNameLength)
	{
		acs::CurrentPrompt().Show("Enter no more than " + std::to_string(MaxInterfaceNameLength) + " characters.",
			acs::PromptIcon::Warning);
		m_interfaceName->setFocus();
		m_interfaceName->selectAll();
		return false;
	}
	// The first failure stops the chain, so the user sees one message at a time.
	if (!ReadInt(m_timeout, 0, MaxTimeout, true, timeout) || !ReadInt(m_boardIndex, 0, 0, false, boardIndex))
		return false;
	m_values.address = address;
	m_values.interfaceName = name.toStdString();
	m_values.timeout = timeout;
	m_values.boardIndex = boardIndex;
	m_values.parity = m_parity->currentIndex();
	m_values.type = m_type->currentIndex();
	// After a search, AutoDetect has stored the port and rate itself. Reading them from the lists
	// could lose them: a found rate missing from the list would come back as -1.
	if (!m_values.autoDetected)
	{
		const QString baud = m_baudRate->currentText();
		m_values.baudRate = baud.isEmpty() ? -1 : baud.toInt();
		// With nothing selected the index is -1, which gives port 0.
		m_values.comPort = m_comPort->currentIndex() + 1;
	}
	return true;
}

void CIoConfigDialog::accept()
{
	// The OK button and a successful search both end here; the base class closes the dialog only
	// once every field has been read.
	if (ReadControls())
		QDialog::accept();
}

bool CIoConfigDialog::AutoDetect()
{
	// A dialog without a source can still be edited by hand, but not searched.
	if (!m_source)
		return false;
	acs::AutoDetectResult found;
	try
	{
		if (!acs::AutoDetectSource(*m_source, found))
			return false;
	}
	catch (const std::exception& e)
	{
		// As for any command error that nothing else handles: its message in a box.
		acs::CurrentPrompt().Show(e.what(), acs::PromptIcon::Error);
		return false;
	}
	// Changing the index runs OnSelchangeIOType, which enables the fields for the type found.
	m_type->setCurrentIndex(found.type);
	m_interfaceName->setText(QString::fromStdString(found.interfaceName));
	if (found.type == acs::IOT_SERIAL)
	{
		// Port and rate go straight into m_values as well as into the lists; the other results
		// pass through their controls and are read back by ReadControls.
		m_values.comPort = found.comPort;
		m_values.baudRate = found.baudRate;
		m_comPort->setCurrentIndex(found.comPort - 1);
		m_baudRate->setCurrentIndex(m_baudRate->findText(QString::number(found.baudRate)));
		m_parity->setCurrentIndex(found.parity);
		m_boardIndex->setText(QString::number(found.boardIndex));
		m_timeout->setText(QString::number(found.timeoutMs));
	}
	else
		m_address->setText(QString::number(found.address));
	// Must be set before accept(), since ReadControls tests it to keep the port and rate stored
	// above.
	m_values.autoDetected = true;
	accept();
	return true;
}

bool CIoConfigEditor::Edit(acs::IoConfigValues& values, acs::CACPowerSource& source)
{
	// The dialog works on its own copy, so Cancel leaves the caller's values untouched.
	CIoConfigDialog dialog(values, &source, m_parent);
	if (dialog.exec() != QDialog::Accepted)
		return false;
	values = dialog.Values();
	return true;
}
