// Storing and deleting user waveshapes in the emulator's waveform memory, through the real orna32 library.
#include "waveforms/ArbWaveform.h"
#include "waveforms/WaveformDownload.h"

#include "AcsimSuite.h"
#include "RecordedTraffic.h"
#include "ScriptedServices.h"
#include "instrument/CACPowerSource.h"

#include <algorithm>
#include <gtest/gtest.h>

using acs::WaveformDownload;

namespace {

bool Listed(const std::vector<std::string>& names, const std::string& name)
{
	return std::find(names.begin(), names.end(), name) != names.end();
}

class DownloadAcsimTest : public AcsimSuite
{
protected:
	static void SetUpTestSuite()
	{
		s_acsim = &StartAcsim(7);
		InstallConfiguration();
	}

	void SetUp() override
	{
		ASSERT_EQ(acs::IO_SUCCESS, m_source.Open(acs::IOT_QXIB, "qxib7", 5, 5000)) << m_source.IO().GetLastError().text;
	}

	// The editor's processed samples of a triangle at 80 %.
	std::vector<double> Points()
	{
		acs::ArbWaveform wave;
		wave.MakeStandardSamples(acs::WaveShapeKind::Triangle);
		wave.scale = 80;
		std::vector<double> points;
		for (int i = 0; i < acs::WAVE_SAMPLES; i++)
			points.push_back(wave.ProcessedValue(i));
		return points;
	}

	inline static AcsimProcess* s_acsim = nullptr;
	ScriptedPrompt m_prompt;
	VirtualClock m_clock;
	acs::CACPowerSource m_source;
	int m_hints = 0;
};

} // namespace

TEST_F(DownloadAcsimTest, AddReplaceAndDeleteUserWaveshapes)
{
	WaveformDownload dialog(m_source, Points(), [this] { m_hints++; });
	dialog.Start();
	ASSERT_TRUE(Listed(dialog.Names(), "SINUSOID")) << "catalog as read";
	EXPECT_TRUE(std::is_sorted(dialog.Names().begin(), dialog.Names().end()));

	dialog.NameTyped("TRIANGLE80");
	EXPECT_EQ("Add Waveform", dialog.AcceptCaption());
	ASSERT_EQ(WaveformDownload::ResultDownloaded, dialog.AddOrReplace());
	dialog.NameTyped("SPARE");
	ASSERT_EQ(WaveformDownload::ResultDownloaded, dialog.AddOrReplace());
	EXPECT_EQ(2, m_hints);

	dialog.Start();
	ASSERT_TRUE(Listed(dialog.Names(), "TRIANGLE80"));
	ASSERT_TRUE(Listed(dialog.Names(), "SPARE"));
	dialog.NameTyped("TRIANGLE80");
	EXPECT_TRUE(dialog.Replacing());
	EXPECT_EQ("Replace Waveform", dialog.AcceptCaption());
	EXPECT_TRUE(dialog.DeleteEnabled());
	EXPECT_EQ(WaveformDownload::ResultDownloaded, dialog.AddOrReplace());

	// The active shape cannot go, whatever the letter case of the name asked for.
	ASSERT_EQ(acs::IO_SUCCESS, m_source.SetWaveShape("TRIANGLE80"));
	RecordedTraffic traffic;
	dialog.NamePicked("TRIANGLE80");
	dialog.NameTyped("triangle80");
	dialog.Delete();
	EXPECT_EQ(std::vector<std::string>{"FUNC?"}, traffic.Take());
	ASSERT_EQ(1u, m_prompt.Texts().size());
	EXPECT_EQ(0u, m_prompt.Texts()[0].find("Error: Can not delete the active waveform.\n"));
	EXPECT_EQ(3, m_hints);

	dialog.NameTyped("SPARE");
	dialog.Delete();
	EXPECT_FALSE(Listed(dialog.Names(), "SPARE"));
	EXPECT_EQ(4, m_hints);
	std::vector<std::string> catalog;
	ASSERT_EQ(acs::IO_SUCCESS, m_source.ReadWaveformCatalog(catalog));
	EXPECT_FALSE(Listed(catalog, "SPARE"));
	EXPECT_TRUE(Listed(catalog, "TRIANGLE80"));
	EXPECT_EQ(1u, m_prompt.Texts().size());
	EXPECT_EQ(0, m_source.ReadErrorQueue());
}

// A name from elsewhere (a picked catalog entry, a caller that skipped the field's check) that breaks
// the naming rule never reaches the source, whether it is added, replaced or deleted.
TEST_F(DownloadAcsimTest, ANameThatBreaksTheRuleIsNeverSent)
{
	const std::string output = s_acsim->Query("OUTP?");
	std::vector<std::string> before;
	ASSERT_EQ(acs::IO_SUCCESS, m_source.ReadWaveformCatalog(before));
	for (const std::string name : {"W;:OUTP ON", "W\n*RST", "W\"X"})
	{
		WaveformDownload dialog(m_source, Points(), [this] { m_hints++; });
		dialog.Start();
		RecordedTraffic traffic;
		dialog.NamePicked(name);
		EXPECT_EQ(WaveformDownload::ResultSendFailed, dialog.AddOrReplace()) << name;
		dialog.NameTyped(name);  // refused at its second character, the field keeps "W"
		EXPECT_EQ("W", dialog.NameField());
		EXPECT_TRUE(traffic.Take().empty()) << name;
	}
	std::vector<std::string> after;
	ASSERT_EQ(acs::IO_SUCCESS, m_source.ReadWaveformCatalog(after));
	EXPECT_EQ(before, after);
	EXPECT_EQ(output, s_acsim->Query("OUTP?"));
	EXPECT_EQ(0, m_source.ReadErrorQueue());
}
