// Formatted I/O end to end: the library through tcpip32.so against the instrument emulator.
#include "AcsimSuite.h"
#include "orna32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Number of values expected from one waveform query; it also sizes the arrays and the byte count.
constexpr int Points = 4096;

class AcsimFormatTest : public AcsimSuite
{
protected:
	static void SetUpTestSuite()
	{
		StartAcsim(7);
		InstallConfiguration();
	}
	void SetUp() override
	{
		m_id = iopen("qxib7,5");
		ASSERT_NE(m_id, 0) << igeterrno();
		itimeout(m_id, 20000);
	}
	void TearDown() override { iclose(m_id); }

	int m_id = 0;
};

TEST_F(AcsimFormatTest, IdentificationWithTheRestOfTheMessage)
{
	char idn[256] = {};
	// %t keeps the newline that ends the reply, which the last check relies on.
	EXPECT_EQ(ipromptf(m_id, "*IDN?\n", "%t", idn), 1) << igeterrno();
	EXPECT_EQ(std::string(idn).rfind("KORVANE,", 0), 0u) << idn;
	EXPECT_EQ(std::string(idn).back(), '\n');
}

TEST_F(AcsimFormatTest, WaveformAsTextListAndAsBinaryBlocks)
{
	// Each newline ends a message, so this one call sends two; the 1 it returns counts the single
	// %f.
	ASSERT_EQ(iprintf(m_id, "VOLT %.1f\nOUTP ON\n", 100.0), 1) << igeterrno();
	// One slot more than needed: a reply that is too long would give a count of 4097 instead of
	// being cut to a matching 4096.
	std::vector<double> measured(Points + 1);
	int count = Points + 1;
	ASSERT_EQ(ipromptf(m_id, "FORM ASC\nMEAS:ARR:VOLT?\n", "%,#lf", &count, measured.data()), 1) << igeterrno();
	ASSERT_EQ(count, Points);

	std::vector<double> fetched(Points);
	count = Points;
	ASSERT_EQ(ipromptf(m_id, "FETCH:ARR:VOLT?\n", "%,#lf", &count, fetched.data()), 1) << igeterrno();
	ASSERT_EQ(count, Points);
	// Drops the spare slot, since vectors of different size compare unequal.
	measured.resize(Points);
	EXPECT_EQ(fetched, measured);
	double peak = 0;
	for (const double v : fetched)
		peak = std::max(peak, std::fabs(v));
	EXPECT_GT(peak, 1.0) << "a waveform, not silence";

	// Little-endian items are already in host order: read them as bytes.
	iprintf(m_id, "FORM:DATA REAL;BORD SWAP\n");
	std::vector<float> swapped(Points);
	// Without a size letter %b counts bytes, here 4096 * 4 = 16384.
	int bytes = Points * 4;
	ASSERT_EQ(ipromptf(m_id, "FETCH:ARR:VOLT?\n", "%#b", &bytes, swapped.data()), 1) << igeterrno();
	ASSERT_EQ(bytes, Points * 4);

	// Big-endian items turned around by the engine.
	iprintf(m_id, "FORM:BORD NORM\n");
	std::vector<float> normal(Points);
	// With z the count is in four-byte items, so 4096 rather than 16384.
	int items = Points;
	ASSERT_EQ(ipromptf(m_id, "FETCH:ARR:VOLT?\n", "%#zb", &items, normal.data()), 1) << igeterrno();
	ASSERT_EQ(items, Points);

	for (int i = 0; i < Points; ++i)
	{
		// The text form is rounded, so it is compared loosely: at 100 V the margin is 0.001 +
		// 0.001 = 0.002. The two binary forms carry the same bits and must match exactly.
		EXPECT_NEAR(swapped[i], fetched[i], 1e-3 + std::fabs(fetched[i]) * 1e-5) << i;
		EXPECT_EQ(normal[i], swapped[i]) << i;
	}

	// Bytes left over from a block would turn up ahead of the identification and spoil its start.
	char idn[256] = {};
	EXPECT_EQ(ipromptf(m_id, "FORM ASC\n*IDN?\n", "%t", idn), 1) << "the stream is still in step";
	EXPECT_EQ(std::string(idn).rfind("KORVANE,", 0), 0u) << idn;
}

} // namespace
