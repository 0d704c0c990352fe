#include "widgets/RealSpin.h"

#include "instrument/ScpiText.h"

#include <QLineEdit>
#include <algorithm>

CRealSpin::CRealSpin(QWidget* parent) : CSpinArrows(parent)
{
	connect(this, &CSpinArrows::DeltaPos, this, &CRealSpin::OnDeltaPos);
}

void CRealSpin::SetBuddy(QLineEdit* buddy)
{
	m_buddy = buddy;
}

void CRealSpin::SetRange(double minimum, double maximum)
{
	m_minimum = minimum;
	m_maximum = maximum;
}

void CRealSpin::SetStep(double step)
{
	m_step = step;
}

void CRealSpin::SetDigits(int digits)
{
	if (digits > 0)
		m_digits = digits;
}

double CRealSpin::TextValue(const QString& text)
{
	return acs::ParseScpiNumber(text.toStdString());
}

QString CRealSpin::ValueText(double value, int digits)
{
	return QString::fromStdString(acs::FormatScpi("%#.*g", digits, value));
}

void CRealSpin::OnDeltaPos(int delta)
{
	if (!m_stepsBuddy || !m_buddy)
		return;
	// Up is a delta of -1: the value grows by one step.
	const double value = std::clamp(TextValue(m_buddy->text()) - delta * m_step, m_minimum, m_maximum);
	m_buddy->setText(ValueText(value, m_digits));
	emit ValueStepped(value);
}
