/*
 * Tests the logic of the download dialog without an instrument: which names it accepts, which
 * commands it sends, and how it reports results. The source runs on a simulated connection while
 * prompts, commands and sleeps are recorded, so each test drives the dialog and then compares
 * those records. Taking the traffic also empties it, which lets a test look at one step at a time.
 */
#include "waveforms/WaveformDownload.h"

#include "RecordedTraffic.h"
#include "ScriptedServices.h"
#include "instrument/CACPowerSource.h"

#include <gtest/gtest.h>

using acs::WaveformDownload;

namespace {

using Commands = std::vector<std::string>;

const char* const NamingRule = "Non-alphanumeric chars and initial digits not permitted.";

// The source on a simulated connection: every command is taken, every reply is empty.
class WaveformDownloadTest : public testing::Test
{
protected:
	WaveformDownloadTest()
	{
		m_source.Open(acs::IOT_SIMULATION, "", 5, 5000);
		// Drops anything recorded while opening, so tests see only what the dialog sends.
		m_traffic.Take();
	}

	WaveformDownload MakeDialog(acs::CACPowerSource& source)
	{
		return WaveformDownload(source, std::vector<double>(1024, 0.5), [this] { m_hints++; });
	}

	// Declared ahead of the source, so the recorders exist before it and are destroyed after it.
	ScriptedPrompt m_prompt;
	VirtualClock m_clock;
	RecordedTraffic m_traffic;
	acs::CACPowerSource m_source;
	int m_hints = 0;
};

// Stores nothing: the waveform transfer fails.
class RefusingSource : public acs::CACPowerSource
{
public:
	// Defining the name still succeeds on the simulated connection, so a download gets as far as
	// its second step.
	acs::IoResult SendWaveformData(const std::string&, const double*, size_t) override { return acs::IO_WRITE_FAILED; }
};

} // namespace

TEST_F(WaveformDownloadTest, NamesFollowTheNamingRule)
{
	struct Case
	{
		const char* typed;
		const char* field;
		bool refused;
		bool acceptEnabled;
	};
	// Typing stops at the first refused character and keeps what came before: "ab-c" leaves "ab",
	// which can still be accepted, while "9ab" leaves nothing. Standard names are matched by exact
	// case, so "sinusoid" is allowed. An empty field is no error but cannot be accepted.
	const Case cases[] = {
		{"Ramp2", "Ramp2", false, true},
		{"9ab", "", true, false},
		{"_ramp", "", true, false},
		{"ab-c", "ab", true, true},
		{"ab c", "ab", true, true},
		{"", "", false, false},
		{"SINUSOID", "SINUSOID", false, false},
		{"sinusoid", "sinusoid", false, true},
	};
	for (const Case& c : cases)
	{
		m_prompt.Clear();
		WaveformDownload dialog = MakeDialog(m_source);
		dialog.Start();
		dialog.NameTyped(c.typed);
		EXPECT_EQ(c.field, dialog.NameField()) << c.typed;
		EXPECT_EQ(c.acceptEnabled, dialog.AcceptEnabled()) << c.typed;
		EXPECT_FALSE(dialog.DeleteEnabled()) << c.typed;
		EXPECT_FALSE(dialog.Replacing()) << c.typed;
		EXPECT_EQ("Add Waveform", dialog.AcceptCaption()) << c.typed;
		// The message quotes the whole typed text, not the part that was kept.
		if (c.refused)
			EXPECT_EQ(std::vector<std::string>{"\"" + std::string(c.typed) + "\" :" + NamingRule}, m_prompt.Texts());
		else
			EXPECT_TRUE(m_prompt.Texts().empty()) << c.typed;
	}
	EXPECT_EQ(0, m_hints);
}

TEST_F(WaveformDownloadTest, PickedStandardShapesCanNeitherBeReplacedNorDeleted)
{
	WaveformDownload dialog = MakeDialog(m_source);
	dialog.Start();
	for (const char* name : {"SINUSOID", "SQUARE", "CSINUSOID", "MYWAVE"})
	{
		dialog.NamePicked(name);
		const bool user = std::string(name) == "MYWAVE";
		// A picked name counts as existing, even though the simulated catalog is empty.
		EXPECT_TRUE(dialog.Replacing());
		EXPECT_EQ("Replace", dialog.AcceptCaption());
		EXPECT_EQ(user, dialog.AcceptEnabled()) << name;
		EXPECT_EQ(user, dialog.DeleteEnabled()) << name;
	}
	m_traffic.Take();
	dialog.NamePicked("SQUARE");
	dialog.Delete();
	// A standard shape is turned away before the active shape is even queried.
	EXPECT_TRUE(m_traffic.Take().empty());
}

