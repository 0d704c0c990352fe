// Measurement queries and array fetches: against the simulation connection (what is sent), a serial peer
// on a pseudo-terminal (the item transfer) and a stand-in orna32 library (binary blocks).
#include "instrument/CACPowerSource.h"

#include "RecordedTraffic.h"
#include "ScriptedServices.h"
#include "TransportFakes.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace acs;

namespace {

// A source whose capabilities the test chooses.
class TestSource : public CACPowerSource
{
public:
	// Sets the flags directly, so a test can choose the transfer format without an identification
	// and its extra traffic.
	void SetCaps(int caps) { m_sourceCaps = caps; }
};

// Records the connection's timeout at the moment each command is sent.
class TimeoutProbe : public TrafficSink
{
public:
	// The sink is a single global slot that the destructor empties, so a probe must be gone before
	// the next one is installed.
	explicit TimeoutProbe(const CInstrumentIO& io) : m_io(io) { InstallTrafficSink(this); }
	~TimeoutProbe() override { InstallTrafficSink(nullptr); }

	void AddTraffic(const std::string& text, bool isCommand) override
	{
		if (isCommand)
			m_sent[text] = m_io.GetTimeout();
	}

	// A command that was never sent throws here, so the test fails instead of comparing with a
	// default of zero.
	int TimeoutAt(const std::string& command) const { return m_sent.at(command); }

private:
	const CInstrumentIO& m_io;
	std::map<std::string, int> m_sent;
};

class SimulatedMeasureTest : public testing::Test
{
protected:
	// Opening without arguments selects the simulation connection, where numeric queries yield 0
	// and array fetches yield no values.
	void SetUp() override { ASSERT_EQ(m_source.Open(), 0); }

	ScriptedPrompt m_prompt;
	TestSource m_source;
};

using Source = CACPowerSource;

} // namespace

TEST_F(SimulatedMeasureTest, ScalarReadingsSendTheirQueries)
{
	struct Case
	{
		// The wrapper takes member functions and lambdas alike, which lets the rank reading with
		// its extra argument stand in the same table.
		std::function<double(Source&)> reading;
		const char* query;
	};
	const Case cases[] = {
		{&Source::ReadVoltageAC, "Fetch:Volt:AC?"},
		{&Source::ReadVoltageACDC, "Fetch:Volt:ACDC?"},
		{&Source::ReadVoltageTHD, "Fetch:Volt:harm:THD?"},
		{&Source::ReadCurrentAC, "Fetch:Curr:AC?"},
		{&Source::ReadCurrentACDC, "Fetch:Curr:ACDC?"},
		{&Source::ReadCurrentTHD, "Fetch:Curr:Harm:THD?"},
		{&Source::ReadRealPower, "Fetch:Power:AC?"},
		{&Source::ReadApparentPower, "Fetch:Power:AC:App?"},
		{&Source::ReadPowerFactor, "Fetch:Power:AC:PFactor?"},
		{&Source::ReadPeakCurrent, "Fetch:Curr:Ampl:Max?"},
		{&Source::ReadFrequency, "Fetch:Freq?"},
		{&Source::ReadTotalPower, "Fetch:Pow:AC:tot?"},
		{&Source::ReadReactivePower, "Fetch:Pow:AC:reac?"},
		{&Source::ReadPower, "Fetch:Power?"},
		{&Source::ReadCrestFactor, "Fetch:Curr:Cres?"},
		{&Source::ReadVoltageDC, "Fetch:Volt:DC?"},
		{&Source::ReadCurrentDC, "Fetch:Curr:DC?"},
		{[](Source& s) { return s.ReadVoltageRank(3); }, "Fetch:Volt:Rank? 3"},
		{[](Source& s) { return s.ReadVoltageRank(0.25); }, "Fetch:Volt:Rank? 0.25"},
		{&Source::MeasureVoltageAC, "Meas:Volt:AC?"},
		{&Source::MeasureVoltageACDC, "Meas:Volt:ACDC?"},
		{&Source::MeasureVoltageTHD, "Meas:Volt:harm:THD?"},
		{&Source::MeasureCurrentAC, "Meas:Curr:AC?"},
		{&Source::MeasureCurrentACDC, "Meas:Curr:ACDC?"},
		{&Source::MeasureCurrentTHD, "Meas:Curr:Harm:THD?"},
		{&Source::MeasureRealPower, "Meas:Power:AC?"},
		{&Source::MeasureApparentPower, "Meas:Power:AC:App?"},
		{&Source::MeasurePowerFactor, "Meas:Power:AC:PFactor?"},
	};
	RecordedTraffic traffic;
	// One recorder serves the whole table. Each Take must hand over just the query of its own row,
	// so a reading that sent a second command would fail.
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.reading(m_source), 0) << c.query;
		EXPECT_EQ(traffic.Take(), std::vector<std::string>{c.query});
	}
}

