#include "widgets/NumberFields.h"

#include "instrument/ScpiText.h"
#include "platform/UserPrompt.h"
#include "tools/FieldRange.h"
#include "widgets/RealSpin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <limits>

namespace {

bool Refuse(QLineEdit* edit, const std::string& message)
{
	acs::CurrentPrompt().Show(message, acs::PromptIcon::Warning);
	edit->setFocus();
	edit->selectAll();
	return false;
}

} // namespace

SpinField MakeSpinField(QWidget* parent, const QString& editName, const QString& spinName, double min, double max,
	double step, int digits, const QString& unit)
{
	auto* row = new QWidget(parent);
	auto* edit = new QLineEdit(row);
	edit->setObjectName(editName);
	edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-0.000000e+00")));
	auto* spin = new CRealSpin(row);
	spin->setObjectName(spinName);
	spin->SetBuddy(edit);
	spin->SetRange(min, max);
	spin->SetStep(step);
	spin->SetDigits(digits);
	spin->setFixedWidth(spin->sizeHint().height());
	auto* layout = new QHBoxLayout(row);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	layout->addWidget(edit);
	layout->addWidget(spin);
	if (!unit.isEmpty())
	{
		layout->addSpacing(4);
		layout->addWidget(new QLabel(unit, row));
	}
	layout->addStretch();
	// A label naming the row gives the focus to the field.
	row->setFocusProxy(edit);
	return {edit, spin, row};
}

bool ReadNumberField(QLineEdit* edit, double min, double max, double& value)
{
	std::string message;
	return acs::ReadRangedField(edit->text().toStdString(), min, max, value, message) || Refuse(edit, message);
}

bool ReadNumberField(QLineEdit* edit, double& value)
{
	const double limit = std::numeric_limits<double>::max();
	return ReadNumberField(edit, -limit, limit, value);
}

bool ReadIntField(QLineEdit* edit, int min, int max, int& value)
{
	std::string message;
	return acs::ReadIntegerField(edit->text().toStdString(), min, max, value, message) || Refuse(edit, message);
}

QString NumberText(double value)
{
	return QString::fromStdString(acs::FormatScpi("%.10g", value));
}
