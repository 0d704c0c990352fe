// The Qt-free parts of the measurement display: time base, scale lists, readout texts and rows, titles.
#include "measurement/DisplayScales.h"
#include "measurement/MeasurementCycle.h"
#include "measurement/Readings.h"

#include "instrument/CACPowerSource.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace acs;

// The sweep spans six divisions: 0.5 ms/div gives 3 ms, or 120 points of 25 µs. At 20 ms/div, 25
// µs would need 4800 points, so the interval grows to 50 µs and 2400 points. An adjusted entry
// gets a text for the real sweep: 4095 points of 250 µs last 1.02375 s, a sixth of which is
// 170.625 ms.
TEST(TimeBase, IntervalAndPointsPerListEntry)
{
	const struct
	{
		const char* item;
		double interval;
		int points;
		bool adjusted;
		const char* editText;
	} cases[] = {
		{"0.5ms/div", 25e-6, 120, false, ""},
		{"1.0ms/div", 25e-6, 240, false, ""},
		{"20ms/div", 50e-6, 2400, false, ""},
		// 0.6 s / 150 µs truncates to 3999: the interval is a sum of 25 µs steps.
		{"100ms/div", 150e-6, 3999, false, ""},
		// The summed interval passes 250 µs by rounding, so it is forced to 250 µs and 4095 points.
		{"170ms/div", 0.00025, 4095, true, "170.625ms"},
		{"0.01ms/div", 25e-6, 10, true, "0.0416667ms"},
	};
	for (const auto& c : cases)
	{
		const TimeBase timeBase = ComputeTimeBase(c.item);
		EXPECT_NEAR(timeBase.interval, c.interval, 1e-12) << c.item;
		EXPECT_EQ(timeBase.points, c.points) << c.item;
		EXPECT_EQ(timeBase.adjusted, c.adjusted) << c.item;
		EXPECT_EQ(timeBase.editText, c.editText) << c.item;
	}
	ASSERT_EQ(TimeBaseItems().size(), 9u);
	EXPECT_EQ(TimeBaseItems().front(), "0.5ms/div");
	EXPECT_EQ(TimeBaseItems().back(), "170ms/div");
}

TEST(TimeBase, ListTextsReadAndWrittenWithADecimalPointUnderAnyLocale)
{
	const char* previous = std::setlocale(LC_NUMERIC, nullptr);
	// A copy is needed, because a later setlocale call may overwrite the string the pointer refers
	// to.
	const std::string saved = previous != nullptr ? previous : "C";
	if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
		GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/deps generates it)";
	const TimeBase half = ComputeTimeBase("0.5ms/div");
	const TimeBase longest = ComputeTimeBase("170ms/div");
	const std::vector<std::string> volts = ScaleItems(ScaleKind::VoltsPerDiv);
	// The old locale is restored before the first assertion, so a failure cannot leave later tests
	// with a decimal comma. A conversion that followed the German locale would stop at the point
	// in 0.5 and read 0.
	std::setlocale(LC_NUMERIC, saved.c_str());
	EXPECT_EQ(half.points, 120);
	EXPECT_EQ(longest.editText, "170.625ms");
	EXPECT_EQ(volts[0], "50mV/div");
}

// Each list holds twelve fixed scales and then Automatic at index 12. Its value of 0 marks it as
// no real scale, so callers must not divide by it.
TEST(ScaleLists, EntriesFromFiftyMilliToTwoHundredThenAutomatic)
{
	const struct
	{
		ScaleKind kind;
		const char* first;
		const char* last;
		double firstValue;
	} cases[] = {
		{ScaleKind::VoltsPerDiv, "50mV/div", "200V/div", 0.05},
		{ScaleKind::AmpsPerDiv, "5mA/div", "20A/div", 0.005},
		{ScaleKind::DegreesPerDiv, "50mDeg/div", "200Deg/div", 0.05},
	};
	for (const auto& c : cases)
	{
		const std::vector<std::string> items = ScaleItems(c.kind);
		ASSERT_EQ(items.size(), 13u);
		EXPECT_EQ(items.front(), c.first);
		EXPECT_EQ(items[11], c.last);
		EXPECT_EQ(items.back(), "Automatic");
		EXPECT_DOUBLE_EQ(ScaleValue(c.kind, 0), c.firstValue);
		EXPECT_EQ(ScaleValue(c.kind, AutomaticScaleIndex()), 0);
	}
	EXPECT_EQ(AutomaticScaleIndex(), 12);
	EXPECT_EQ(ScaleItems(ScaleKind::VoltsPerDiv)[1], "100mV/div");
}