TEST_F(SimulatedMeasureTest, ScalarReadingsRaiseTransportFailures)
{
	// Scalar readings have no way to return an error beside the value, so a transport failure must
	// come out as an exception.
	m_source.Close();
	try
	{
		m_source.ReadVoltageAC();
		FAIL() << "no exception";
	}
	catch (const CAcSrcException& e)
	{
		EXPECT_EQ(e.ErrorCode, IO_NOT_OPEN);
	}
}

TEST_F(SimulatedMeasureTest, ArrayFetchesSendTheirQueries)
{
	struct Case
	{
		// Array fetches share one signature, so a plain member pointer is enough here.
		int (Source::*fetch)(double*, int);
		const char* query;
	};
	const Case cases[] = {
		{&Source::FetchVoltageWaveform, "Fetch:arr:volt?"},
		{&Source::FetchCurrentWaveform, "Fetch:arr:curr?"},
		{&Source::FetchVoltageHarmonics, "Fetch:arr:volt:harm?"},
		{&Source::FetchVoltageHarmonicPhases, "Fetch:arr:volt:Harm:Phas?"},
		{&Source::FetchCurrentHarmonics, "Fetch:arr:Curr:Harm?"},
		{&Source::FetchCurrentHarmonicPhases, "Fetch:Arr:Curr:Harm:Phas?"},
		{&Source::FetchNeutralCurrentHarmonics, "Fetch:Arr:Curr:Neut:Harm?"},
		{&Source::FetchNeutralCurrentHarmonicPhases, "Fetch:Arr:Curr:Neut:Harm:Phas?"},
	};
	RecordedTraffic traffic;
	double values[51];
	for (const auto& c : cases)
	{
		EXPECT_EQ((m_source.*c.fetch)(values, 51), 0) << c.query;
		EXPECT_EQ(traffic.Take(), std::vector<std::string>{c.query});
	}
	// An empty reply counts as zero values and is not reported to the user as a failure.
	EXPECT_TRUE(m_prompt.Requests().empty());
}

TEST_F(SimulatedMeasureTest, BinaryCapableModelsAskForABlock)
{
	// Either flag alone must be enough to choose the binary transfer.
	for (int cap : {CAP_BINARY, CAP_SYSCONF})
	{
		m_source.SetCaps(cap);
		RecordedTraffic traffic;
		double values[16];
		EXPECT_EQ(m_source.FetchCurrentWaveform(values, 16), 0);
		// The format goes back to ASCII after the block, because the scalar and harmonic queries
		// that follow expect text.
		const std::vector<std::string> sent = {"form:data real;bord swap", "Fetch:arr:curr?", "form:data ascii"};
		EXPECT_EQ(traffic.Take(), sent);
		// Harmonics are always ASCII.
		EXPECT_EQ(m_source.FetchVoltageHarmonics(values, 16), 0);
		EXPECT_EQ(traffic.Take(), std::vector<std::string>{"Fetch:arr:volt:harm?"});
	}
}

