// The program itself, started with --automation (or by the bus) on a private session bus, driving
// acsim through orna32, and called by clients nobody here wrote: gdbus and python3-dbus.
#include "BusCalls.h"
#include "ChildProcess.h"
#include "InstrumentChecks.h"
#include "OrnaConfig.h"
#include "PrivateBus.h"
#include "SocatPeer.h"
#include "TempDir.h"
#include "TestApplication.h"

#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// One line a client script printed: the member's name, then its results as gdbus or Python write
// them ("(true, 120.0, 1.2)", "True 120.0 1.2", "(true, [0.5, 1.0])").
struct ClientLine
{
	std::string member;
	// Starts with the space that followed the member's name, so the tests compare with " written",
	// not "written".
	std::string text;
	std::vector<bool> flags;
	std::vector<double> numbers;
};

// Cuts the line at spaces, commas and brackets and sorts the pieces by what they look like.
// "MeasureVoltCurr (true, 120.0, 1.2)" gives that member, flags {true} and numbers {120.0, 1.2}. A
// word that is neither a truth value nor a number stays in the text only.
ClientLine ParseClientLine(const std::string& line)
{
	ClientLine parsed;
	std::istringstream words(line);
	words >> parsed.member;
	std::getline(words, parsed.text);
	std::string token;
	// The added space is a last separator; without it a line ending in a bare number, such as
	// "True 120.0 1.2", would lose the 1.2.
	for (char ch : parsed.text + " ")
	{
		if (std::string_view(" ,()[]").find(ch) == std::string_view::npos)
		{
			token += ch;
			continue;
		}
		if (token == "true" || token == "True" || token == "false" || token == "False")
			parsed.flags.push_back(token[0] == 't' || token[0] == 'T');
		else if (!token.empty())
		{
			double value = 0;
			const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
			// The whole token must be used up, so a number with letters behind it is not taken for
			// a value.
			if (error == std::errc() && end == token.data() + token.size())
				parsed.numbers.push_back(value);
		}
		token.clear();
	}
	return parsed;
}

