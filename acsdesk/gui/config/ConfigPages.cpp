/*
 * Builds the two pages from value structs and reads the widgets back into structs of the same
 * types; the document itself is not touched here. The waveform page offers only fixed choices, so
 * Values() reads it without a check. The measurement page has typed fields, so ReadControls can
 * refuse it and keep the user there. The source's capability bits go into building the display
 * lists and the tree of readings.
 */
#include "config/ConfigPages.h"

#include "config/TreeCtrlX.h"
#include "instrument/CACPowerSource.h"
#include "platform/UserPrompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Returns the widget with its own type, so creating, naming and storing it fit in one expression.
template <typename Widget>
Widget* Named(Widget* widget, int id)
{
	widget->setObjectName(QString::number(id));
	return widget;
}

QComboBox* CreateDisplayList(int id, int sourceCaps, uint32_t word, QWidget* parent)
{
	auto* list = Named(new QComboBox(parent), id);
	for (const std::string& entry : acs::DisplayListEntries(sourceCaps))
		list->addItem(QString::fromStdString(entry));
	// The index comes from the stored word alone, but the list is built from the source's
	// capabilities, so the two may not fit together. An index of 5 in a list of 5 entries selects
	// entry 0, and Values() then returns the bits of entry 0 in place of the stored ones.
	const int index = acs::DisplayIndexForBits(word);
	list->setCurrentIndex(index < list->count() ? index : 0);
	return list;
}

const char* const LoggingDialogTitle = "Specify Measurement Logging File";

} // namespace

CConfigWaveform::CConfigWaveform(const acs::WaveformPageValues& values, int sourceCaps, QWidget* parent)
	: QWidget(parent)
{
	setObjectName(QString::number(IDD_CONFIG_WAVEFORM));
	m_mainDisplay = CreateDisplayList(IDC_MAIN_DISPLAY, sourceCaps, values.display.mainMask, this);
	m_extDisplay = CreateDisplayList(IDC_EXT_DISPLAY, sourceCaps, values.display.extMask, this);
	// A disabled list is still filled and still read by Values(), so the external display setting
	// travels through the sheet even when the user cannot change it.
	m_extDisplay->setEnabled((sourceCaps & acs::CAP_ANALYZER_INPUT) != 0);

	auto* labels = new QGroupBox(QStringLiteral("Harmonic Freq Labels"), this);
	// Both buttons need the group box as their parent: Qt makes radio buttons with a common parent
	// exclusive, which is why Values() has to ask only one of them.
	m_byFrequency = Named(new QRadioButton(QStringLiteral("Frequency"), labels), IDC_LABELS_FREQUENCY);
	m_byNumber = Named(new QRadioButton(QStringLiteral("Harmonic Number"), labels), IDC_LABELS_HARMONIC);
	(values.harmonicRadio == acs::HARMONIC_RADIO_FREQUENCY ? m_byFrequency : m_byNumber)->setChecked(true);
	auto* labelsLayout = new QVBoxLayout(labels);
	labelsLayout->addWidget(m_byFrequency);
	labelsLayout->addWidget(m_byNumber);

	auto* form = new QFormLayout;
	form->addRow(QStringLiteral("Main Output:"), m_mainDisplay);
	form->addRow(QStringLiteral("Ext. Power\nAnalyzer"), m_extDisplay);
	auto* layout = new QVBoxLayout(this);
	layout->addLayout(form);
	layout->addWidget(labels);
	layout->addStretch();
}

acs::WaveformPageValues CConfigWaveform::Values() const
{
	acs::WaveformPageValues values;
	values.display = {acs::DisplayBitsForIndex(m_mainDisplay->currentIndex()),
		acs::DisplayBitsForIndex(m_extDisplay->currentIndex())};
	// A radio value other than HARMONIC_RADIO_FREQUENCY checked the number button when the page
	// was built, so it comes back as HARMONIC_RADIO_NUMBER.
	values.harmonicRadio = m_byNumber->isChecked() ? acs::HARMONIC_RADIO_NUMBER : acs::HARMONIC_RADIO_FREQUENCY;
	return values;
}

