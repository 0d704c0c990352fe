// The automation server in this process, on a private bus, with the document's source on the emulator
// (through orna32 and its tcpip driver) or the simulator; the client is a second bus connection.
#include "AcsimSuite.h"
#include "BusCalls.h"
#include "InstrumentChecks.h"
#include "PrivateBus.h"
#include "ScriptedServices.h"
#include "SocatPeer.h"
#include "TestApplication.h"
#include "app/AcsdeskApp.h"
#include "automation/AutomationServer.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "instrument/CACPowerSourceSimulator.h"

#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Server, view and client live in one process but talk over two separate bus connections, so each
// call really passes through the bus. The server can answer only while this process handles
// events. Each test gets a new application, document and server; the emulator and the bus are
// shared by the suite.
class AutomationServerTest : public AcsimSuite
{
protected:
	static void SetUpTestSuite()
	{
		s_acsim = &StartAcsim(7, {"--model", "3522B", "--options", "20"});
		// Has to be added before the configuration is installed; no emulator stands behind this
		// port, so opening qxib8 fails.
		AddInterface(8, FreeLoopbackPort());
		InstallConfiguration();
		s_bus = new PrivateBus;
	}

	static void TearDownTestSuite()
	{
		delete s_bus;
		// Declaring TearDownTestSuite here hides the base class's function, so it has to be called
		// by name. The bus is the only object this class deletes itself.
		AcsimSuite::TearDownTestSuite();
	}

	void SetUp() override
	{
		App();
		// A new document with the simulator, which the hidden view opens.
		app.InitInstance({QStringLiteral("acsdesk"), QStringLiteral("--automation")});
		// Added only after InitInstance, so the recorded hints come from the test's own calls and
		// not from the start of the application.
		m_listener = document.AddUpdateListener([this](int hint) { hints.push_back(hint); });
		server = std::make_unique<CAutomationServer>(document, *app.View(),
			QDBusConnection::connectToBus(QString::fromStdString(s_bus->Address()), QStringLiteral("server")));
		ASSERT_TRUE(server->Register()) << server->ErrorText().toStdString();
	}

	void TearDown() override
	{
		// The server goes first, while the document, the view and the connection it was given
		// still exist.
		server.reset();
		// The callback writes to hints, which is destroyed before the application and its
		// document, so it must not stay registered.
		document.RemoveUpdateListener(m_listener);
		// Qt keeps connections by name; dropping both lets the next test open new ones instead of
		// getting these back.
		QDBusConnection::disconnectFromBus(QStringLiteral("server"));
		QDBusConnection::disconnectFromBus(QStringLiteral("client"));
	}

	QDBusMessage CallDocument(const QString& method, const QList<QVariant>& arguments = {})
	{
		return Await(Send(client, DocumentPath, DocumentInterface, method, arguments));
	}

	QDBusMessage CallView(const QString& method, const QList<QVariant>& arguments = {})
	{
		return Await(Send(client, ViewPath, ViewInterface, method, arguments));
	}

	QDBusMessage Open(const QString& interfaceName, int address, int timeoutMs = 5000)
	{
		// The arguments are sent as 16-bit integers, matching the "n" types the interface
		// describes; the timeout has to fit as well.
		return CallDocument(QStringLiteral("Open"), {Short(acs::IOT_QXIB), interfaceName, Short(address), Short(timeoutMs)});
	}

	inline static AcsimProcess* s_acsim = nullptr;
	static PrivateBus* s_bus;

	// The order of the members matters: the scripted prompt is in place before the application is
	// constructed and outlasts it, and the document reference can be bound only once the
	// application exists.
	ScriptedPrompt prompt;
	CAcsdeskApp app;
	acs::CAcsdeskDoc& document = app.Document();
	std::vector<int> hints;
	std::unique_ptr<CAutomationServer> server;
	QDBusConnection client =
		QDBusConnection::connectToBus(QString::fromStdString(s_bus->Address()), QStringLiteral("client"));

private:
	int m_listener = 0;
};

PrivateBus* AutomationServerTest::s_bus = nullptr;