TEST_F(SimulatedMeasureTest, HarmonicsRunWithALongTimeoutAndRestoreIt)
{
	struct Case
	{
		int before;
		int during;
	};
	// The timeout during the query is the larger of the present one and 32000: 31999 is raised by
	// one, and 40000 is left alone.
	const Case cases[] = {{5000, 32000}, {31999, 32000}, {40000, 40000}};
	double values[51];
	for (const auto& c : cases)
	{
		m_source.IO().SetTimeout(c.before);
		// Built inside the loop, so each case records into an empty map and the sink is released
		// before the next probe takes it.
		TimeoutProbe probe(m_source.IO());
		m_source.FetchCurrentHarmonicPhases(values, 51);
		EXPECT_EQ(probe.TimeoutAt("Fetch:Arr:Curr:Harm:Phas?"), c.during) << c.before;
		EXPECT_EQ(m_source.GetTimeout(), c.before);
	}
	// Waveforms raise the timeout to one millisecond per reply byte only when it is shorter.
	m_source.IO().SetTimeout(5000);
	std::vector<double> waveform(4096);
	TimeoutProbe probe(m_source.IO());
	m_source.FetchVoltageWaveform(waveform.data(), 4096);
	// 4096 points ask for more than 5000 ms and end at 64000, the same value that a capacity of
	// 65536 bytes gives in QueryLong.
	EXPECT_EQ(probe.TimeoutAt("Fetch:arr:volt?"), 64000);
	EXPECT_EQ(m_source.GetTimeout(), 5000);
}

TEST_F(SimulatedMeasureTest, FailuresAreReportedWithTheirTexts)
{
	// With the connection closed every fetch below fails. Unlike the scalar readings, a fetch
	// catches the failure, shows a message and returns 0.
	m_source.Close();
	double values[4];
	EXPECT_EQ(m_source.FetchVoltageWaveform(values, 4), 0);
	EXPECT_EQ(m_source.FetchCurrentWaveform(values, 4), 0);
	EXPECT_EQ(m_source.FetchVoltageHarmonics(values, 4), 0);
	EXPECT_EQ(m_source.FetchNeutralCurrentHarmonicPhases(values, 4), 0);
	// Taken after the fetches, when the last error is still the one they ran into.
	const std::string notOpen = m_source.IO().GetLastError().text;
	ASSERT_FALSE(notOpen.empty());
	const auto& shown = m_prompt.Requests();
	ASSERT_EQ(shown.size(), 4u);
	// The texts are not uniform: the voltage waveform leaves out the transport error, the voltage
	// harmonics add it after a blank, and the other two put it on a new line.
	EXPECT_EQ(shown[0].text, "Error fetching measured voltage waveform.");
	EXPECT_EQ(shown[0].icon, PromptIcon::Warning);
	EXPECT_EQ(shown[0].buttons, PromptButtons::Ok);
	EXPECT_EQ(shown[1].text, "Error fetching measured current waveform.\n " + notOpen);
	EXPECT_EQ(shown[2].text, "Error fetching harmonics from source. " + notOpen);
	EXPECT_EQ(shown[3].text, "Error fetching harmonics from source.\n " + notOpen);
}

namespace {

const char* const kIdentification = "KORVANE,3522B,0,B.00.13\n";

// The instrument end of a serial line: a pseudo-terminal whose other end the program opens as COM1.
// Each command line it knows is answered with its reply.
using SerialScript = std::map<std::string, std::string>;

// Answers from a thread of its own, because the source blocks while it waits for a reply. The test
// must have installed its profile before building a peer, and must open the source afterwards.
class SerialPeer
{
public:
	explicit SerialPeer(SerialScript script) : m_script(std::move(script))
	{
		// O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
		// process.
		m_master = posix_openpt(O_RDWR | O_NOCTTY);
		// The other end cannot be opened until it has been granted and unlocked, so both steps
		// come before its path is published.
		if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
			throw std::runtime_error("no pseudo-terminal");
		m_path = ptsname(m_master);
		// This entry is how the source finds the terminal when it opens port 1.
		CurrentProfile().Write("Serial", "COM1", m_path);
		m_thread = std::thread([this] { Serve(); });
	}