CConfigMeas::CConfigMeas(const acs::MeasurementPageValues& values, int sourceCaps, QWidget* parent)
	: QWidget(parent), m_masks(values.masks)
{
	setObjectName(QString::number(IDD_CONFIG_MEAS));
	m_tree = Named(new CTreeCtrlX(this), IDC_MEASUREMENT_TREE);
	m_tree->SetTree(acs::BuildMeasurementTree(values.masks, sourceCaps));
	// Room for 16 rows, measured on the first one, so the tree has to be filled before this line.
	m_tree->setMinimumHeight(m_tree->sizeHintForRow(0) * 16);

	// The spin steps the number in the field; what is typed there is checked when the page is left.
	m_updateRate = Named(new QLineEdit(this), IDC_UPDATE_RATE);
	m_updateRateSpin = Named(new QScrollBar(Qt::Vertical, this), IDC_UPDATE_RATE_SPIN);
	m_updateRateSpin->setRange(acs::MinUpdateInterval, acs::MaxUpdateInterval);
	// A vertical scroll bar has its maximum at the bottom by default; this puts it at the top.
	m_updateRateSpin->setInvertedAppearance(true);
	m_updateRateSpin->setInvertedControls(true);
	m_updateRateSpin->setFixedHeight(m_updateRate->sizeHint().height());
	// Bar and text are both set by hand because the signals that link them are connected only
	// afterwards. The bar limits the value to its range and the text does not: an interval of 100
	// puts the bar at 64 but still shows 100, which ReadControls then refuses.
	m_updateRateSpin->setValue(values.updateInterval);
	m_updateRate->setText(QString::number(values.updateInterval));
	connect(m_updateRateSpin, &QScrollBar::valueChanged, m_updateRate,
		[this](int value) { m_updateRate->setText(QString::number(value)); });
	// textEdited is emitted for the user's typing but not for setText, so a step of the bar does
	// not come back through this handler.
	connect(m_updateRate, &QLineEdit::textEdited, m_updateRateSpin, [this](const QString& text) {
		bool ok = false;
		const int value = text.trimmed().toInt(&ok);
		if (ok)
		{
			// Without the blocker the bar would write its limited value over the text being typed:
			// 100 would turn into 64 at once, and the range message in ReadControls would never be
			// reached for it.
			const QSignalBlocker blocker(m_updateRateSpin);
			m_updateRateSpin->setValue(value);
		}
	});

	auto* continuous = new QGroupBox(QStringLiteral("Continuous Measurements"), this);
	m_continuous = Named(new QCheckBox(QStringLiteral("Enable"), continuous), IDC_CONTINUOUS);
	m_continuous->setChecked(values.continuous);
	auto* rateRow = new QHBoxLayout;
	rateRow->addWidget(new QLabel(QStringLiteral("Update Rate"), continuous));
	rateRow->addWidget(m_updateRate);
	rateRow->addWidget(m_updateRateSpin);
	rateRow->addWidget(new QLabel(QStringLiteral("sec"), continuous));
	rateRow->addStretch();
	auto* continuousLayout = new QVBoxLayout(continuous);
	continuousLayout->addWidget(m_continuous);
	continuousLayout->addLayout(rateRow);

	static const LogKind measurementLog = {IDC_MEASUREMENT_LOG, "Log measurement to file:", IDC_MEASUREMENT_LOG_PATH,
		IDC_MEASUREMENT_LOG_BROWSE, "Measurement Logs (*.mlg)", "mlg"};
	static const LogKind waveformLog = {IDC_WAVEFORM_LOG, "Log waveforms to file:", IDC_WAVEFORM_LOG_PATH,
		IDC_WAVEFORM_LOG_BROWSE, "Waveform Logs (*.wlg)", "wlg"};

	auto* layout = new QVBoxLayout(this);
	layout->addWidget(new QLabel(QStringLiteral("Measurements to Display"), this));
	layout->addWidget(m_tree, 1);
	layout->addWidget(continuous);
	layout->addWidget(CreateLogRow(m_measurementLog, measurementLog, values.measurementLog));
	layout->addWidget(CreateLogRow(m_waveformLog, waveformLog, values.waveformLog));
}

