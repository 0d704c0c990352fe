// The up-down arrows beside a numeric field: they hold no value, they only tell by how much the user
// moved them, as an up-down control does (up is -1, down is +1).
#pragma once

#include <QAbstractSpinBox>

class CSpinArrows : public QAbstractSpinBox
{
	Q_OBJECT

public:
	explicit CSpinArrows(QWidget* parent = nullptr);

	void stepBy(int steps) override;

signals:
	void DeltaPos(int delta);

protected:
	StepEnabled stepEnabled() const override;
};
