// The main view on acsim through the real orna32 library and its tcpip driver: what reaches the
// instrument from the edit cycle and the spins, the phase buttons of a single-output three-phase source,
// and a connection that cannot be opened.
#include "app/MainFrame.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "resources/Resource.h"
#include "view/ACsrcView.h"
#include "widgets/SpinArrows.h"

#include "AcsimSuite.h"
#include "MainWindow.h"
#include "ScriptedServices.h"
#include "TestApplication.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One emulator per model and one library configuration for the program: the library reads it once.
class ViewOnAcsim : public AcsimSuite
{
protected:
	static void SetUpTestSuite()
	{
		s_single = &StartAcsim(7, {"--model", "3522B"});
		s_threePhase = &StartAcsim(9, {"--model", "3560"});
		s_dropping = &StartAcsim(8, {"--model", "3522B", "--drop-after", "60"});
		InstallConfiguration();
	}

	void TearDown() override
	{
		if (document.GetSource())
			document.GetSource()->Close();
	}

	// A live document on the interface, shown: the first display connects.
	void Show(const char* interfaceName, int address = 5)
	{
		App();
		view = SetLiveView(document, frame, interfaceName, address, 3000);
		ASSERT_TRUE(ShowActive(frame));
	}

	QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(view->Control(id)); }

	void Type(int id, const QString& text)
	{
		Edit(id)->setFocus();
		Edit(id)->selectAll();
		QTest::keyClicks(Edit(id), text);
	}

	inline static AcsimProcess* s_single = nullptr;
	inline static AcsimProcess* s_threePhase = nullptr;
	inline static AcsimProcess* s_dropping = nullptr;
	ScriptedPrompt prompt;
	acs::CAcsdeskDoc document;
	CMainFrame frame{document};
	CACsrcView* view = nullptr;
};

} // namespace

TEST_F(ViewOnAcsim, OnlyEnterSendsAnEditAndOnlyWithinTheUserLimits)
{
	s_single->Send("volt 100");
	Show("qxib7");
	EXPECT_EQ(QStringLiteral("QX 3522B"), frame.Pane(ID_PANE_MODEL)->text());
	EXPECT_EQ(QStringLiteral("QXIB"), frame.Pane(ID_PANE_CONNECTION)->text());
	EXPECT_EQ(QStringLiteral(" 100.000"), Edit(IDC_VOLTAGE)->text());

	// Focus elsewhere discards the typed voltage.
	Type(IDC_VOLTAGE, QStringLiteral("90"));
	view->Control(IDC_WAVESHAPE)->setFocus(Qt::MouseFocusReason);
	EXPECT_FALSE(view->IsEditing());
	EXPECT_EQ("100", s_single->Query("VOLT?"));

	// Outside the user limits: string 144, nothing sent.
	document.Settings().userVoltageMax = 150;
	Type(IDC_VOLTAGE, QStringLiteral("200"));
	QTest::keyClick(Edit(IDC_VOLTAGE), Qt::Key_Return);
	EXPECT_EQ((std::vector<std::string>{
				  "The value 200 is not within the user defined limits. Please enter a value between 0 and 150"}),
		prompt.Texts());
	EXPECT_EQ("100", s_single->Query("VOLT?"));

	// Within them Enter sends it.
	Type(IDC_VOLTAGE, QStringLiteral("123.5"));
	QTest::keyClick(Edit(IDC_VOLTAGE), Qt::Key_Return);
	EXPECT_EQ("123.5", s_single->Query("VOLT?"));
	EXPECT_FALSE(view->IsEditing());
	EXPECT_EQ(1u, prompt.Texts().size());
}

TEST_F(ViewOnAcsim, ASpinBelowTheUserMinimumSendsExactlyTheMinimum)
{
	s_single->Send("volt 10");
	Show("qxib7");
	document.Settings().userVoltageMin = 42.25;
	qobject_cast<CSpinArrows*>(view->Control(IDC_VOLTAGE_SPIN))->stepUp();
	EXPECT_EQ("42.25", s_single->Query("VOLT?"));
	EXPECT_EQ(QStringLiteral("  42.250"), Edit(IDC_VOLTAGE)->text());
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(ViewOnAcsim, ASingleOutputThreePhaseSourceKeepsPhaseButtonsTwoAndThreeDisabled)
{
	s_threePhase->Send("Syst:Conf:Nout 1");
	s_threePhase->Send("Inst:Coup NONE");
	Show("qxib9");
	auto button = [this](int id) { return qobject_cast<QAbstractButton*>(view->Control(id)); };
	EXPECT_EQ(QStringLiteral("QX 3560"), view->ModelText());
	EXPECT_TRUE(button(IDC_ALL_PHASES)->isEnabled());
	EXPECT_TRUE(button(IDC_PHASE1)->isEnabled());
	EXPECT_FALSE(button(IDC_PHASE2)->isEnabled());
	EXPECT_FALSE(button(IDC_PHASE3)->isEnabled());
	// No DC offset or peak current on this model.
	EXPECT_FALSE(Edit(IDC_DC_OFFSET)->isEnabled());
	EXPECT_FALSE(Edit(IDC_PEAK_CURRENT)->isEnabled());

	s_threePhase->Send("Syst:Conf:Nout 3");
	document.OnRefreshInstrumentState();
	EXPECT_TRUE(button(IDC_PHASE2)->isEnabled());
	EXPECT_TRUE(button(IDC_PHASE3)->isEnabled());

	EXPECT_FALSE(button(IDC_ALL_PHASES)->isChecked());
	for (const char* command : {"Inst:Nsel 2", "volt 77", "Inst:Nsel 1"})
		s_threePhase->Send(command);
	button(IDC_PHASE2)->click();
	EXPECT_EQ("2", s_threePhase->Query("INST:NSEL?"));
	EXPECT_EQ(QStringLiteral("  77.000"), Edit(IDC_VOLTAGE)->text());
	EXPECT_EQ(2, view->Panel().phase);
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(ViewOnAcsim, AConnectionThatCannotBeOpenedOffersTheIoConfiguration)
{
	prompt.Script(acs::PromptAnswer::Yes);
	bool configured = false;
	frame.SetCommandHandler(ID_IO_CONFIGURATION, [&configured] { configured = true; });
	Show("qxib7", 9);
	ASSERT_EQ(1u, prompt.Texts().size());
	EXPECT_EQ(CACsrcView::OpenFailedMessage, prompt.Texts()[0]);
	EXPECT_EQ(acs::PromptButtons::YesNo, prompt.Requests()[0].buttons);
	EXPECT_TRUE(configured);
	EXPECT_EQ(QStringLiteral("Unknown"), view->ModelText());
	EXPECT_TRUE(Edit(IDC_VOLTAGE)->isEnabled());
}

TEST_F(ViewOnAcsim, AReadBackThatBreaksOffAtFirstDisplayIsReportedWithItsStep)
{
	// The emulator hangs up in the middle of the waveform catalog, after the identification.
	Show("qxib8");
	ASSERT_EQ(1u, prompt.Requests().size());
	const std::string& text = prompt.Requests()[0].text;
	EXPECT_EQ(0u, text.rfind("Failed to read instrument state:\n\nError occurred reading instrument limits.", 0)) << text;
	EXPECT_NE(std::string::npos, text.find("\nWould you like to edit the I/O Configuration parameters?")) << text;
	EXPECT_EQ(acs::PromptIcon::Error, prompt.Requests()[0].icon);
	EXPECT_EQ(QStringLiteral("QX 3522B"), view->ModelText());
	EXPECT_TRUE(Edit(IDC_VOLTAGE)->isEnabled());
}