// Readings are stored at the index of their mask bit, so a row's place in the table and its bit
// must agree. Moving a row without changing its bit would pair labels with the wrong values.
TEST(Readouts, TableRowsFollowTheirBitPositions)
{
	for (size_t i = 0; i < ReadingTable().size(); ++i)
	{
		const ReadingInfo& info = ReadingTable()[i];
		EXPECT_EQ(info.bit, 1u << i);
		EXPECT_EQ(BitIndex(info.bit), int(i));
		// Only the rank readings lack a main label and a fixed fetch.
		EXPECT_EQ(info.mainLabel == nullptr, i >= size_t(MainReadingCount)) << i;
		EXPECT_EQ(info.read == nullptr, i >= size_t(MainReadingCount)) << i;
	}
}

TEST(Readouts, MissingReadingShowsDashes)
{
	MeasurementReadings readings;
	const std::vector<std::string> texts = ReadoutTexts(readings, 0x1, 0);
	ASSERT_EQ(texts.size(), 1u);
	EXPECT_EQ(texts[0], "Vac ------ V");
	readings.main[0] = 120.0;
	// A small value is shown with a prefixed unit: 0.0125 A becomes 12.5000mA.
	readings.main[size_t(BitIndex(0x10))] = 0.0125;
	EXPECT_EQ(ReadoutTexts(readings, 0x11, 0), (std::vector<std::string>{"Vac  120.000V", "Iac  12.5000mA"}));
}

TEST(Readouts, DisplayOrderMainThenExternal)
{
	MeasurementReadings readings;
	readings.main.fill(1.5);
	readings.external.fill(2.5);
	// The texts follow the display order and not the bits: Vdc comes before Vac, although Vac has
	// bit 0. The waveform bit adds no text, and the external readings follow all the main ones
	// with their own prefix.
	const std::vector<std::string> texts = ReadoutTexts(readings, 0x10005 | SEL_VOLTAGE_WAVEFORM, 0x20001);
	EXPECT_EQ(texts, (std::vector<std::string>{"Vdc    1.500V", "Vac    1.500V", "Freq   1.5000Hz", "extVac    2.500V",
						 "extV high   2.5000V"}));
	// Crest factor and power factor have no unit.
	EXPECT_EQ(ReadoutTexts(readings, 0x200, 0), std::vector<std::string>{"Icrest    1.500"});
}

// Four readings go in a row, so 13 need four rows. The padded list always has 40 entries here, ten
// full rows, which is enough for the 38 readings of both inputs.
TEST(Readouts, ThirteenReadingsMakeFourRowsPaddedWithBlanks)
{
	const MeasurementReadings readings;
	const std::vector<std::string> texts = ReadoutTexts(readings, 0x1fff, 0);
	ASSERT_EQ(texts.size(), 13u);
	EXPECT_EQ(ReadoutRows(int(texts.size())), 4);
	const std::vector<std::string> padded = PaddedReadouts(texts);
	ASSERT_EQ(padded.size(), 40u);
	EXPECT_NE(padded[12], " ");
	// Entries 13 to 15 complete the fourth row and must be blanks, not empty strings.
	for (size_t i = 13; i < 16; ++i)
		EXPECT_EQ(padded[i], " ");
	EXPECT_EQ(ReadoutRows(0), 0);
	EXPECT_EQ(ReadoutRows(4), 1);
	EXPECT_EQ(ReadoutRows(38), 10);
}

// The phase number is passed in every call, but it appears in the title only with CAP_MULTI_PHASE.
// The analyzer capability alone does not bring it in.
TEST(PlotTitles, PhaseSuffixOnlyForMultiPhaseSources)
{
	EXPECT_EQ(InputPlotTitle(false, CAP_MULTI_PHASE, 2), "Output vs Time (Phase 2)");
	EXPECT_EQ(InputPlotTitle(true, CAP_MULTI_PHASE | CAP_ANALYZER_INPUT, 2), "Ext Input vs Time (Phase 2)");
	EXPECT_EQ(InputPlotTitle(false, CAP_ANALYZER_INPUT, 2), "Output vs Time");
	EXPECT_EQ(InputPlotTitle(true, CAP_ANALYZER_INPUT, 3), "Ext Input vs Time");
}
