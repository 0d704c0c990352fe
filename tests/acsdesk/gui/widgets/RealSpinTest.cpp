/*
 * Steps a spin control that rewrites the text of a buddy line edit, and compares the resulting
 * text exactly. The buddy holds the value: a step parses its text, adds or subtracts the step
 * size, limits the result to the range and writes it back. The last test turns the writing off and
 * expects just the signal.
 */
#include "TestApplication.h"
#include "widgets/RealSpin.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <clocale>
#include <gtest/gtest.h>

namespace {

struct StepCase
{
	const char* text;
	int delta; // up is -1
	double minimum, maximum, step;
	// Counts significant digits, not decimals: at 4 digits 0.99 reads 0.9900, and at 6 digits
	// 360.05 reads 360.050.
	int digits;
	const char* expected;
};

TEST(RealSpinTest, StepsTheBuddyWithinItsRange)
{
	App();
	const StepCase cases[] = {
		{"1.000", -1, -1e37, 1e37, 0.01, 4, "1.010"},
		{"1.000", 1, -1e37, 1e37, 0.01, 4, "0.9900"},
		{"0.995", -1, 0, 1, 0.01, 4, "1.000"},        // above the maximum: the maximum
		{"0.00001", 1, 0, 0.001, 0.00001, 4, "0.000"}, // below the minimum: the minimum
		{"abc", -1, -1e37, 1e37, 0.5, 3, "0.500"},     // not a number: stepped from 0
		{" 12.5", 1, -1e37, 1e37, 0.1, 0, "12.40"},    // digits of 0 ignored: the default 4
		{"359.95", -1, -1e37, 1e37, 0.1, 6, "360.050"},
	};
	for (const StepCase& c : cases)
	{
		QLineEdit buddy;
		CRealSpin spin;
		spin.SetBuddy(&buddy);
		spin.SetRange(c.minimum, c.maximum);
		spin.SetStep(c.step);
		spin.SetDigits(c.digits);
		buddy.setText(QString::fromUtf8(c.text));
		QSignalSpy stepped(&spin, &CRealSpin::ValueStepped);
		// stepBy() counts up as positive while the signalled delta counts up as negative, hence
		// the changed sign.
		spin.stepBy(-c.delta);
		EXPECT_EQ(buddy.text().toStdString(), c.expected) << c.text << " delta " << c.delta;
		EXPECT_EQ(stepped.count(), 1);
	}
}

TEST(RealSpinTest, DecimalPointUnderADecimalCommaLocale)
{
	App();
	if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
		GTEST_FAIL() << "the de_DE.UTF-8 locale is missing (scripts/deps generates it)";
	QLineEdit buddy;
	CRealSpin spin;
	spin.SetBuddy(&buddy);
	buddy.setText(QStringLiteral("2.5"));
	spin.stepBy(1);
	// Restored before the check, so that the comparison runs after the comma locale is gone.
	std::setlocale(LC_NUMERIC, "C");
	EXPECT_EQ(buddy.text(), QStringLiteral("2.510"));
}

TEST(RealSpinTest, LeavesTheBuddyToADialogWithItsOwnRule)
{
	App();
	QLineEdit buddy;
	CRealSpin spin;
	spin.SetBuddy(&buddy);
	spin.SetStepsBuddy(false);
	buddy.setText(QStringLiteral("100"));
	QSignalSpy delta(&spin, &CSpinArrows::DeltaPos);
	spin.stepBy(1);
	EXPECT_EQ(buddy.text(), QStringLiteral("100"));
	ASSERT_EQ(delta.count(), 1);
	EXPECT_EQ(delta.at(0).at(0).toInt(), -1);
}

} // namespace
