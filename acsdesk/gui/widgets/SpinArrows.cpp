#include "widgets/SpinArrows.h"

#include <QLineEdit>

CSpinArrows::CSpinArrows(QWidget* parent) : QAbstractSpinBox(parent)
{
	// The field beside the arrows keeps the focus and shows the value.
	setFocusPolicy(Qt::NoFocus);
	setReadOnly(true);
	lineEdit()->hide();
}

void CSpinArrows::stepBy(int steps)
{
	emit DeltaPos(-steps);
}

QAbstractSpinBox::StepEnabled CSpinArrows::stepEnabled() const
{
	return StepUpEnabled | StepDownEnabled;
}
