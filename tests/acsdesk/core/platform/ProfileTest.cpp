/*
 * Checks how an in-memory profile turns stored text into numbers, when the caller's default
 * applies, and that the locale has no influence.
 */
#include "platform/Profile.h"

#include <clocale>
#include <gtest/gtest.h>

TEST(Profile, ReadsNumbersLikeTheProfileFunctions)
{
	acs::MemoryProfile p;
	p.Write("Inrush", "Phase", " 90 deg");
	p.Write("Inrush", "Volts", "abc");
	p.Write("Inrush", "Time", "0.0375");
	// Leading blanks and trailing text are ignored. Text without a number gives 0 here, but the
	// default in GetDouble; a missing key gives the default.
	EXPECT_EQ(90, p.GetInt("Inrush", "Phase", 7));
	EXPECT_EQ(0, p.GetInt("Inrush", "Volts", 7));
	EXPECT_EQ(7, p.GetInt("Inrush", "Missing", 7));
	EXPECT_DOUBLE_EQ(0.0375, p.GetDouble("Inrush", "Time", 1));
	EXPECT_DOUBLE_EQ(1.5, p.GetDouble("Inrush", "Volts", 1.5));
	EXPECT_EQ("dflt", p.GetString("Other", "Time", "dflt"));
	p.WriteInt("Inrush", "Count", -3);
	EXPECT_EQ("-3", p.GetString("Inrush", "Count", ""));
}

TEST(Profile, DoublesIgnoreTheLocale)
{
	if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
		GTEST_FAIL() << "locale de_DE.UTF-8 is missing (scripts/deps generates it)";
	acs::MemoryProfile p;
	p.Write("S", "K", "2.5");
	EXPECT_DOUBLE_EQ(2.5, p.GetDouble("S", "K", 0));
	// The locale applies to the whole process, so it is reset for later tests.
	std::setlocale(LC_ALL, "C");
}
