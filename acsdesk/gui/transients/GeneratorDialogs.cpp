/*
 * Builds the modal parameter dialogs of the test generators from short field descriptions. Each
 * asking function loads its parameters from the profile, adds fields that point straight into
 * them, and runs the dialog. The create button reads all fields, runs the optional check, writes
 * the values through the pointers, calls the create callback, which saves them, and closes. A
 * refusal at a field or at the check stops this before any field value is written.
 */
#include "transients/GeneratorDialogs.h"

#include "platform/Profile.h"
#include "widgets/NumberFields.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace {

constexpr int kSpinDigits = 6;
constexpr double kLongest = 2000000000.0;

// The shape of the generated output, as the dialogs show it beside their fields.
class ProfilePicture : public QWidget
{
public:
	enum class Kind { SurgeSag, Ring };

	ProfilePicture(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
	{
		setObjectName(QStringLiteral("picture"));
		setFixedSize(300, 110);
	}

protected:
	void paintEvent(QPaintEvent*) override
	{
		QPainter painter(this);
		painter.setRenderHint(QPainter::Antialiasing);
		painter.fillRect(rect(), Qt::white);
		painter.setPen(QPen(Qt::gray, 1));
		// An outline reaches one pixel past the rectangle's width and height, so without the -1
		// the right and bottom edges would fall outside the widget.
		painter.drawRect(rect().adjusted(0, 0, -1, -1));
		painter.setPen(QPen(Qt::blue, 1.5));
		const double w = width(), h = height();
		QPainterPath path;
		if (m_kind == Kind::SurgeSag)
		{
			// Widget y grows downwards, so the smaller value is the higher line: 24.2 lies above
			// 60.5 at the fixed height of 110. The picture thus shows a surge whatever voltage is
			// entered.
			const double nominal = h * 0.55, level = h * 0.22;
			path.moveTo(10, nominal);
			path.lineTo(60, nominal);
			// The ramp from x 60 to 100 is T1, the flat part to 200 is T2 and the ramp back to 240
			// is T3; the labels below stand under these spans.
			path.lineTo(100, level);
			path.lineTo(200, level);
			path.lineTo(240, nominal);
			path.lineTo(w - 10, nominal);
			painter.drawPath(path);
			painter.setPen(Qt::black);
			painter.drawText(QPointF(70, h - 12), QStringLiteral("T1"));
			painter.drawText(QPointF(140, h - 12), QStringLiteral("T2"));
			painter.drawText(QPointF(212, h - 12), QStringLiteral("T3"));
			painter.drawText(QPointF(130, level - 6), QStringLiteral("Surge/Sag"));
			painter.drawText(QPointF(12, nominal - 6), QStringLiteral("V"));
		}
		else
		{
			const double dc = h * 0.55;
			path.moveTo(10, dc);
			for (double x = 10; x <= w - 10; x += 1)
			{
				// One period is 140 pixels, 60 flat and then 80 ringing, so the ringing starts at
				// x = 70 and again at x = 210. The sine has a cycle of 14 pixels.
				const bool ringing = std::fmod(x - 10, 140) >= 60;
				const double y = dc - (ringing ? h * 0.28 * std::sin((x - 10) * 2 * std::numbers::pi / 14) : 0);
				path.lineTo(x, y);
			}
			painter.drawPath(path);
			painter.setPen(Qt::black);
			painter.drawText(QPointF(20, h - 10), QStringLiteral("Toff"));
			painter.drawText(QPointF(100, h - 10), QStringLiteral("Ton"));
			painter.drawText(QPointF(w - 60, 14), QStringLiteral("Vr, Vdc"));
		}
	}

private:
	Kind m_kind;
};

} // namespace

