#include "tools/ToolControls.h"

#include "platform/UserPrompt.h"
#include "tools/FieldRange.h"
#include "widgets/RealSpin.h"

#include <QHBoxLayout>
#include <QLineEdit>

QString ControlName(int id)
{
	return QStringLiteral("c%1").arg(id);
}

SpinField MakeSpinField(QWidget* parent, int editId, int spinId, double min, double max, double step, int digits)
{
	auto* row = new QWidget(parent);
	auto* edit = new QLineEdit(row);
	edit->setObjectName(ControlName(editId));
	edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-0.000000e+00")));
	auto* spin = new CRealSpin(row);
	spin->setObjectName(ControlName(spinId));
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
	layout->addStretch();
	// A label naming the row gives the focus to the field.
	row->setFocusProxy(edit);
	return {edit, spin, row};
}

bool TakeField(QLineEdit* edit, double min, double max, double& value)
{
	std::string message;
	if (acs::ReadRangedField(edit->text().toStdString(), min, max, value, message))
		return true;
	acs::CurrentPrompt().Show(message, acs::PromptIcon::Warning);
	edit->setFocus();
	edit->selectAll();
	return false;
}

QString ToolValueText(double value)
{
	return QString::number(value, 'g', 6);
}