	~SerialPeer()
	{
		// The thread notices the flag after at most one 50 ms poll, and the descriptor stays open
		// until it has ended.
		m_stop = true;
		m_thread.join();
		close(m_master);
	}

private:
	void Serve()
	{
		std::string line;
		while (!m_stop)
		{
			pollfd p = {m_master, POLLIN, 0};
			// A hang-up can be reported without input once the program has closed its end. Such a
			// wake-up is skipped, so read is not called for it.
			if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN))
				continue;
			char c;
			if (read(m_master, &c, 1) != 1)
				continue;
			// Dropping carriage returns lets script keys match whether a line ends in LF or CR LF.
			if (c == '\r')
				continue;
			if (c != '\n')
			{
				line += c;
				continue;
			}
			// A line that is not in the script is cleared without an answer. That covers
			// "SYST:REM", which is sent when a serial connection opens.
			const auto reply = m_script.find(line);
			// A failed or partial write ends the thread. The destructor can still join it.
			if (reply != m_script.end() && write(m_master, reply->second.data(), reply->second.size()) != ssize_t(reply->second.size()))
				return;
			line.clear();
		}
	}

	SerialScript m_script;
	int m_master = -1;
	std::string m_path;
	std::atomic<bool> m_stop = false;
	// Declared last, so the script and the flag that the thread uses are initialised before it can
	// start.
	std::thread m_thread;
};

class SerialMeasureTest : public testing::Test
{
protected:
	// Installed in the constructor so that a SerialPeer made in a test body writes its port into
	// this profile.
	SerialMeasureTest() { InstallProfile(&m_profile); }
	~SerialMeasureTest() override
	{
		// The source is closed while its profile is still installed.
		m_source.Close();
		InstallProfile(nullptr);
	}

	// Called by each test and not from SetUp, because the peer has to publish its COM1 path first.
	void Open()
	{
		// A short timeout: the end of a short reply is found by waiting for the next item.
		ASSERT_EQ(m_source.Open(IOT_SERIAL, "", 5, 500, 0, 9600, 0, 1), 0);
	}

	MemoryProfile m_profile;
	ScriptedPrompt m_prompt;
	CACPowerSource m_source;
};

// Counts up from 1 so that each value tells its position: Items(3) is "1,2,3" with a line end.
std::string Items(int count)
{
	std::string text;
	for (int i = 1; i <= count; ++i)
		text += std::to_string(i) + (i < count ? "," : "\n");
	return text;
}

} // namespace

TEST_F(SerialMeasureTest, HarmonicsStopAfterFiftyOneItems)
{
	SerialPeer peer(SerialScript{{"Fetch:arr:volt:harm?", Items(60)}, {"*IDN?", kIdentification}});
	Open();
	// The -1 filling marks places the fetch must not touch.
	std::vector<double> values(60, -1);
	// The caller has room for 60 and the peer sends 60, so the stop at 51 comes from the fetch
	// itself.
	EXPECT_EQ(m_source.FetchVoltageHarmonics(values.data(), 60), 51);
	// The item at index 50 is the 51st, and index 51 still holds the filling.
	EXPECT_EQ(values[50], 51);
	EXPECT_EQ(values[51], -1);
	// The items beyond were read and dropped, not left for the next query.
	EXPECT_EQ(m_source.IdentifyModel(), "3522B");
	EXPECT_EQ(m_prompt.WaitWindows(), std::vector<std::string>{"This operation may take several minutes to complete"});
	EXPECT_FALSE(m_prompt.WaitWindowOpen());
	EXPECT_TRUE(m_prompt.Requests().empty());
}

