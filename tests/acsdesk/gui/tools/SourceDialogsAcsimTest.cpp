// The Source menu's dialogs offscreen on acsim through the real orna32 library: what reaches the
// instrument from their arrows, buttons and OK, and their capability rules on a single-phase model with
// DC offset and on a three-phase model without it.
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "instrument/ScpiText.h"
#include "tools/FrequencyModulationDialog.h"
#include "tools/ImpedanceDialog.h"
#include "tools/OutputControlDialog.h"
#include "tools/RatingsDialog.h"
#include "tools/ToolControls.h"
#include "tools/UserLimitsDialog.h"
#include "widgets/RealSpin.h"

#include "AcsimSuite.h"
#include "ScriptedServices.h"
#include "TestApplication.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Dlg = COutputControlDlg;

// One emulator per model and one library configuration: the library reads it once per process.
class SourceDialogsOnAcsim : public AcsimSuite
{
protected:
	// Both emulators are started before the library is given its configuration, and the pointers
	// are static, so every test in the suite talks to the same two processes. A setting that one
	// test sends is still there for the next unless it is put back.
	static void SetUpTestSuite()
	{
		s_single = &StartAcsim(7, {"--model", "3522B", "--options", "20"});
		s_threePhase = &StartAcsim(9, {"--model", "3560"});
		InstallConfiguration();
	}

	// Runs before the document member is destroyed, so the connection is closed while its source
	// still exists. The check covers a document that has no source.
	void TearDown() override
	{
		if (document.GetSource())
			document.GetSource()->Close();
	}

	// A live document on the interface, identified as the main panel does at connection.
	acs::CACPowerSource& Open(const char* interfaceName)
	{
		// Qt needs its application object before the first widget is built, and every test builds
		// its dialogs after this call.
		App();
		document.NewConfiguration(false);
		// Fetched only after NewConfiguration has set the document up. A test that changes
		// instruments closes the current source and then calls Open again with the other
		// interface.
		acs::CACPowerSource& source = *document.GetSource();
		// EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
		// returns void.
		EXPECT_EQ(acs::IO_SUCCESS, source.Open(acs::IOT_QXIB, interfaceName, 5, 3000));
		source.Identify();
		return source;
	}

	template <typename Control>
	static Control* Find(const QWidget& dialog, int id)
	{
		// A missing control is recorded as a failure together with its id. Tests that expect a
		// control to be absent must therefore call FindControl directly.
		Control* control = FindControl<Control>(&dialog, id);
		EXPECT_NE(nullptr, control) << id;
		return control;
	}
	static QString Text(const QWidget& dialog, int id) { return Find<QLineEdit>(dialog, id)->text(); }
	// setText puts the value in the field without emitting textEdited or returnPressed, so it
	// stands for typing that has not been confirmed with Enter.
	static void SetText(const QWidget& dialog, int id, const QString& text) { Find<QLineEdit>(dialog, id)->setText(text); }
	// Steps the spin control directly, without mouse events, so the dialog does not have to be
	// shown.
	static void Up(const QWidget& dialog, int spinId) { Find<CRealSpin>(dialog, spinId)->stepUp(); }
	static void Down(const QWidget& dialog, int spinId) { Find<CRealSpin>(dialog, spinId)->stepDown(); }
	// Parsing the reply keeps the comparisons independent of how the instrument formats its
	// numbers.
	static double Number(const std::string& reply) { return acs::ParseScpiNumber(reply); }

	inline static AcsimProcess* s_single = nullptr;
	inline static AcsimProcess* s_threePhase = nullptr;
	// The prompt and the document are new for each test, unlike the emulators. The prompt is
	// declared first, so it is destroyed after the document.
	ScriptedPrompt prompt;
	acs::CAcsdeskDoc document;
};

} // namespace