TEST_F(AutomationServerTest, OpensTheEmulatorSetsTheOutputAndMeasuresIt)
{
	const QDBusMessage opened = Open(QStringLiteral("qxib7"), 5);
	ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
	EXPECT_EQ(opened.arguments(), QList<QVariant>{true});
	// Exactly one hint: a successful Open tells the listeners once that the source has changed.
	EXPECT_EQ(hints, std::vector<int>{acs::HINT_RECONNECT});
	// The view has re-read the instrument.
	EXPECT_TRUE(app.View()->ModelText().contains(QStringLiteral("3522B"))) << app.View()->ModelText().toStdString();
	// A live source in place of the simulator, and a document that says so.
	EXPECT_EQ(dynamic_cast<acs::CACPowerSourceSimulator*>(document.GetSource()), nullptr);
	EXPECT_FALSE(document.IsSimulated());
	EXPECT_EQ(document.GetSource()->GetInterfaceName(), "qxib7");

	// Above the user limit (300 V by default is fine, so lower it): the automation ignores user limits.
	document.Settings().userVoltageMax = 100;
	const QDBusMessage set = CallDocument(QStringLiteral("SetOutput"), {120.0, 5.0, Short(1)});
	ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
	EXPECT_EQ(set.arguments(), QList<QVariant>{true});
	// 120 V has reached the instrument although the user limit was just lowered to 100.
	EXPECT_EQ(Number(s_acsim->Query("VOLT?")), 120.0);
	EXPECT_EQ(Number(s_acsim->Query("CURR?")), 5.0);
	EXPECT_EQ(Number(s_acsim->Query("OUTP?")), 1.0);

	const QDBusMessage measured = CallDocument(QStringLiteral("MeasureVoltCurr"));
	ASSERT_EQ(measured.arguments().size(), 3);
	EXPECT_TRUE(measured.arguments()[0].toBool());
	EXPECT_NEAR(measured.arguments()[1].toDouble(), 120.0, 0.12);
	// The emulator's default load is 100 ohms.
	EXPECT_NEAR(measured.arguments()[2].toDouble(), 1.2, 0.012);

	// Beyond the instrument's own limit: that check still applies, and its refusal is not a failure.
	EXPECT_EQ(CallDocument(QStringLiteral("SetOutput"), {400.0, 5.0, Short(1)}).arguments(), QList<QVariant>{true});
	// The 400 V were not taken and the earlier 120 V still stands, so a true answer from SetOutput
	// does not prove that the value was set.
	EXPECT_EQ(Number(s_acsim->Query("VOLT?")), 120.0);

	const QDBusMessage off = CallDocument(QStringLiteral("SetOutput"), {0.0, 5.0, Short(0)});
	EXPECT_EQ(off.arguments(), QList<QVariant>{true});
	EXPECT_EQ(Number(s_acsim->Query("OUTP?")), 0.0);
}