TEST_F(SerialMeasureTest, AShortReplyFillsOnlyWhatItHolds)
{
	SerialPeer peer(SerialScript{{"Fetch:arr:volt?", "1.5,-2.5,+3e1\n"}});
	Open();
	std::vector<double> values(4096, -1);
	// The return value is the number of values stored, so a caller must not read beyond it even
	// though it asked for 4096.
	EXPECT_EQ(m_source.FetchVoltageWaveform(values.data(), 4096), 3);
	EXPECT_EQ(values[0], 1.5);
	EXPECT_EQ(values[1], -2.5);
	EXPECT_EQ(values[2], 30);
	EXPECT_EQ(values[3], -1);
	EXPECT_FALSE(m_prompt.WaitWindowOpen());
	EXPECT_TRUE(m_prompt.Requests().empty());
}

TEST_F(SerialMeasureTest, AnItemCutOffRaisesAndClosesTheWaitWindow)
{
	// The second item has neither a separator nor a line end, so the read runs into the 500 ms
	// timeout.
	SerialPeer peer(SerialScript{{"Fetch:arr:curr?", "1.0,2."}});
	Open();
	std::vector<double> values(4096);
	// The first item arrived whole, but a broken transfer still returns 0, not 1.
	EXPECT_EQ(m_source.FetchCurrentWaveform(values.data(), 4096), 0);
	EXPECT_EQ(m_prompt.Texts(),
		std::vector<std::string>{"Error fetching measured current waveform.\n Error fetching last comm error code ;-)"});
	EXPECT_FALSE(m_prompt.WaitWindowOpen());
}

namespace {

// Builds a definite-length block: "#", the number of length digits, the length in bytes, then the
// data. Two values are 8 bytes and start with "#18", while 4096 values are 16384 bytes and start
// with "#516384".
std::string SingleBlock(const std::vector<float>& values)
{
	std::string data;
	for (float v : values)
	{
		const uint32_t bits = std::bit_cast<uint32_t>(v);
		// Shifting puts the lowest byte first whatever the host's own order is. This is the order
		// the source asks for with "bord swap".
		for (int b = 0; b < 4; ++b)
			data.push_back(char(bits >> (8 * b)));
	}
	const std::string length = std::to_string(data.size());
	return "#" + std::to_string(length.size()) + length + data;
}


class LibraryMeasureTest : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(m_source.Open(IOT_QXIB, "qxib7", 5, 5000), 0);
		// Whatever opening wrote or set is dropped, so tests can compare the complete lists.
		m_orna.State().writes.clear();
		m_orna.State().timeouts.clear();
	}

	// Serves as a check for leftovers. If a fetch left part of its reply unread, that part would
	// come back here in place of the identity. The blank at the end of the expected text is the
	// converted line end.
	std::string Identification()
	{
		m_orna.State().replies.push_back(kIdentification);
		return m_source.QueryText("*IDN?");
	}

	FakeOrna m_orna;
	ScriptedPrompt m_prompt;
	TestSource m_source;
};

} // namespace