QWidget* CConfigMeas::CreateLogRow(LogControls& log, const LogKind& kind, const acs::LogChoice& choice)
{
	auto* row = new QWidget(this);
	log.enable = Named(new QCheckBox(QString::fromLatin1(kind.checkText), row), kind.checkId);
	log.path = Named(new QLineEdit(QString::fromStdString(choice.path), row), kind.editId);
	auto* browse = Named(new QPushButton(QStringLiteral("Browse..."), row), kind.browseId);
	log.browse = browse;
	// The toggled signal is not connected yet, so the enabled state of the path and the button has
	// to be set here for the opening choice.
	log.enable->setChecked(choice.on);
	log.path->setEnabled(choice.on);
	log.browse->setEnabled(choice.on);
	// The lambdas keep this copy of the three pointers, so all of them must be assigned before it
	// is made. The widgets belong to the row, which belongs to the page.
	const LogControls controls = log;
	connect(log.enable, &QCheckBox::toggled, this, [controls](bool on) {
		controls.path->setEnabled(on);
		controls.browse->setEnabled(on);
	});
	connect(browse, &QPushButton::clicked, this, [this, controls, kind] { Browse(controls, kind); });

	auto* layout = new QVBoxLayout(row);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->addWidget(log.enable);
	auto* pathRow = new QHBoxLayout;
	pathRow->addWidget(log.path, 1);
	pathRow->addWidget(browse);
	layout->addLayout(pathRow);
	return row;
}

void CConfigMeas::Browse(const LogControls& log, const LogKind& kind)
{
	QFileDialog dialog(this, QString::fromLatin1(LoggingDialogTitle), log.path->text(), QString::fromLatin1(kind.filter));
	// Save mode lets the user name a file that does not exist yet.
	dialog.setAcceptMode(QFileDialog::AcceptSave);
	dialog.setDefaultSuffix(QString::fromLatin1(kind.suffix));
	// Logs are appended to, so choosing an existing one is nothing to warn about.
	dialog.setOption(QFileDialog::DontConfirmOverwrite);
	if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
		return;
	// Not every file dialog applies the default suffix to a typed name.
	QString path = dialog.selectedFiles().constFirst();
	// "run1" becomes "run1.mlg" for a measurement log, while "run1.txt" keeps the suffix the user
	// typed.
	if (QFileInfo(path).suffix().isEmpty())
		path += QLatin1Char('.') + dialog.defaultSuffix();
	log.path->setText(path);
}

// The checks all come before the first write to values, so a refused page leaves the caller's
// struct as it was. The first problem found ends the check, so the user gets one message at a
// time.
bool CConfigMeas::ReadControls(acs::MeasurementPageValues& values) const
{
	bool ok = false;
	const int interval = m_updateRate->text().trimmed().toInt(&ok);
	if (!ok || interval < acs::MinUpdateInterval || interval > acs::MaxUpdateInterval)
	{
		// ok tells the two mistakes apart: "abc", "2.5" and an empty field are not integers and
		// get the short message, while 0 or 100 parse and get the one that names the range.
		acs::CurrentPrompt().Show(ok ? "Please enter an integer between " + std::to_string(acs::MinUpdateInterval) +
										   " and " + std::to_string(acs::MaxUpdateInterval) + "."
									 : std::string("Please enter an integer."),
			acs::PromptIcon::Warning);
		m_updateRate->setFocus();
		m_updateRate->selectAll();
		return false;
	}
	// A checked log without a file would be skipped at every measurement without a word.
	for (const LogControls* log : {&m_measurementLog, &m_waveformLog})
	{
		// Only a checked log needs a path, and one made of blanks counts as missing.
		if (log->enable->isChecked() && log->path->text().trimmed().isEmpty())
		{
			acs::CurrentPrompt().Show(
				"Please enter a file name for \"" + log->enable->text().toStdString() + "\".", acs::PromptIcon::Warning);
			log->path->setFocus();
			return false;
		}
	}
	// The base is the set of masks the page was opened with, not what an earlier call left in
	// values, so reading the page repeatedly starts from the same point each time.
	values.masks = acs::CollectMeasurementMasks(m_tree->Tree(), m_masks);
	values.updateInterval = interval;
	values.continuous = m_continuous->isChecked();
	values.measurementLog = {m_measurementLog.enable->isChecked(), m_measurementLog.path->text().toStdString()};
	values.waveformLog = {m_waveformLog.enable->isChecked(), m_waveformLog.path->text().toStdString()};
	return true;
}
