// The dialog's Auto-Detect button against acsim through the real orna32 and its tcpip driver.
#include "app/IoConfigDialog.h"
#include "instrument/CACPowerSource.h"
#include "resources/Resource.h"

#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "ScriptedServices.h"
#include "TestApplication.h"
#include "TempDir.h"
#include "platform/Profile.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(IoConfigAutoDetect, AcceptedSourceFillsTheDialogAndClosesItDeclinedLeavesItOpen)
{
	TempDir dir;
	AcsimProcess acsim;
	OrnaConfig().Interface(0, "tcpip", "9", "qxib9", {"127.0.0.1", std::to_string(acsim.Port()), "5"}).Install(dir);
	// The GPIB library and the COM1 device are pointed at files that do not exist in the temporary
	// directory, which leaves acsim as the source to be found.
	setenv("ACSDESK_GPIB_LIB", dir.File("no-libgpib.so").c_str(), 1);
	acs::CurrentProfile().Write("Serial", "COM1", dir.File("no-tty"));

	acs::IoConfigValues values;
	values.type = acs::IOT_SIMULATION;
	values.interfaceName = "bench";
	values.address = 12;
	values.timeout = 3000;
	values.comPort = 2;
	values.baudRate = 9600;
	acs::CACPowerSource source;

	struct Case
	{
		acs::PromptAnswer answer;
		bool accepted;
	};
	for (const Case& c : {Case{acs::PromptAnswer::Yes, true}, Case{acs::PromptAnswer::No, false}})
	{
		ScriptedPrompt prompt;
		// The answer has to be queued first, because click() runs the search and its question
		// before it returns.
		prompt.Script(c.answer);
		CIoConfigDialog dialog(values, &source);
		dialog.show();
		// Moves the list to its first entry, away from the 9600 passed in. The check for 9600
		// below then shows that an accepted search does not read the lists back.
		qobject_cast<QComboBox*>(dialog.Control(IDC_BAUD_RATE))->setCurrentIndex(0);
		qobject_cast<QPushButton*>(dialog.Control(IDC_AUTO_DETECT))->click();
		// An assertion, since the next check indexes the first text.
		ASSERT_FALSE(prompt.Texts().empty());
		EXPECT_EQ("Found an QX 3522B power supply on QXIB, qxib9 address 5\nWould you like to use this power supply?",
			prompt.Texts()[0]);
		if (c.accepted)
		{
			EXPECT_EQ(QDialog::Accepted, dialog.result());
			EXPECT_EQ(acs::IOT_QXIB, dialog.Values().type);
			EXPECT_EQ("qxib9", dialog.Values().interfaceName);
			EXPECT_EQ(5, dialog.Values().address);
			EXPECT_TRUE(dialog.Values().autoDetected);
			// Not read back from the lists after a search.
			EXPECT_EQ(9600, dialog.Values().baudRate);
			EXPECT_EQ(2, dialog.Values().comPort);
			EXPECT_TRUE(source.IO().IsOpen());
			// Both cases share this source, so the connection opened by the accepted search is
			// closed before the second one starts.
			source.Close();
		}
		else
		{
			EXPECT_EQ(2u, prompt.Texts().size());  // then the warning
			EXPECT_TRUE(dialog.isVisible());
			// After a refusal the controls still hold what the caller passed in.
			EXPECT_EQ(acs::IOT_SIMULATION, qobject_cast<QComboBox*>(dialog.Control(IDC_IO_TYPE))->currentIndex());
			EXPECT_EQ(QStringLiteral("12"), qobject_cast<QLineEdit*>(dialog.Control(IDC_ADDRESS))->text());
			EXPECT_FALSE(dialog.Values().autoDetected);
		}
	}
}