TEST_F(WaveformDownloadTest, AddDefinesTheCutNameSendsThePointsAndWaits)
{
	WaveformDownload dialog = MakeDialog(m_source);
	dialog.Start();
	EXPECT_EQ(Commands{"data:cat?"}, m_traffic.Take());
	dialog.NameTyped("LongerThanTwelve");
	EXPECT_EQ(WaveformDownload::ResultDownloaded, dialog.AddOrReplace());
	const Commands sent = m_traffic.Take();
	ASSERT_EQ(2u, sent.size());
	// Names are cut to twelve characters, and both commands must carry the same cut name or the
	// points would go to an undefined one.
	EXPECT_EQ("TRAC:DEF LongerThanTw", sent[0]);
	std::string points = "TRAC LongerThanTw";
	for (int i = 0; i < 1024; i++)
		points += ",      0.5";
	EXPECT_EQ(points, sent[1]);
	// One wait of three seconds follows the transfer; the virtual clock only records it.
	EXPECT_EQ(std::vector<uint32_t>{3000}, m_clock.Sleeps());
	EXPECT_EQ(1, m_hints);
	EXPECT_EQ(0, m_prompt.WaitCursorDepth());

	// Replacing a picked name sends the points only.
	dialog.NamePicked("MYWAVE");
	EXPECT_EQ(WaveformDownload::ResultDownloaded, dialog.AddOrReplace());
	ASSERT_EQ(1u, m_traffic.Take().size());
	EXPECT_EQ(2, m_hints);
}

TEST_F(WaveformDownloadTest, FailuresEndTheDialogWithTheirResults)
{
	// Without an open connection the very first command, the definition, already fails.
	acs::CACPowerSource unopened;
	WaveformDownload notDefined = MakeDialog(unopened);
	notDefined.NameTyped("Ramp");
	EXPECT_EQ(WaveformDownload::ResultDefineFailed, notDefined.AddOrReplace());

	RefusingSource refusing;
	refusing.Open(acs::IOT_SIMULATION, "", 5, 5000);
	WaveformDownload notSent = MakeDialog(refusing);
	notSent.NameTyped("Ramp");
	EXPECT_EQ(WaveformDownload::ResultSendFailed, notSent.AddOrReplace());
	// Neither failure waits or calls the hint callback.
	EXPECT_TRUE(m_clock.Sleeps().empty());
	EXPECT_EQ(0, m_hints);

	struct Case
	{
		int result;
		std::vector<std::string> texts;
	};
	// Closing the dialog is silent, and both failures share one text.
	const Case cases[] = {
		{WaveformDownload::ResultDownloaded, {"The waveform download was sucessfull.\nTo make this waveform the Active "
											  "Waveshape, select it from the list of waveshapes on the main screen."}},
		{WaveformDownload::ResultClosed, {}},
		{WaveformDownload::ResultDefineFailed, {"Error downloading the waveform to the source. "}},
		{WaveformDownload::ResultSendFailed, {"Error downloading the waveform to the source. "}},
	};
	for (const Case& c : cases)
	{
		m_prompt.Clear();
		acs::ReportDownloadResult(c.result);
		EXPECT_EQ(c.texts, m_prompt.Texts()) << c.result;
	}
	// The last case was a failed transfer, so this is the icon of the error message.
	EXPECT_EQ(acs::PromptIcon::Warning, m_prompt.Requests().back().icon);
}

TEST_F(WaveformDownloadTest, DeleteChecksTheActiveShapeThenWaits)
{
	WaveformDownload dialog = MakeDialog(m_source);
	dialog.NamePicked("MYWAVE");
	dialog.Delete();
	// The simulated reply to FUNC? is empty and so differs from MYWAVE, which lets the deletion go
	// ahead.
	EXPECT_EQ((Commands{"FUNC?", "TRAC:DEL MYWAVE"}), m_traffic.Take());
	EXPECT_EQ(std::vector<uint32_t>{3000}, m_clock.Sleeps());
	EXPECT_EQ(1, m_hints);

	acs::CACPowerSource unopened;
	WaveformDownload cannotAsk = MakeDialog(unopened);
	cannotAsk.NamePicked("MYWAVE");
	// If the active shape cannot be read, the dialog reports an error and leaves the hint count at
	// 1.
	cannotAsk.Delete();
	EXPECT_EQ(std::vector<std::string>{"Error deleting user waveform from Source."}, m_prompt.Texts());
	EXPECT_EQ(1, m_hints);
}