class AutomationProgram : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		s_acsim = new AcsimProcess;
		// Every reply late: a measurement takes long enough for further calls to arrive meanwhile.
		s_slowAcsim = new AcsimProcess({"--reply-delay", "60"});
		// Hangs up in the middle of the identification: the view's re-read fails with an error box.
		s_droppingAcsim = new AcsimProcess({"--drop-after", "10"});
		// A capacitor-input rectifier: harmonic currents above the Class A limits.
		s_rectifierAcsim = new AcsimProcess({"--load", "rect:4"});
		s_configDir = new TempDir;
		// qxib7 is the plain emulator, qxib8 a port with no emulator behind it, qxib9 the slow
		// one, qxib10 the one that hangs up and qxib11 the rectifier load. The tests pick the
		// behaviour they need by opening one of these names.
		OrnaConfig()
			.Interface(0, "tcpip", "7", "qxib7", {"127.0.0.1", std::to_string(s_acsim->Port()), "5"})
			.Interface(1, "tcpip", "8", "qxib8", {"127.0.0.1", std::to_string(FreeLoopbackPort()), "5"})
			.Interface(2, "tcpip", "9", "qxib9", {"127.0.0.1", std::to_string(s_slowAcsim->Port()), "5"})
			.Interface(3, "tcpip", "10", "qxib10", {"127.0.0.1", std::to_string(s_droppingAcsim->Port()), "5"})
			.Interface(4, "tcpip", "11", "qxib11", {"127.0.0.1", std::to_string(s_rectifierAcsim->Port()), "5"})
			.Install(*s_configDir);
		// After ORNA_CONFIG is set: the programs the bus starts inherit its environment.
		s_bus = new PrivateBus(ACS_DBUS_SERVICES);
	}

	static void TearDownTestSuite()
	{
		// Qt keeps the connection under its name from test to test; it is dropped here, before the
		// bus it belongs to goes away.
		QDBusConnection::disconnectFromBus(QStringLiteral("client"));
		delete s_bus;
		delete s_slowAcsim;
		delete s_droppingAcsim;
		delete s_rectifierAcsim;
		delete s_acsim;
		delete s_configDir;
	}

	void SetUp() override
	{
		App();
		program = std::make_unique<ChildProcess>(BuiltProgram("acsdesk"), std::vector<std::string>{"--automation"});
		// Calls must wait for the name: one sent while nobody owns it would make the bus start a
		// second instance through the activation file.
		ASSERT_TRUE(WaitForName(true)) << "the program did not take the name";
	}

	void TearDown() override
	{
		program.reset();
		// The next SetUp would otherwise see the old owner and take its name for that of the
		// program it has just started.
		EXPECT_TRUE(WaitForName(false));
	}

	bool NameOwned()
	{
		// This question goes to the bus itself and not to the program, so asking does not start
		// one.
		return client.interface()->isServiceRegistered(ServiceName).value();
	}

	// Polls up to 400 times with 50 ms between, so it gives up after about 20 seconds; it returns
	// at once when the name is already in the wanted state.
	bool WaitForName(bool owned)
	{
		for (int i = 0; i < 400; i++)
		{
			if (NameOwned() == owned)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return false;
	}

	QDBusMessage CallDocument(const QString& method, const QList<QVariant>& arguments = {})
	{
		return Await(Send(client, DocumentPath, DocumentInterface, method, arguments));
	}

	QDBusMessage Open(const char* interfaceName, int address = 5, int timeoutMs = 5000)
	{
		// The numbers travel as 16-bit integers, so a timeout has to stay below 32768 ms.
		return CallDocument(QStringLiteral("Open"),
			{Short(0), QString::fromLatin1(interfaceName), Short(address), Short(timeoutMs)});
	}

	// Runs a client script to its "done" line; its lines by member (the last of each name).
	static std::map<std::string, ClientLine> RunClient(const std::string& interpreter, const std::string& script,
		const std::vector<std::string>& arguments = {"qxib7", "5", "qxib8"})
	{
		std::vector<std::string> words = {std::string(ACS_AUTOMATION_CLIENTS) + "/" + script};
		words.insert(words.end(), arguments.begin(), arguments.end());
		ChildProcess process(interpreter, words);
		std::map<std::string, ClientLine> lines;
		for (;;)
		{
			const std::string line = process.ReadLine(60000);
			if (line == "done")
				return lines;
			ClientLine parsed = ParseClientLine(line);
			// A later line of the same member replaces the earlier one: after two Opens, the map
			// holds the result of the second.
			lines[parsed.member] = parsed;
		}
	}

	// What every client must have seen against acsim: its own measurement of 120 V into 100 ohms.
	void ExpectMeasuredOutput(const std::map<std::string, ClientLine>& lines)
	{
		// These values are asked from the emulator directly, so they show what reached the
		// instrument and not what the program believes it has set.
		EXPECT_EQ(Number(s_acsim->Query("VOLT?")), 120.0);
		EXPECT_EQ(Number(s_acsim->Query("CURR?")), 5.0);
		EXPECT_EQ(Number(s_acsim->Query("OUTP?")), 1.0);
		// at() throws when the client never printed the member, which GoogleTest reports as a
		// failure of the test.
		const ClientLine& measured = lines.at("MeasureVoltCurr");
		EXPECT_EQ(measured.flags, std::vector<bool>{true}) << measured.text;
		ASSERT_EQ(measured.numbers.size(), 2u) << measured.text;
		// 120 V into 100 ohms is 1.2 A. The voltage may be off by 0.1 % (0.12 V), the current by 1
		// % (0.012 A).
		EXPECT_NEAR(measured.numbers[0], 120.0, 0.12);
		EXPECT_NEAR(measured.numbers[1], 1.2, 0.012);
		ASSERT_EQ(lines.at("MeasureVoltage").numbers.size(), 1u);
		EXPECT_NEAR(lines.at("MeasureVoltage").numbers[0], 120.0, 0.12);
		const ClientLine& array = lines.at("MeasureVoltageArray");
		EXPECT_EQ(array.flags, std::vector<bool>{true});
		ASSERT_EQ(array.numbers.size(), 1000u);
		// The sample interval and the frequency come from the emulator, so the sine is fitted to
		// the 1000 points on their real time scale; the result may be off by 1 %, 1.2 V.
		const double interval = Number(s_acsim->Query("SENS:SWE:TINT?"));
		EXPECT_NEAR(FittedSineRms(array.numbers, interval, Number(s_acsim->Query("FREQ?"))), 120.0, 1.2);
	}

	static AcsimProcess* s_acsim;
	static AcsimProcess* s_slowAcsim;
	static AcsimProcess* s_droppingAcsim;
	static AcsimProcess* s_rectifierAcsim;
	static TempDir* s_configDir;
	static PrivateBus* s_bus;

	// Initialised when the fixture is constructed, before SetUp, so the suite's bus must already
	// exist.
	QDBusConnection client =
		QDBusConnection::connectToBus(QString::fromStdString(s_bus->Address()), QStringLiteral("client"));
	std::unique_ptr<ChildProcess> program;
};