TEST_F(LibraryMeasureTest, BinaryBlocksAreReadToTheirEnd)
{
	std::vector<float> full(4096);
	// A sine of amplitude 169.7, about 120 V RMS, that runs through roughly six periods in 4096
	// points. Neighbouring values differ, so a shift by a few bytes would show.
	for (size_t i = 0; i < full.size(); ++i)
		full[i] = float(169.7 * std::sin(double(i) * 0.0094));
	struct Case
	{
		const char* name;
		std::vector<float> sent;
		std::string lineEnd;
	};
	// The headers are "#516384", "#18" and "#14", so the reader has to take the header's width
	// from its second character. The last row needs two bytes of line end drained.
	const Case cases[] = {
		{"4096 values", full, "\n"},
		{"a short block with a shorter header", {1.5f, -2.25f}, "\n"},
		{"CR LF", {3.0f}, "\r\n"},
	};
	m_source.SetCaps(CAP_BINARY);
	for (const auto& c : cases)
	{
		m_orna.State().replies.push_back(SingleBlock(c.sent) + c.lineEnd);
		std::vector<double> values(4096, -1);
		ASSERT_EQ(m_source.FetchVoltageWaveform(values.data(), 4096), int(c.sent.size())) << c.name;
		// Exact comparison is right here, since every float converts to double without loss.
		for (size_t i = 0; i < c.sent.size(); ++i)
			ASSERT_EQ(values[i], double(c.sent[i])) << c.name << " [" << i << "]";
		// The full block leaves no element behind it to check.
		if (c.sent.size() < values.size())
		{
			EXPECT_EQ(values[c.sent.size()], -1) << c.name;
		}
		EXPECT_EQ(Identification(), "KORVANE,3522B,0,B.00.13 ") << c.name;
	}
	// The fourth entry comes from the Identification call in the loop. The first three show that
	// the ASCII format is back before the next query goes out.
	const std::vector<std::string> perFetch = {"form:data real;bord swap", "Fetch:arr:volt?", "form:data ascii", "*IDN?"};
	std::vector<std::string> expected;
	for (size_t i = 0; i < std::size(cases); ++i)
		expected.insert(expected.end(), perFetch.begin(), perFetch.end());
	EXPECT_EQ(m_orna.State().writes, expected);
	EXPECT_TRUE(m_prompt.Requests().empty());
}

TEST_F(LibraryMeasureTest, ABlockLongerThanAskedForIsDrained)
{
	m_source.SetCaps(CAP_SYSCONF);
	// Eight values are 32 bytes. Three of them take 12, so 20 bytes and the line end have to be
	// read and thrown away.
	m_orna.State().replies.push_back(SingleBlock({1, 2, 3, 4, 5, 6, 7, 8}) + "\n");
	double values[3];
	EXPECT_EQ(m_source.FetchCurrentWaveform(values, 3), 3);
	EXPECT_EQ(values[2], 3);
	EXPECT_EQ(Identification(), "KORVANE,3522B,0,B.00.13 ");
}

TEST_F(LibraryMeasureTest, AFailedBlockReadShowsTheWarningAndRestoresAsciiFormat)
{
	m_source.SetCaps(CAP_BINARY);
	// Makes reads fail while writes still pass, so the fetch gets as far as asking for the block.
	m_orna.State().failReadWith = 15;
	double values[16];
	EXPECT_EQ(m_source.FetchVoltageWaveform(values, 16), 0);
	EXPECT_EQ(m_source.FetchCurrentWaveform(values, 16), 0);
	EXPECT_EQ(m_prompt.Texts(), (std::vector<std::string>{"Error fetching measured voltage waveform.",
		"Error fetching measured current waveform.\n Timeout occurred"}));
	// The format must be restored on the failure path too, or later text queries would be answered
	// in binary.
	EXPECT_EQ(m_orna.State().writes.back(), "form:data ascii");

	// A reply that is no block at all is an error too, once it has been read to its end.
	m_orna.State().failReadWith = 0;
	m_prompt.Clear();
	m_orna.State().replies.push_back("1.0,2.0\n");
	EXPECT_EQ(m_source.FetchCurrentWaveform(values, 16), 0);
	ASSERT_EQ(m_prompt.Texts().size(), 1u);
	// Only the beginning is compared: rfind at position 0 finds the text there or nowhere.
	EXPECT_EQ(m_prompt.Texts()[0].rfind("Error fetching measured current waveform.\n ", 0), 0u);
	EXPECT_EQ(Identification(), "KORVANE,3522B,0,B.00.13 ");
}

