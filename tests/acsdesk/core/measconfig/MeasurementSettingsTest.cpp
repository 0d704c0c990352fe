/*
 * Checks how measurement settings move from a document into the values edited on the settings
 * sheet and back again. Most tests read the values with SheetValuesFromDocument, change a few as a
 * user would, hand them to ApplySheetValues and look at the document afterwards. The fixture
 * supplies a document with both logs running and collects the hints sent to its update listener.
 * The log rules use documents of their own, so that each case can choose the state it starts from.
 */
#include "measconfig/MeasurementSettings.h"

#include "document/AcsdeskDoc.h"

#include <gtest/gtest.h>

#include <vector>

using namespace acs;

namespace {

// A document with both logs on, as after reading a file that names them.
class SheetApply : public ::testing::Test
{
protected:
	// The modified flag is cleared and the listener added only after the settings and logs are in
	// place, so that IsModified and m_hints reflect what the test itself does.
	void SetUp() override
	{
		DocumentSettings& s = m_doc.Settings();
		s.mainMask = 0x600433;
		s.extMask = 0x800001;
		s.updateInterval = 5;
		s.measurementLogPath = "/data/run.mlg";
		s.waveformLogPath = "/data/run.wlg";
		m_doc.SetMeasurementLogOn(true);
		m_doc.SetWaveformLogOn(true);
		m_doc.SetModifiedFlag(false);
		m_doc.AddUpdateListener([this](int hint) { m_hints.push_back(hint); });
	}

	CAcsdeskDoc m_doc;
	std::vector<int> m_hints;
};

} // namespace

TEST_F(SheetApply, PagesStartFromTheDocument)
{
	m_doc.Settings().harmonicLabelMode = HARMONIC_LABELS_BY_FREQUENCY;
	m_doc.Settings().continuous = true;
	const MeasurementSheetValues values = SheetValuesFromDocument(m_doc);
	// The waveform page receives only the display bits, so 0x600433 becomes 0x600000 and 0x800001
	// becomes 0x800000. The measurement page gets both words whole.
	EXPECT_EQ((SelectionMasks{0x600000, 0x800000}), values.waveform.display);
	EXPECT_EQ(HARMONIC_RADIO_FREQUENCY, values.waveform.harmonicRadio);
	EXPECT_EQ((SelectionMasks{0x600433, 0x800001}), values.measurement.masks);
	EXPECT_EQ(5, values.measurement.updateInterval);
	EXPECT_TRUE(values.measurement.continuous);
	EXPECT_EQ((LogChoice{true, "/data/run.mlg"}), values.measurement.measurementLog);
	EXPECT_EQ((LogChoice{true, "/data/run.wlg"}), values.measurement.waveformLog);

	m_doc.Settings().harmonicLabelMode = HARMONIC_LABELS_BY_NUMBER;
	EXPECT_EQ(HARMONIC_RADIO_NUMBER, SheetValuesFromDocument(m_doc).waveform.harmonicRadio);
}

TEST_F(SheetApply, OnlyTheUpdateRateChanged)
{
	MeasurementSheetValues values = SheetValuesFromDocument(m_doc);
	values.measurement.updateInterval = 12;
	ApplySheetValues(m_doc, values);
	EXPECT_EQ(12, m_doc.Settings().updateInterval);
	EXPECT_TRUE(m_doc.IsMeasurementLogOn());
	EXPECT_TRUE(m_doc.IsWaveformLogOn());
	EXPECT_EQ("/data/run.mlg", m_doc.Settings().measurementLogPath);
	EXPECT_EQ("/data/run.wlg", m_doc.Settings().waveformLogPath);
	EXPECT_EQ(0x600433u, m_doc.Settings().mainMask);
	EXPECT_EQ(0x800001u, m_doc.Settings().extMask);
	EXPECT_TRUE(m_doc.IsModified());
	// A single hint is expected although the whole sheet is applied, so listeners refresh once per
	// apply.
	EXPECT_EQ(std::vector<int>{HINT_MEASUREMENT_SETTINGS}, m_hints);
}

TEST_F(SheetApply, WordsTakeDisplayBitsFromTheWaveformPage)
{
	MeasurementSheetValues values = SheetValuesFromDocument(m_doc);
	values.waveform.display = {0x2000000, 0};  // current harmonics; "None" for the external input
	// The measurement page's own display bits do not count; its unused top bits do.
	values.measurement.masks = {0x80000000 | 0x1fe00000 | 0x8, 0x40000000 | 0x800000 | 0x20000};
	values.waveform.harmonicRadio = HARMONIC_RADIO_NUMBER;
	values.measurement.continuous = true;
	ApplySheetValues(m_doc, values);
	// The main word drops 0x1fe00000 from the measurement page and takes 0x2000000 from the
	// waveform page: 0x80000000 + 0x2000000 + 0x8. The external word loses 0x800000 in the same
	// way and gains nothing.
	EXPECT_EQ(0x82000008u, m_doc.Settings().mainMask);
	EXPECT_EQ(0x40020000u, m_doc.Settings().extMask);
	EXPECT_EQ(HARMONIC_LABELS_BY_NUMBER, m_doc.Settings().harmonicLabelMode);
	EXPECT_TRUE(m_doc.Settings().continuous);
}

TEST_F(SheetApply, LogRules)
{
	struct Case
	{
		const char* name;
		LogChoice choice;
		bool wasOn;
		LogChoice expected;  // on state and stored path afterwards
	};
	const Case cases[] = {
		{"unchecked", {false, "/data/run.mlg"}, true, {false, ""}},
		{"unchecked with another path", {false, "/data/other.mlg"}, true, {false, ""}},
		{"new path", {true, "/data/other.mlg"}, true, {true, "/data/other.mlg"}},
		{"new path for a log that was off", {true, "/data/other.mlg"}, false, {true, "/data/other.mlg"}},
		{"unchanged path", {true, "/data/run.mlg"}, true, {true, "/data/run.mlg"}},
		// A path kept from before a new configuration: checking the box turns the log on.
		{"unchanged path of a log that was off", {true, "/data/run.mlg"}, false, {true, "/data/run.mlg"}},
	};
	for (const Case& c : cases)
	{
		for (bool waveformLog : {false, true})
		{
			CAcsdeskDoc doc;
			// A reference into the document's settings, so the same name sets the path beforehand
			// and reads back what ApplySheetValues left there.
			std::string& stored = waveformLog ? doc.Settings().waveformLogPath : doc.Settings().measurementLogPath;
			stored = "/data/run.mlg";
			(waveformLog ? doc.SetWaveformLogOn(c.wasOn) : doc.SetMeasurementLogOn(c.wasOn));
			MeasurementSheetValues values = SheetValuesFromDocument(doc);
			(waveformLog ? values.measurement.waveformLog : values.measurement.measurementLog) = c.choice;
			ApplySheetValues(doc, values);
			const bool on = waveformLog ? doc.IsWaveformLogOn() : doc.IsMeasurementLogOn();
			EXPECT_EQ(c.expected, (LogChoice{on, stored})) << c.name << (waveformLog ? " (waveform log)" : "");
		}
	}
}
