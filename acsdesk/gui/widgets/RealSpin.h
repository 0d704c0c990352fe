// The spin arrows of the tool and test dialogs: each click steps the number in the buddy field by a
// fixed step, within a range, and writes it back with a number of significant digits.
#pragma once

#include "widgets/SpinArrows.h"

class QLineEdit;

class CRealSpin : public CSpinArrows
{
	Q_OBJECT

public:
	explicit CRealSpin(QWidget* parent = nullptr);

	void SetBuddy(QLineEdit* buddy);
	QLineEdit* Buddy() const { return m_buddy; }
	void SetRange(double minimum, double maximum);
	void SetStep(double step);
	// Values of 0 or less are ignored.
	void SetDigits(int digits);
	double Minimum() const { return m_minimum; }
	double Maximum() const { return m_maximum; }
	double Step() const { return m_step; }
	int Digits() const { return m_digits; }

	// A dialog with its own stepping rule (a percentage, a wrap-around) handles DeltaPos itself and
	// turns the fixed step off.
	void SetStepsBuddy(bool on) { m_stepsBuddy = on; }

	// The buddy's text as a number, read like atof (0 when it is not one).
	static double TextValue(const QString& text);
	// "%#.*g" in the C locale.
	static QString ValueText(double value, int digits);

signals:
	// After a click has written the buddy's new value.
	void ValueStepped(double value);

private:
	void OnDeltaPos(int delta);

	QLineEdit* m_buddy = nullptr;
	double m_minimum = -1e37;
	double m_maximum = 1e37;
	double m_step = 0.01;
	int m_digits = 4;
	bool m_stepsBuddy = true;
};