// No capabilities are set, so the waveform takes the ASCII path.
TEST_F(LibraryMeasureTest, AsciiRepliesFillOnlyTheValuesTheyHold)
{
	m_orna.State().replies.push_back("1.5,2.5,-3.5E+00\n");
	std::vector<double> values(4096, -1);
	EXPECT_EQ(m_source.FetchCurrentWaveform(values.data(), 4096), 3);
	EXPECT_EQ(values[2], -3.5);
	EXPECT_EQ(values[3], -1);

	// A reply longer than its buffer is read to its end.
	std::string harmonics = "120.1";
	for (int i = 1; i < 51; ++i)
		harmonics += ",0.12345";
	// The reply is 406 bytes long: 5 for the first number, 50 times 8 for the rest and the line
	// end. The caller asks for two values, so most of it must be read only to be dropped.
	m_orna.State().replies.push_back(harmonics + "\n");
	EXPECT_EQ(m_source.FetchVoltageHarmonics(values.data(), 2), 2);
	EXPECT_EQ(values[0], 120.1);
	EXPECT_EQ(Identification(), "KORVANE,3522B,0,B.00.13 ");
	// The library session got the long harmonic timeout, and 5 s back afterwards.
	const std::vector<int>& timeouts = m_orna.State().timeouts;
	EXPECT_NE(std::find(timeouts.begin(), timeouts.end(), 32000), timeouts.end());
	// The last entry counts, because the identity query ran after the fetch and must already have
	// had the normal timeout.
	EXPECT_EQ(timeouts.back(), 5000);
}

namespace {

// Time moves on 600 ms at every look at the clock; the log shows when the wait window came and went.
class SteppingClock : public Clock
{
public:
	explicit SteppingClock(std::vector<std::string>& log) : m_log(log) { InstallClock(this); }
	~SteppingClock() override { InstallClock(nullptr); }

	uint32_t TickCount() override
	{
		m_log.push_back("tick");
		// The step is added before returning, so successive looks give 600, 1200, 1800 and so on.
		return m_now += 600;
	}
	void Sleep(uint32_t milliseconds) override { m_now += milliseconds; }

private:
	std::vector<std::string>& m_log;
	uint32_t m_now = 0;
};

// Writes into the same log as the clock, so the order of window events and clock looks can be
// compared in one list. Each event is logged before it is passed on.
class LoggingPrompt : public ScriptedPrompt
{
public:
	explicit LoggingPrompt(std::vector<std::string>& log) : m_log(log) {}

	void ShowWaitWindow(const std::string& text) override
	{
		m_log.push_back("show");
		ScriptedPrompt::ShowWaitWindow(text);
	}
	void CloseWaitWindow() override
	{
		m_log.push_back("close");
		ScriptedPrompt::CloseWaitWindow();
	}

private:
	std::vector<std::string>& m_log;
};

} // namespace

TEST_F(SerialMeasureTest, TheWaitWindowClosesItselfWhenItsLifetimeRunsOut)
{
	struct Case
	{
		int itemWidth;
		std::vector<std::string> events;
	};
	// One second of lifetime per 9600 bytes of item width; none below that.
	const Case cases[] = {
		{17, {"tick", "show", "close"}},
		{9600, {"tick", "show", "tick", "tick", "close", "tick"}},
	};
	// The script answers the same line as often as it comes, so one peer and one open connection
	// serve both cases.
	SerialPeer peer(SerialScript{{"Fetch:arr:volt?", "1,2,3\n"}});
	Open();
	for (const auto& c : cases)
	{
		// The log is declared before the prompt and the clock because both hold a reference to it.
		// All three are new for each case, so time starts at zero again.
		std::vector<std::string> events;
		LoggingPrompt prompt(events);
		SteppingClock clock(events);
		std::string text;
		// Called directly because a fetch gives no way to choose the item width.
		m_source.QueryItems("Fetch:arr:volt?", text, ",\n", 3, c.itemWidth);
		// Closing the window early must not cut the transfer short: the complete reply arrives in
		// both cases, separators and line end included.
		EXPECT_EQ(text, "1,2,3\n");
		EXPECT_EQ(events, c.events) << c.itemWidth;
	}
}