AcsimProcess* AutomationProgram::s_acsim = nullptr;
AcsimProcess* AutomationProgram::s_slowAcsim = nullptr;
AcsimProcess* AutomationProgram::s_droppingAcsim = nullptr;
AcsimProcess* AutomationProgram::s_rectifierAcsim = nullptr;
TempDir* AutomationProgram::s_configDir = nullptr;
PrivateBus* AutomationProgram::s_bus = nullptr;

TEST_F(AutomationProgram, OpensSetsAndMeasuresTheEmulator)
{
	// The emulator outlives the single test: without this, 120 V left by an earlier one could pass
	// for the result of this one.
	s_acsim->Send("OUTP 0;:VOLT 0");
	const QDBusMessage opened = Open("qxib7");
	ASSERT_EQ(opened.arguments(), QList<QVariant>{true}) << opened.errorMessage().toStdString();
	EXPECT_EQ(CallDocument(QStringLiteral("SetOutput"), {120.0, 5.0, Short(1)}).arguments(), QList<QVariant>{true});

	std::map<std::string, ClientLine> lines;
	const QDBusMessage measured = CallDocument(QStringLiteral("MeasureVoltCurr"));
	// The replies are put into the form of client lines so that the same checks serve here and for
	// the scripts. value() gives an invalid QVariant for a missing argument, so an error reply
	// turns into false and 0 and fails the checks.
	lines["MeasureVoltCurr"] = {"", "", {measured.arguments().value(0).toBool()},
		{measured.arguments().value(1).toDouble(), measured.arguments().value(2).toDouble()}};
	const QDBusMessage voltage = Await(Send(client, ViewPath, ViewInterface, QStringLiteral("MeasureVoltage")));
	lines["MeasureVoltage"] = {"", "", {}, {voltage.arguments().value(0).toDouble()}};
	const QDBusMessage array =
		Await(Send(client, ViewPath, ViewInterface, QStringLiteral("MeasureVoltageArray"), {Short(1000), Short(0)}));
	ASSERT_EQ(array.arguments().size(), 2) << array.errorMessage().toStdString();
	// An array arrives as a still packed QDBusArgument, which qdbus_cast unpacks into doubles.
	const QList<double> values = qdbus_cast<QList<double>>(array.arguments()[1]);
	lines["MeasureVoltageArray"] = {"", "", {array.arguments()[0].toBool()}, {values.begin(), values.end()}};
	ExpectMeasuredOutput(lines);

	// Comes after the measurements, because even a failing Open takes the document away from the
	// working emulator.
	EXPECT_EQ(Open("qxib8", 5, 1000).arguments(), QList<QVariant>{false});
	// 256 bytes of it are used; no interface has that name.
	EXPECT_EQ(Open(std::string(300, 'q').c_str(), 5, 1000).arguments(), QList<QVariant>{false});
}

TEST_F(AutomationProgram, AShellScriptDrivesItWithGdbus)
{
	s_acsim->Send("OUTP 0;:VOLT 0");
	const auto lines = RunClient("/bin/sh", "gdbus-client.sh");
	EXPECT_EQ(lines.at("Open").flags, std::vector<bool>{false}) << "the last Open, where nothing answers";
	EXPECT_EQ(lines.at("SetOutput").flags, std::vector<bool>{true});
	ExpectMeasuredOutput(lines);
}

TEST_F(AutomationProgram, APythonScriptDrivesItWithDbusPython)
{
	s_acsim->Send("OUTP 0;:VOLT 0");
	const auto lines = RunClient("/usr/bin/python3", "python-client.py");
	EXPECT_EQ(lines.at("Open").flags, std::vector<bool>{false});
	EXPECT_EQ(lines.at("SetOutput").flags, std::vector<bool>{true});
	EXPECT_EQ(lines.at("ResourceID").text, " bench 3");
	EXPECT_EQ(lines.at("Error").text, " org.freedesktop.DBus.Error.InvalidArgs");
	ExpectMeasuredOutput(lines);
}