TEST_F(AutomationServerTest, TheViewMeasuresReadingsAndWaveformsOfTheEmulator)
{
	ASSERT_EQ(Open(QStringLiteral("qxib7"), 5).arguments(), QList<QVariant>{true});
	ASSERT_EQ(CallDocument(QStringLiteral("SetOutput"), {120.0, 5.0, Short(1)}).arguments(), QList<QVariant>{true});

	const QDBusMessage voltage = CallView(QStringLiteral("MeasureVoltage"));
	ASSERT_EQ(voltage.type(), QDBusMessage::ReplyMessage) << voltage.errorMessage().toStdString();
	EXPECT_NEAR(voltage.arguments().value(0).toDouble(), 120.0, 0.12);
	const QDBusMessage current = CallView(QStringLiteral("MeasureCurrent"));
	EXPECT_NEAR(current.arguments().value(0).toDouble(), 1.2, 0.012);

	struct Case
	{
		const char* member;
		double rms;
	};
	// Both waveforms go through the same check with a tolerance of 1 % of their own value: 1.2 V
	// for the voltage and 0.012 A for the current.
	for (const Case& c : {Case{"MeasureVoltageArray", 120.0}, Case{"MeasureCurrentArray", 1.2}})
	{
		SCOPED_TRACE(c.member);
		const QDBusMessage reply = CallView(QString::fromLatin1(c.member), {Short(1000), Short(0)});
		ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
		ASSERT_EQ(reply.arguments().size(), 2);
		EXPECT_TRUE(reply.arguments()[0].toBool());
		const QList<double> received = qdbus_cast<QList<double>>(reply.arguments()[1]);
		const std::vector<double> values(received.begin(), received.end());
		ASSERT_EQ(values.size(), 1000u);
		const double interval = Number(s_acsim->Query("SENS:SWE:TINT?"));
		EXPECT_NEAR(FittedSineRms(values, interval, Number(s_acsim->Query("FREQ?"))), c.rms, c.rms * 0.01);
	}

	// Asking for zero points is refused as an invalid argument, not answered with an empty array.
	const QDBusMessage none = CallView(QStringLiteral("MeasureVoltageArray"), {Short(0), Short(0)});
	EXPECT_EQ(none.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
	// The text after << is evaluated only when the check fails, so front() is not called on the
	// empty list of a passing run.
	EXPECT_TRUE(prompt.Requests().empty()) << prompt.Texts().front();
}

TEST_F(AutomationServerTest, ViewFailuresAreNamedErrorsWithTheirContextAndShowNoBox)
{
	ASSERT_EQ(Open(QStringLiteral("qxib8"), 5, 500).arguments(), QList<QVariant>{false});
	// From here on, only the view's own members can add a request, which is what the last check
	// looks at.
	prompt.Clear();

	struct Case
	{
		const char* member;
		const char* context;
	};
	const QList<QVariant> none;
	const QList<QVariant> points{Short(100), Short(0)};
	// Reset and MeasureVoltage pass the exception's text on without a context. For
	// MeasureCurrentArray the message has to begin with "Error reading current data: Error", the
	// context followed directly by the exception's own text.
	for (const Case& c : {Case{"Reset", ""}, Case{"MeasureVoltage", ""},
			 Case{"MeasureCurrent", "Error measuring current from automation client "},
			 Case{"MeasureVoltageArray", "Error reading voltage data: "},
			 Case{"MeasureCurrentArray", "Error reading current data: "}})
	{
		SCOPED_TRACE(c.member);
		// The two array members take a number of points and a second argument; the others are
		// called without any, as a call with the wrong signature would fail for a different
		// reason.
		const QDBusMessage reply =
			CallView(QString::fromLatin1(c.member), QByteArray(c.member).endsWith("Array") ? points : none);
		EXPECT_EQ(reply.errorName(), QStringLiteral("Srcdesk.Error.Instrument"));
		// The message is the exception's ("Error: The connection ... has not been opened ...").
		EXPECT_TRUE(reply.errorMessage().startsWith(QString::fromLatin1(c.context) + QStringLiteral("Error")))
			<< reply.errorMessage().toStdString();
	}
	EXPECT_TRUE(prompt.Requests().empty()) << prompt.Texts().front();
}

TEST_F(AutomationServerTest, TheResourceIdIsTheClientsText)
{
	const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
	// The first two arguments of both Get and Set; Set gets the new value appended as a third.
	const QList<QVariant> name{ViewInterface, QStringLiteral("ResourceID")};
	const QDBusMessage initial = Await(Send(client, ViewPath, properties, QStringLiteral("Get"), name));
	// The value is wrapped twice: the reply's QVariant holds a QDBusVariant, and that one holds
	// the text.
	EXPECT_EQ(initial.arguments().value(0).value<QDBusVariant>().variant(), QVariant(QString()));
	// Set expects a D-Bus variant as its third argument, so the text is wrapped in a QDBusVariant;
	// a bare string would give the call a different signature.
	const QDBusMessage set = Await(Send(client, ViewPath, properties, QStringLiteral("Set"),
		name + QList<QVariant>{QVariant::fromValue(QDBusVariant(QStringLiteral("bench 3")))}));
	EXPECT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
	const QDBusMessage read = Await(Send(client, ViewPath, properties, QStringLiteral("Get"), name));
	EXPECT_EQ(read.arguments().value(0).value<QDBusVariant>().variant(), QVariant(QStringLiteral("bench 3")));
}

TEST_F(AutomationServerTest, OpenWhereNothingAnswersFailsAndLeavesAnUnconnectedSource)
{
	struct Case
	{
		const char* interfaceName;
		int address;
	};
	// Three ways to fail: a port with no emulator, the right emulator asked at address 9 where it
	// answers at 5, and a name that is not configured.
	for (const Case& c : {Case{"qxib8", 5}, Case{"qxib7", 9}, Case{"nosuch", 5}})
	{
		SCOPED_TRACE(c.interfaceName);
		hints.clear();
		const QDBusMessage opened = Open(QString::fromLatin1(c.interfaceName), c.address, 1000);
		EXPECT_EQ(opened.arguments(), QList<QVariant>{false});
		// A failed Open sends no hint, so the listeners are not told of a reconnection.
		EXPECT_TRUE(hints.empty());
		// The simulator is replaced even when the connection fails, so later calls report errors
		// instead of simulated readings.
		EXPECT_EQ(dynamic_cast<acs::CACPowerSourceSimulator*>(document.GetSource()), nullptr);

		const QDBusMessage set = CallDocument(QStringLiteral("SetOutput"), {120.0, 5.0, Short(1)});
		EXPECT_EQ(set.arguments(), QList<QVariant>{false});
		const QDBusMessage measured = CallDocument(QStringLiteral("MeasureVoltCurr"));
		// The reply keeps its three values on failure: false, then the mark for a missing reading
		// in place of voltage and current.
		EXPECT_EQ(measured.arguments(), (QList<QVariant>{false, acs::NO_READING, acs::NO_READING}));
		// The document's Reset does not catch: its failure is the call's error.
		const QDBusMessage reset = CallDocument(QStringLiteral("Reset"));
		EXPECT_EQ(reset.errorName(), QStringLiteral("Srcdesk.Error.Instrument"));
		EXPECT_FALSE(reset.errorMessage().isEmpty());
	}
	EXPECT_TRUE(prompt.Requests().empty()) << "a document member showed a box";
}

TEST_F(AutomationServerTest, TheInterfaceNameIsCutTo256Bytes)
{
	// 300 characters, of which the 256 letters a must remain and the 44 letters b must go. The
	// result of Open is not looked at, since no such interface is configured; only the name the
	// source keeps matters.
	const QString name = QString(256, QLatin1Char('a')) + QString(44, QLatin1Char('b'));
	Open(name, 5, 500);
	EXPECT_EQ(document.GetSource()->GetInterfaceName(), std::string(256, 'a'));

	// Bytes, not characters: "é" takes two.
	const QString accented = QString(300, QChar(0xE9));
	// 300 characters make 600 bytes in UTF-8, and 256 bytes hold 128 of them. A cut by characters
	// would leave 256.
	Open(accented, 5, 500);
	EXPECT_EQ(document.GetSource()->GetInterfaceName(), QString(128, QChar(0xE9)).toStdString());
}

// A view that pumps events while it re-reads the instrument (a progress window, a wait window) must not
// let the next call run in the middle of the present one.
TEST_F(AutomationServerTest, CallsArrivingDuringANestedEventLoopAreAnsweredInOrderWithTheirOwnResults)
{
	bool nested = false;
	// Holds up whichever call sends a hint for 300 ms in a loop of its own, during which the calls
	// waiting behind it can arrive.
	const int pumping = document.AddUpdateListener([&nested](int) {
		nested = true;
		QEventLoop loop;
		QTimer::singleShot(300, &loop, &QEventLoop::quit);
		loop.exec();
		nested = false;
	});

	const QList<QDBusPendingCall> calls{
		Send(client, DocumentPath, DocumentInterface, QStringLiteral("Reset")),
		Send(client, DocumentPath, DocumentInterface, QStringLiteral("SetOutput"), {100.0, 5.0, Short(1)}),
		Send(client, DocumentPath, DocumentInterface, QStringLiteral("MeasureVoltCurr")),
		Send(client, DocumentPath, DocumentInterface, QStringLiteral("SetOutput"), {50.0, 5.0, Short(1)}),
		Send(client, DocumentPath, DocumentInterface, QStringLiteral("MeasureVoltCurr")),
	};
	const std::vector<int> answered = AnswerOrder(calls);
	// The callback refers to the local variable nested, so it must be gone before the test
	// returns.
	document.RemoveUpdateListener(pumping);

	EXPECT_EQ(answered, (std::vector<int>{0, 1, 2, 3, 4}));
	EXPECT_EQ(calls[0].reply().type(), QDBusMessage::ReplyMessage) << calls[0].reply().errorMessage().toStdString();
	EXPECT_EQ(calls[1].reply().arguments(), QList<QVariant>{true});
	ASSERT_EQ(calls[2].reply().arguments().size(), 3);
	// Compared exactly, because the source here is still the simulator. Had the change to 50 V run
	// during an earlier call, this measurement would not read 100.
	EXPECT_EQ(calls[2].reply().arguments()[1].toDouble(), 100.0);
	EXPECT_EQ(calls[3].reply().arguments(), QList<QVariant>{true});
	ASSERT_EQ(calls[4].reply().arguments().size(), 3);
	EXPECT_EQ(calls[4].reply().arguments()[1].toDouble(), 50.0);
	EXPECT_FALSE(nested);
}

TEST_F(AutomationServerTest, IntrospectionDescribesEveryMember)
{
	struct Case
	{
		const QString& path;
		std::vector<const char*> expected;
	};
	// In the type strings, n is a 16-bit integer, s a string, d a double and ad an array of
	// doubles. Clients rely on these, so changing a parameter's type in the server breaks them and
	// this test.
	const Case cases[] = {
		{DocumentPath,
			{"<interface name=\"Srcdesk.Document\">", "<method name=\"Reset\">", "<method name=\"Open\">",
				"<arg name=\"type\" type=\"n\" direction=\"in\"/>",
				"<arg name=\"interfaceName\" type=\"s\" direction=\"in\"/>",
				"<arg name=\"timeout\" type=\"n\" direction=\"in\"/>", "<method name=\"MeasureVoltCurr\">",
				"<arg name=\"voltage\" type=\"d\" direction=\"out\"/>",
				"<arg name=\"current\" type=\"d\" direction=\"out\"/>", "<method name=\"SetOutput\">",
				"<arg name=\"outputState\" type=\"n\" direction=\"in\"/>"}},
		{ViewPath,
			{"<interface name=\"Srcdesk.View\">", "<property name=\"ResourceID\" type=\"s\" access=\"readwrite\"/>",
				"<method name=\"Reset\">", "<method name=\"MeasureVoltage\">", "<method name=\"MeasureCurrent\">",
				"<method name=\"MeasureVoltageArray\">", "<method name=\"MeasureCurrentArray\">",
				"<arg name=\"points\" type=\"n\" direction=\"in\"/>",
				"<arg name=\"values\" type=\"ad\" direction=\"out\"/>"}},
	};
	for (const Case& c : cases)
	{
		const QDBusMessage reply = Await(
			Send(client, c.path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
		const QString xml = reply.arguments().value(0).toString();
		// Each piece is searched for as literal text, so the order of the attributes counts too;
		// members added to the interface go unnoticed until they are listed above.
		for (const char* expected : c.expected)
			EXPECT_TRUE(xml.contains(QString::fromLatin1(expected))) << expected << "\n" << xml.toStdString();
	}
}

TEST_F(AutomationServerTest, ASecondServerDoesNotTakeTheName)
{
	acs::CAcsdeskDoc other;
	// A bus name belongs to one connection, so the second server needs a connection of its own to
	// compete for it.
	CAutomationServer second(other, *app.View(),
		QDBusConnection::connectToBus(QString::fromStdString(s_bus->Address()), QStringLiteral("second")));
	EXPECT_FALSE(second.Register());
	EXPECT_TRUE(second.ErrorText().contains(QStringLiteral("Srcdesk.Document"))) << second.ErrorText().toStdString();
	// Qt would keep the named connection beyond this test, as the fixture's TearDown drops only
	// its own two.
	QDBusConnection::disconnectFromBus(QStringLiteral("second"));
}

} // namespace