// Puts the empty form first and the button row last; AddWidget relies on the button row staying
// last. Object names are the control ids as text, which is how Edit finds a field.
CGeneratorDialog::CGeneratorDialog(int dialogId, const char* title, const char* createText, int createId, QWidget* parent)
	: QDialog(parent)
{
	setObjectName(QString::number(dialogId));
	setWindowTitle(QString::fromLatin1(title));
	m_body = new QVBoxLayout(this);
	m_form = new QFormLayout;
	m_body->addLayout(m_form);

	auto* buttons = new QHBoxLayout;
	auto* create = new QPushButton(QString::fromLatin1(createText), this);
	create->setObjectName(QString::number(createId));
	create->setDefault(true);
	auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
	cancel->setObjectName(QStringLiteral("2"));
	// Keeps Enter on the create button even when the focus is on Cancel.
	cancel->setAutoDefault(false);
	buttons->addStretch();
	buttons->addWidget(create);
	buttons->addWidget(cancel);
	m_body->addLayout(buttons);
	connect(create, &QPushButton::clicked, this, &CGeneratorDialog::OnCreate);
	connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The description is copied along with its value pointer, so the number it points to must outlive
// the dialog's use.
void CGeneratorDialog::AddField(const Field& field)
{
	const SpinField spinField = MakeSpinField(this, QString::number(field.editId), QString::number(field.spinId),
		field.spinMin, field.spinMax, field.step, kSpinDigits, field.unit ? QString::fromUtf8(field.unit) : QString());
	// This text is what create reads back, so a value is rounded to ten significant digits even if
	// the user does not touch it.
	spinField.edit->setText(NumberText(*field.value));
	m_form->addRow(QString::fromLatin1(field.label), spinField.row);
	m_entries.push_back({field, spinField.edit});
}

void CGeneratorDialog::AddWidget(QWidget* widget)
{
	// The last item is the button row, so its index is the place just above it. With only the form
	// and the buttons the index is 1, and further widgets follow in the order they are added.
	m_body->insertWidget(m_body->count() - 1, widget);
}

QLineEdit* CGeneratorDialog::Edit(int editId) const
{
	// The search also goes into added widgets; the result is nullptr when no edit field has this
	// id.
	return findChild<QLineEdit*>(QString::number(editId));
}

void CGeneratorDialog::OnCreate()
{
	// Values wait here until everything is accepted: if the third field is refused, the first two
	// have not been written either.
	std::vector<double> values;
	for (const Entry& entry : m_entries)
	{
		double value;
		// Stops at the first bad field, so the user gets one message at a time and the focus stays
		// there.
		if (!ReadNumberField(entry.edit, entry.field.min, entry.field.max, value))
			return;
		values.push_back(value);
	}
	// Comes after the fields because a check may itself write parameters, as the dips page does;
	// no later step can refuse.
	if (m_check && !m_check())
		return;
	for (size_t i = 0; i < m_entries.size(); i++)
		*m_entries[i].field.value = values[i];
	// Must follow the writes above, since the callbacks save the parameters that the value
	// pointers lead to.
	if (m_onCreate)
		m_onCreate();
	accept();
}

bool AskInrushParameters(acs::InrushParameters& p, QWidget* parent)
{
	acs::Profile& profile = acs::CurrentProfile();
	p.Load(profile);
	CGeneratorDialog dialog(IDD_INRUSH, "Configure Inrush Current Test", "Create Transient", 1, parent);
	// The arrows stop at 300 V, but a typed value is accepted up to 425 V: the spin range does not
	// limit typing.
	dialog.AddField({"Final Line Voltage", 1221, 1008, 0, 425, 0, 300, 0.1, &p.finalVoltage, "V"});
	dialog.AddField({"Turn On Phase Angle", 1280, 1031, 0, 360, 0, 360, 0.5, &p.phase, "deg"});
	dialog.SetOnCreate([&] { p.Save(profile); });
	return dialog.exec() == QDialog::Accepted;
}

bool AskDropoutParameters(acs::DropoutParameters& p, QWidget* parent)
{
	acs::Profile& profile = acs::CurrentProfile();
	p.Load(profile);
	CGeneratorDialog dialog(IDD_DROPOUT, "Configure Dropout Test", "Create Transient", 1099, parent);
	dialog.AddField({"Number of Cycles to dropout", 1221, 1337, 0, 50000, 0, 200000, 0.25, &p.cycles, "cycles"});
	dialog.AddField({"Dropout Voltage", 1280, 1338, 0, 425, 0, 425, 0.25, &p.voltage, "V"});
	dialog.AddField({"Starting phase angle", 1332, 1031, 0, 360, 0, 360, 0.05, &p.phase, "deg"});

	auto* group = new QGroupBox(QStringLiteral("Trigger Measurements"), &dialog);
	auto* layout = new QVBoxLayout(group);
	auto* triggers = new QButtonGroup(group);
	const struct
	{
		const char* text;
		int id;
		acs::DropoutTrigger trigger;
	} choices[] = {{"None", 1335, acs::DropoutTrigger::None},
		{"Start of dropout", 1284, acs::DropoutTrigger::StartOfDropout},
		{"End of  Dropout", 1334, acs::DropoutTrigger::EndOfDropout}};
	for (const auto& choice : choices)
	{
		auto* radio = new QRadioButton(QString::fromLatin1(choice.text), group);
		radio->setObjectName(QString::number(choice.id));
		// The group's id is the enum value, so checkedId converts straight back to a trigger; the
		// control id serves only as the object name.
		triggers->addButton(radio, static_cast<int>(choice.trigger));
		layout->addWidget(radio);
	}
	// One choice must be checked from the start: checkedId is -1 when none is, which is not a
	// trigger.
	triggers->button(static_cast<int>(acs::DropoutTrigger::StartOfDropout))->setChecked(true);
	dialog.AddWidget(group);
	dialog.SetOnCreate([&] {
		// The trigger is not a field, so OnCreate does not write it; it has to be stored here
		// before Save.
		p.trigger = static_cast<acs::DropoutTrigger>(triggers->checkedId());
		p.Save(profile);
	});
	return dialog.exec() == QDialog::Accepted;
}

bool AskSurgeSagParameters(acs::SurgeSagParameters& p, QWidget* parent)
{
	acs::Profile& profile = acs::CurrentProfile();
	p.Load(profile);
	CGeneratorDialog dialog(IDD_SURGE_SAG, "Create Surge Sag", "Create Transient", 1, parent);
	// The unit is left out and so is nullptr; it stands in the label instead.
	dialog.AddField({"Surge/Sag Voltage (V)", 1345, 1347, 0, 425, 0, 425, 1, &p.voltage});
	dialog.AddField({"T1 (s)", 1346, 1348, 0, kLongest, 0, kLongest, 0.1, &p.t1});
	dialog.AddField({"T2 (s)", 1343, 1349, 0, kLongest, 0, kLongest, 0.1, &p.t2});
	dialog.AddField({"T3 (s)", 1344, 1350, 0, kLongest, 0, kLongest, 0.1, &p.t3});
	dialog.AddWidget(new ProfilePicture(ProfilePicture::Kind::SurgeSag, &dialog));
	dialog.SetOnCreate([&] { p.Save(profile); });
	return dialog.exec() == QDialog::Accepted;
}

bool AskRingParameters(acs::RingParameters& p, QWidget* parent)
{
	acs::Profile& profile = acs::CurrentProfile();
	p.Load(profile);
	CGeneratorDialog dialog(IDD_RING_GENERATOR, "Create Ring Generator", "Create", 1, parent);
	dialog.AddField({"Ring Amplitude (Vr)", 1280, 1354, 0, 300, 0, 300, 1, &p.amplitude});
	dialog.AddField({"Ring Frequency (Hz)", 1355, 1011, 0.00001, 1000, 0.00001, 5000, 1, &p.frequency});
	dialog.AddField({"DC Level (Vdc)", 1221, 1069, 0, 425, 0, 425, 1, &p.dcLevel});
	// The arrows go down to 0, but create refuses a time below 0.0001 s, so a ring always has both
	// an on and an off part.
	dialog.AddField({"Ring time (Ton) (s)", 1357, 1359, 0.0001, kLongest, 0, kLongest, 0.1, &p.ringTime});
	dialog.AddField({"Off Time (Toff) (s)", 1358, 1360, 0.0001, kLongest, 0, kLongest, 0.1, &p.offTime});
	dialog.AddWidget(new ProfilePicture(ProfilePicture::Kind::Ring, &dialog));
	dialog.SetOnCreate([&] { p.Save(profile); });
	return dialog.exec() == QDialog::Accepted;
}