TEST_F(AutomationProgram, HarmonicCheckFailsARectifierAndTheReportIsWritten)
{
	// Must live until the report has been read back, since the file lies in this directory.
	const TempDir out;
	const std::string report = out.File("report.pdf");
	const auto lines = RunClient("/usr/bin/python3", "harmonic-client.py", {"qxib11", "5", report});
	EXPECT_EQ(lines.at("Described").flags, std::vector<bool>{true});
	EXPECT_EQ(lines.at("Open").flags, std::vector<bool>{true});
	const ClientLine& check = lines.at("HarmonicCheck");
	EXPECT_EQ(check.flags, std::vector<bool>{false}) << check.text;
	ASSERT_EQ(check.numbers.size(), 2u) << check.text;
	// An odd harmonic above its limit.
	EXPECT_GE(check.numbers[0], 3);
	// The remainder 1 accepts 3, 5, 7 and so on, and refuses an even harmonic such as 4.
	EXPECT_EQ(std::fmod(check.numbers[0], 2.0), 1.0);
	EXPECT_GT(check.numbers[1], 1.0);
	EXPECT_EQ(lines.at("UnknownClass").text, " org.freedesktop.DBus.Error.InvalidArgs");
	EXPECT_EQ(lines.at("ExportReport").text, " written");
	EXPECT_EQ(lines.at("RelativeReport").text, " org.freedesktop.DBus.Error.InvalidArgs");
	EXPECT_EQ(lines.at("UnwritableReport").text, " Srcdesk.Error.File");
	std::ifstream pdf(report, std::ios::binary);
	// Five zero bytes, which stay as they are if the file cannot be opened, so a missing report
	// fails the comparison below.
	std::string head(5, '\0');
	pdf.read(head.data(), 5);
	EXPECT_EQ(head, "%PDF-");
}

TEST_F(AutomationProgram, CallsArrivingWhileAMeasurementRunsAreAnsweredInOrder)
{
	ASSERT_EQ(Open("qxib9", 5, 10000).arguments(), QList<QVariant>{true});
	ASSERT_EQ(CallDocument(QStringLiteral("SetOutput"), {120.0, 5.0, Short(1)}).arguments(), QList<QVariant>{true});

	// All four calls are sent before the first answer is awaited; a braced list is evaluated from
	// left to right, so they leave in the order written.
	const QList<QDBusPendingCall> calls{
		Send(client, DocumentPath, DocumentInterface, QStringLiteral("MeasureVoltCurr")),
		Send(client, DocumentPath, DocumentInterface, QStringLiteral("SetOutput"), {50.0, 5.0, Short(1)}),
		Send(client, ViewPath, ViewInterface, QStringLiteral("MeasureVoltage")),
		Send(client, DocumentPath, DocumentInterface, QStringLiteral("MeasureVoltCurr")),
	};
	const std::vector<int> answered = AnswerOrder(calls);

	EXPECT_EQ(answered, (std::vector<int>{0, 1, 2, 3}));
	// The first measurement still sees 120 V although the change to 50 V was already waiting
	// behind it; the two after the change see 50 V. A call run too early would show up in these
	// values.
	EXPECT_NEAR(calls[0].reply().arguments().value(1).toDouble(), 120.0, 0.12);
	EXPECT_EQ(calls[1].reply().arguments(), QList<QVariant>{true});
	EXPECT_NEAR(calls[2].reply().arguments().value(0).toDouble(), 50.0, 0.05);
	EXPECT_NEAR(calls[3].reply().arguments().value(1).toDouble(), 50.0, 0.05);
}

// Nobody can answer a box of the hidden instance: it must not wait for one.
TEST_F(AutomationProgram, AnErrorBoxOfTheViewDoesNotStopTheCalls)
{
	const QDBusMessage opened = Open("qxib10");
	ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
	// Opening counts as successful even though the view's re-read fails afterwards; the lost
	// connection shows only in the measurement that follows.
	EXPECT_EQ(opened.arguments(), QList<QVariant>{true});
	const QDBusMessage measured = CallDocument(QStringLiteral("MeasureVoltCurr"));
	EXPECT_EQ(measured.arguments().value(0), QVariant(false));
	// A fresh Open on the healthy emulator shows that the program still takes calls after the
	// failure.
	EXPECT_EQ(Open("qxib7").arguments(), QList<QVariant>{true});
}

TEST_F(AutomationProgram, TheBusStartsTheProgramForAClient)
{
	// The instance SetUp started has to be gone first, or it would answer the call and nothing
	// would be activated.
	program.reset();
	ASSERT_TRUE(WaitForName(false));

	// Nobody owns the name: the call itself starts the program through the activation file.
	const QDBusMessage measured = CallDocument(QStringLiteral("MeasureVoltCurr"));
	// The bus started it, so the test ends it, whatever came back.
	const uint pid = client.interface()->servicePid(ServiceName).value();
	// Without an owner the pid is 0, and kill() with 0 would signal the test's own process group.
	if (pid > 0)
		kill(static_cast<pid_t>(pid), SIGTERM);
	EXPECT_TRUE(WaitForName(false));

	// Checked only after the program has been ended: a failed ASSERT leaves the test at once and
	// would let the started instance keep the name into the next test.
	ASSERT_EQ(measured.type(), QDBusMessage::ReplyMessage) << measured.errorMessage().toStdString();
	// A new document: the simulated source.
	EXPECT_EQ(measured.arguments().value(0), QVariant(true));
}

} // namespace