TEST_F(SourceDialogsOnAcsim, SlewArrowsSendOnePercentMoreOrLessAtOnce)
{
	// Set on the instrument before the dialog is built, so that the values found in its fields
	// must have been read from the source.
	s_single->Send("Volt:Slew 100");
	s_single->Send("Freq:Slew 50");
	Open("qxib7");
	Dlg dialog(document, 1);
	EXPECT_EQ(QStringLiteral("100"), Text(dialog, Dlg::IDC_VOLTAGE_SLEW));
	EXPECT_EQ(QStringLiteral("50"), Text(dialog, Dlg::IDC_FREQUENCY_SLEW));

	Up(dialog, Dlg::IDC_VOLTAGE_SLEW_SPIN);
	EXPECT_EQ(101, Number(s_single->Query("VOLT:SLEW?")));
	EXPECT_EQ(QStringLiteral("101"), Text(dialog, Dlg::IDC_VOLTAGE_SLEW));

	// The arrows step what the field shows, typed or not.
	SetText(dialog, Dlg::IDC_VOLTAGE_SLEW, QStringLiteral("100"));
	// The source is still at 101 while the field says 100. One percent below the field is 99;
	// stepping from the source's value would give 99.99.
	Down(dialog, Dlg::IDC_VOLTAGE_SLEW_SPIN);
	EXPECT_EQ(99, Number(s_single->Query("VOLT:SLEW?")));
	Down(dialog, Dlg::IDC_FREQUENCY_SLEW_SPIN);
	EXPECT_EQ(49.5, Number(s_single->Query("FREQ:SLEW?")));
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(SourceDialogsOnAcsim, ControlsFollowTheModelsCapabilities)
{
	Open("qxib7");
	{
		// The block destroys this dialog before the source it was built on is closed.
		Dlg dialog(document, 1);
		// Single phase with DC offset: no ranges, no output mode, one phase.
		EXPECT_TRUE(Find<QLineEdit>(dialog, Dlg::IDC_DC_SLEW)->isEnabled());
		EXPECT_TRUE(Find<QAbstractButton>(dialog, Dlg::IDC_COUPLING_ACDC)->isEnabled());
		EXPECT_TRUE(Find<QAbstractButton>(dialog, Dlg::IDC_COUPLING_ACDC)->isChecked());
		EXPECT_FALSE(Find<QAbstractButton>(dialog, Dlg::IDC_RANGE_300)->isEnabled());
		EXPECT_FALSE(Find<QAbstractButton>(dialog, Dlg::IDC_THREE_PHASE)->isEnabled());
		EXPECT_TRUE(Find<QLineEdit>(dialog, Dlg::IDC_PHASE1)->isEnabled());
		EXPECT_FALSE(Find<QLineEdit>(dialog, Dlg::IDC_PHASE2)->isEnabled());
		EXPECT_FALSE(Find<QLineEdit>(dialog, Dlg::IDC_PHASE3)->isEnabled());
	}
	document.GetSource()->Close();

	// The number of outputs persists in the emulator between tests, so it is set here rather than
	// assumed, and before the dialog reads it.
	s_threePhase->Send("Syst:Conf:Nout 3");
	Open("qxib9");
	Dlg dialog(document, 1);
	// The reverse of the first model: the controls for DC offset and coupling are off, those for
	// range and output mode are on.
	EXPECT_FALSE(Find<QLineEdit>(dialog, Dlg::IDC_DC_SLEW)->isEnabled());
	EXPECT_FALSE(Find<QAbstractButton>(dialog, Dlg::IDC_COUPLING_AC)->isEnabled());
	EXPECT_TRUE(Find<QAbstractButton>(dialog, Dlg::IDC_RANGE_150)->isEnabled());
	EXPECT_TRUE(Find<QAbstractButton>(dialog, Dlg::IDC_THREE_PHASE)->isEnabled());
	EXPECT_TRUE(Find<QAbstractButton>(dialog, Dlg::IDC_THREE_PHASE)->isChecked());
	EXPECT_TRUE(Find<QLineEdit>(dialog, Dlg::IDC_PHASE2)->isEnabled());
	EXPECT_EQ(QStringLiteral("240"), Text(dialog, Dlg::IDC_PHASE2));
	EXPECT_EQ(QStringLiteral("120"), Text(dialog, Dlg::IDC_PHASE3));

	// One output: only phase 1.
	Find<QAbstractButton>(dialog, Dlg::IDC_ONE_PHASE)->click();
	// The mode is sent by the click itself, without OK, and the fields of phases 2 and 3 depend on
	// it.
	EXPECT_EQ(1, Number(s_threePhase->Query("SYST:CONF:NOUT?")));
	EXPECT_FALSE(Find<QLineEdit>(dialog, Dlg::IDC_PHASE2)->isEnabled());
	Find<QAbstractButton>(dialog, Dlg::IDC_THREE_PHASE)->click();
	EXPECT_EQ(3, Number(s_threePhase->Query("SYST:CONF:NOUT?")));
	EXPECT_TRUE(Find<QLineEdit>(dialog, Dlg::IDC_PHASE2)->isEnabled());

	// The range goes through the error queue: 230 V does not fit the 150 V range.
	s_threePhase->Send("Volt:Rang 300");
	// The order matters: the 300 V range has to be in force before 230 V is accepted, and coupling
	// to ALL comes before the voltage so that it applies to all phases.
	s_threePhase->Send("Inst:Coup ALL");
	s_threePhase->Send("Volt 230");
	Find<QAbstractButton>(dialog, Dlg::IDC_RANGE_150)->click();
	ASSERT_EQ(1u, prompt.Texts().size());
	// rfind with position 0 returns 0 only if the text starts with this prefix, so the wording
	// after the error number is left open.
	EXPECT_EQ(0u, prompt.Texts()[0].rfind("Error number -221: ", 0)) << prompt.Texts()[0];
	// After the refusal both the instrument and the buttons must be on the old range, although the
	// 150 V button was the one clicked.
	EXPECT_EQ(300, Number(s_threePhase->Query("VOLT:RANG?")));
	EXPECT_TRUE(Find<QAbstractButton>(dialog, Dlg::IDC_RANGE_300)->isChecked());
	// Takes the 230 V off again and clears the instrument's error state, since later tests share
	// this emulator.
	s_threePhase->Send("Volt 0");
	s_threePhase->Send("*CLS");
}

TEST_F(SourceDialogsOnAcsim, PhaseArrowsWrapPastAFullTurnAndKeepThePanelsPhase)
{
	s_threePhase->Send("Syst:Conf:Nout 3");
	// Without coupling, each phase angle belongs to the selected phase alone. The check of phase 1
	// at the end relies on this.
	s_threePhase->Send("Inst:Coup NONE");
	Open("qxib9");
	// The main panel works on phase 2.
	s_threePhase->Send("Inst:Nsel 2");
	Dlg dialog(document, 2);
	// Building the dialog fills the fields of all phases, and the instrument must still have phase
	// 2 selected afterwards.
	EXPECT_EQ("2", s_threePhase->Query("INST:NSEL?"));

	struct Case
	{
		const char* typed;
		bool up;
		double expected;
	};
	// One step is 0.1 degrees. 359.95 goes up to 360.05, which is past the full turn and becomes
	// 0, and -359.95 does the same downwards. 359.9 reaches exactly 360, which is still allowed
	// and stays.
	const Case cases[] = {{"359.95", true, 0}, {"-359.95", false, 0}, {"359.9", true, 360}, {"10", false, 9.9}};
	for (const Case& c : cases)
	{
		SetText(dialog, Dlg::IDC_PHASE3, QString::fromUtf8(c.typed));
		if (c.up)
			Up(dialog, Dlg::IDC_PHASE3_SPIN);
		else
			Down(dialog, Dlg::IDC_PHASE3_SPIN);
		// Steps of 0.1 have no exact binary form, hence a tolerance instead of equality.
		EXPECT_NEAR(c.expected, CRealSpin::TextValue(Text(dialog, Dlg::IDC_PHASE3)), 1e-9) << c.typed;
		EXPECT_EQ("2", s_threePhase->Query("INST:NSEL?")) << c.typed;
		// Phase 3 is selected only to read its angle back. Phase 2 is selected again afterwards,
		// so the next case also starts from the panel's phase.
		s_threePhase->Send("Inst:Nsel 3");
		// The source keeps three significant digits of what it is sent.
		EXPECT_NEAR(c.expected, Number(s_threePhase->Query("PHAS?")), 0.05) << c.typed;
		s_threePhase->Send("Inst:Nsel 2");
	}
	// The arrows belonged to phase 3, so phase 1 must still be at 0.
	s_threePhase->Send("Inst:Nsel 1");
	EXPECT_EQ(0, Number(s_threePhase->Query("PHAS?")));
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(SourceDialogsOnAcsim, StoreResetRecallBringsTheStoredSettingsBack)
{
	// This voltage is set on the instrument and has no part in the dialog's fields, so its return
	// after Recall shows that the source's whole state was stored.
	s_single->Send("Volt 42");
	Open("qxib7");
	Dlg dialog(document, 1);
	SetText(dialog, Dlg::IDC_VOLTAGE_SLEW, QStringLiteral("250"));
	SetText(dialog, Dlg::IDC_FREQUENCY_SLEW, QStringLiteral("7.5"));
	SetText(dialog, Dlg::IDC_DC_SLEW, QStringLiteral("30"));
	SetText(dialog, Dlg::IDC_PHASE1, QStringLiteral("12.5"));
	SetText(dialog, Dlg::IDC_STATE, QStringLiteral("4"));
	// Neither OK nor an arrow has been used. The values recalled below can only be in the stored
	// state if the typed fields reach the source by the time it is stored.
	Find<QAbstractButton>(dialog, Dlg::IDC_STORE)->click();

	int reconnects = 0;
	// The comparison adds 1 for a reconnect hint and 0 for other hints. Reset and Recall must each
	// give exactly one.
	document.AddUpdateListener([&](int hint) { reconnects += hint == acs::HINT_RECONNECT; });
	Find<QAbstractButton>(dialog, Dlg::IDC_RESET_SOURCE)->click();
	EXPECT_EQ(1, reconnects);
	EXPECT_EQ(0, Number(s_single->Query("VOLT?")));
	// Only the loss of 250 is checked, so the test does not depend on the slew rate a reset
	// chooses.
	EXPECT_NE(250, Number(s_single->Query("VOLT:SLEW?")));
	EXPECT_NE(QStringLiteral("250"), Text(dialog, Dlg::IDC_VOLTAGE_SLEW));

	Find<QAbstractButton>(dialog, Dlg::IDC_RECALL)->click();
	EXPECT_EQ(2, reconnects);
	EXPECT_EQ(42, Number(s_single->Query("VOLT?")));
	EXPECT_EQ(250, Number(s_single->Query("VOLT:SLEW?")));
	EXPECT_EQ(7.5, Number(s_single->Query("FREQ:SLEW?")));
	EXPECT_EQ(30, Number(s_single->Query("VOLT:OFFS:SLEW?")));
	EXPECT_EQ(12.5, Number(s_single->Query("PHAS?")));
	EXPECT_EQ(QStringLiteral("250"), Text(dialog, Dlg::IDC_VOLTAGE_SLEW));
	EXPECT_EQ(QStringLiteral("12.5"), Text(dialog, Dlg::IDC_PHASE1));
	EXPECT_TRUE(prompt.Texts().empty());

	// The state arrows count whole numbers within 0…15.
	Up(dialog, Dlg::IDC_STATE_SPIN);
	EXPECT_EQ(QStringLiteral("5"), Text(dialog, Dlg::IDC_STATE));
	SetText(dialog, Dlg::IDC_STATE, QStringLiteral("15"));
	Up(dialog, Dlg::IDC_STATE_SPIN);
	// At the upper limit a step changes nothing; it neither wraps to 0 nor goes on to 16.
	EXPECT_EQ(QStringLiteral("15"), Text(dialog, Dlg::IDC_STATE));

	// A state number outside 0…15 is refused before anything is sent.
	SetText(dialog, Dlg::IDC_STATE, QStringLiteral("16"));
	Find<QAbstractButton>(dialog, Dlg::IDC_STORE)->click();
	// Comparing the whole list also proves that there was exactly one message, as the list was
	// empty before.
	EXPECT_EQ(std::vector<std::string>{"Please enter a number between 0 and 15."}, prompt.Texts());
	// Removes the 42 V and the changed slew rates from the emulator that other tests use.
	s_single->Send("*RST");
}

TEST_F(SourceDialogsOnAcsim, UserLimitsAreCheckedInTheirOrderBeforeTheDocumentTakesThem)
{
	Open("qxib7");
	// The output values the new limits are checked against: a limit range has to contain 230 V and
	// 60 Hz.
	acs::PanelValues present;
	present.voltage = 230;
	present.frequency = 60;
	CUserLimitsDlg dialog(document, present);
	// Shown so that isVisible can tell a refused OK, which leaves the dialog open, from an
	// accepted one.
	dialog.show();
	using L = CUserLimitsDlg;
	auto set = [&](int id, const char* text) { SetText(dialog, id, QString::fromUtf8(text)); };

	set(L::IDC_VOLTAGE_MIN, "100");
	set(L::IDC_VOLTAGE_MAX, "100");
	set(L::IDC_DC_MIN, "10");
	set(L::IDC_DC_MAX, "10");
	// The AC and the DC pair are both wrong, each with equal limits. Only the AC message appears,
	// so equal counts as wrong and the checks stop at the first failure.
	dialog.accept();
	EXPECT_EQ(std::vector<std::string>{"The Max Voltage must be greater than the Min Voltage"}, prompt.Texts());
	EXPECT_TRUE(dialog.isVisible());

	prompt.Clear();
	set(L::IDC_VOLTAGE_MIN, "0");
	set(L::IDC_VOLTAGE_MAX, "200");
	set(L::IDC_DC_MIN, "-10");
	// The pairs are now in order, but 230 V lies outside 0 to 200 V, which brings up the next
	// check.
	dialog.accept();
	ASSERT_EQ(1u, prompt.Texts().size());
	EXPECT_EQ(0u, prompt.Texts()[0].rfind("Error; The present setting of the AC source's voltage is not within", 0));
	// A refused OK must not write anything, so the document still has its earlier maximum and not
	// the 200 from the field.
	EXPECT_EQ(300, document.Settings().userVoltageMax);

	// Defaults take the source's own frequency range.
	prompt.Clear();
	Find<QAbstractButton>(dialog, L::IDC_DEFAULTS)->click();
	EXPECT_EQ(QStringLiteral("325"), Text(dialog, L::IDC_VOLTAGE_MAX));
	EXPECT_EQ(QStringLiteral("0.001"), Text(dialog, L::IDC_FREQUENCY_MIN));
	EXPECT_EQ(QStringLiteral("1000"), Text(dialog, L::IDC_FREQUENCY_MAX));
	dialog.accept();
	EXPECT_TRUE(prompt.Texts().empty());
	EXPECT_FALSE(dialog.isVisible());
	// Only now are the limits in the document: 230 V fits below 325 V, all checks pass, and the
	// document counts as modified.
	EXPECT_EQ(325, document.Settings().userVoltageMax);
	EXPECT_EQ(-425, document.Settings().userDcVoltageMin);
	EXPECT_EQ(1000, document.Settings().userFrequencyMax);
	EXPECT_TRUE(document.IsModified());
}

TEST_F(SourceDialogsOnAcsim, RatingsShowTheSourcesLimits)
{
	Open("qxib7");
	CRatingsDlg single(*document.GetSource());
	// Checked before the labels, whose texts mean something only if the ratings could be read.
	EXPECT_TRUE(single.Succeeded());
	using R = CRatingsDlg;
	EXPECT_EQ(QStringLiteral("3522B"), Find<QLabel>(single, R::IDC_MODEL)->text());
	EXPECT_EQ(QStringLiteral("425.000"), Find<QLabel>(single, R::IDC_DC_VOLTAGE_MAX)->text());
	EXPECT_EQ(QStringLiteral("13.130"), Find<QLabel>(single, R::IDC_CURRENT_MAX)->text());
	EXPECT_EQ(QStringLiteral("80.800"), Find<QLabel>(single, R::IDC_PEAK_CURRENT_MAX)->text());
	EXPECT_EQ(QStringLiteral("1000.000"), Find<QLabel>(single, R::IDC_FREQUENCY_MAX)->text());
	document.GetSource()->Close();

	Open("qxib9");
	CRatingsDlg three(*document.GetSource());
	// On the model without DC offset these labels do not exist at all, rather than being disabled.
	// FindControl is called directly because Find would report the null as a failure.
	EXPECT_EQ(nullptr, FindControl<QLabel>(&three, R::IDC_DC_VOLTAGE_MAX));
	EXPECT_EQ(nullptr, FindControl<QLabel>(&three, R::IDC_PEAK_CURRENT_MAX));
	EXPECT_EQ(QStringLiteral("45.000"), Find<QLabel>(three, R::IDC_FREQUENCY_MIN)->text());
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(SourceDialogsOnAcsim, ImpedanceOkSendsTheSmallestReactivePartForZero)
{
	s_single->Send("Outp:Imp:Real 0.5");
	Open("qxib7");
	CImpedanceDlg dialog(*document.GetSource());
	dialog.show();
	EXPECT_EQ(QStringLiteral("0.5000"), Text(dialog, CImpedanceDlg::IDC_REAL));
	EXPECT_FALSE(Find<QCheckBox>(dialog, CImpedanceDlg::IDC_ENABLE)->isChecked());
	Up(dialog, CImpedanceDlg::IDC_REAL_SPIN);
	// The arrow adds 0.01 and the field keeps its four decimals.
	EXPECT_EQ(QStringLiteral("0.5100"), Text(dialog, CImpedanceDlg::IDC_REAL));
	SetText(dialog, CImpedanceDlg::IDC_REACTIVE, QStringLiteral("0"));
	// setChecked does not emit clicked, so this prepares the box and leaves the sending to OK.
	Find<QCheckBox>(dialog, CImpedanceDlg::IDC_ENABLE)->setChecked(true);
	dialog.accept();
	EXPECT_FALSE(dialog.isVisible());
	// The typed 0 arrives as 2e-05, while the real part arrives as shown in its field.
	EXPECT_EQ(2e-05, Number(s_single->Query("OUTP:IMP:REAC?")));
	EXPECT_EQ(0.51, Number(s_single->Query("OUTP:IMP:REAL?")));
	EXPECT_EQ("1", s_single->Query("OUTP:IMP?"));
	EXPECT_TRUE(prompt.Texts().empty());
	// Switches the impedance off again for the tests that share this emulator.
	s_single->Send("Outp:Imp 0");
}

TEST_F(SourceDialogsOnAcsim, FmChangesReachTheSourceAndItsRefusalIsShown)
{
	s_single->Send("Freq 60");
	// Modulation is off and both values are known before the dialog reads them, whatever an
	// earlier test left behind.
	s_single->Send("FM 0");
	s_single->Send("FM:Freq 5");
	s_single->Send("FM:Dev 2");
	Open("qxib7");
	using F = CFrequencyModulationDlg;
	F dialog(*document.GetSource());
	dialog.show();
	EXPECT_EQ(QStringLiteral("5"), Text(dialog, F::IDC_FREQUENCY));
	EXPECT_EQ(QStringLiteral("2"), Text(dialog, F::IDC_DEVIATION));

	Find<QCheckBox>(dialog, F::IDC_ENABLE)->click();
	EXPECT_EQ("1", s_single->Query("FM?"));
	Up(dialog, F::IDC_DEVIATION_SPIN);
	// Unlike in the impedance dialog, each arrow sends at once: the deviation moves by 0.1 and the
	// frequency by 0.01.
	EXPECT_EQ(2.1, Number(s_single->Query("FM:DEV?")));
	Up(dialog, F::IDC_FREQUENCY_SPIN);
	EXPECT_EQ(5.01, Number(s_single->Query("FM:FREQ?")));
	EXPECT_TRUE(prompt.Texts().empty());

	// Enter sends a typed deviation; 990 Hz around 60 Hz is more than the source can swing.
	SetText(dialog, F::IDC_DEVIATION, QStringLiteral("990"));
	QTest::keyClick(Find<QLineEdit>(dialog, F::IDC_DEVIATION), Qt::Key_Return);
	EXPECT_EQ(std::vector<std::string>{"Error returned from AC source: \"Settings conflict; check current device state\""},
		prompt.Texts());
	// The refused 990 must not remain anywhere: the source keeps 2.1 and the field goes back to
	// it. Enter does not close the dialog either.
	EXPECT_EQ(2.1, Number(s_single->Query("FM:DEV?")));
	EXPECT_EQ(QStringLiteral("2.1"), Text(dialog, F::IDC_DEVIATION));
	EXPECT_TRUE(dialog.isVisible());

	prompt.Clear();
	// Shows that the dialog still works after a refusal, and leaves modulation off in the
	// emulator.
	Find<QCheckBox>(dialog, F::IDC_ENABLE)->click();
	EXPECT_EQ("0", s_single->Query("FM?"));
	EXPECT_TRUE(prompt.Texts().empty());
}
