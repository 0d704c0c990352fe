/*
 * Drives the waveform editing model directly, with no window. One wave is held in two forms, 1024
 * samples and 50 harmonics with amplitude and phase. The edit mode picks which form is the master,
 * the display mode which one is shown, and the other form is derived from the master. The tests
 * change the wave through typed fields, steps, drawn points, table cells or files, then read back
 * the wave, the modified flag and any messages collected by a ScriptedPrompt.
 */
#include "waveforms/WaveformEditing.h"

#include "ScriptedServices.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using acs::WaveformEditing;
using acs::WavePercent;
using acs::WaveShapeKind;

TEST(WaveformEditing, TheShownRepresentationFollowsTheMasterOnlyWhenItWasShown)
{
	WaveformEditing e;
	e.New(WaveShapeKind::Square, 25);
	const auto samples = e.Wave().samples;
	// The amplitudes are zeroed behind the model's back, so the values checked below can only come
	// from a fresh analysis of the samples.
	e.Wave().amplitudes.fill(0);

	// Voltage master: the spectrum is recomputed, going back leaves the samples alone.
	e.SetDisplayMode(acs::WaveModeHarmonics);
	// A square wave has the amplitude 4/(pi*n) at odd harmonics n: about 1.273 for n = 1 and 0.424
	// for n = 3.
	EXPECT_NEAR(4 / M_PI, e.Wave().amplitudes[1], 0.01);
	EXPECT_NEAR(4 / M_PI / 3, e.Wave().amplitudes[3], 0.01);
	// Editing needs the shown form to be the master. Here the harmonics are shown while the
	// samples are still the master.
	EXPECT_FALSE(e.CanEdit());
	e.SetDisplayMode(acs::WaveModeVoltage);
	EXPECT_EQ(samples, e.Wave().samples);

	// Harmonic master: the samples are synthesised when the voltage display comes back.
	e.SetEditMode(acs::WaveModeHarmonics);
	e.SetDisplayMode(acs::WaveModeHarmonics);
	EXPECT_TRUE(e.CanEdit());
	e.Wave().amplitudes.fill(0);
	e.Wave().phases.fill(0);
	// Only harmonic 2 is left, with phase 0, so sample i is sin(2 * 2*pi*i/1024): 1 at i = 128 and
	// 0 at i = 256.
	e.Wave().amplitudes[2] = 1;
	e.SetDisplayMode(acs::WaveModeVoltage);
	EXPECT_NEAR(1, e.Wave().samples[128], 1e-9);
	EXPECT_NEAR(0, e.Wave().samples[256], 1e-9);
}

TEST(WaveformEditing, PercentFieldsStepAndRefuseOutsideTheirRanges)
{
	ScriptedPrompt prompt;
	WaveformEditing e;
	EXPECT_FALSE(e.Modified());
	// A step is 0.1, and the direction -1 raises the value. 149.95 + 0.1 would pass the limit, so
	// the result is held at exactly 150.
	e.Wave().clipLevel = 149.95;
	e.Step(WavePercent::Clip, -1);
	EXPECT_EQ(150, e.Value(WavePercent::Clip));
	EXPECT_TRUE(e.Modified());
	// The direction 1 lowers: 0.05 - 0.1 would be negative, so it stops at 0.
	e.Wave().noise = 0.05;
	e.Step(WavePercent::Noise, 1);
	EXPECT_EQ(0, e.Value(WavePercent::Noise));
	e.Wave().noise = 99.95;
	e.Step(WavePercent::Noise, -1);
	EXPECT_EQ(100, e.Value(WavePercent::Noise));
	e.Step(WavePercent::Scale, -1);
	EXPECT_NEAR(100.1, e.Value(WavePercent::Scale), 1e-9);
	e.Wave().scale = 200;
	e.Step(WavePercent::Scale, -1);
	EXPECT_EQ(200, e.Value(WavePercent::Scale));

	// Typed values are refused outside the range instead of being clamped as steps are. A decimal
	// comma and "nan" count as no number at all, so they get the message without a range.
	EXPECT_FALSE(e.SetTyped(WavePercent::Clip, "160"));
	EXPECT_FALSE(e.SetTyped(WavePercent::Scale, "-1"));
	EXPECT_FALSE(e.SetTyped(WavePercent::Noise, "5,5"));
	EXPECT_FALSE(e.SetTyped(WavePercent::Noise, "nan"));
	EXPECT_EQ((std::vector<std::string>{"Please enter a number between 0 and 150.", "Please enter a number between 0 and 200.",
				  "Please enter a number.", "Please enter a number."}),
		prompt.Texts());
	// The refused 160 has left the stepped value in place.
	EXPECT_EQ(150, e.Value(WavePercent::Clip));
	EXPECT_TRUE(e.SetTyped(WavePercent::Noise, " 12.5 "));
	EXPECT_EQ(12.5, e.Value(WavePercent::Noise));
	EXPECT_EQ("12.50", WaveformEditing::PercentText(12.5));
}

TEST(WaveformEditing, SelectedPointTexts)
{
	WaveformEditing e;
	EXPECT_EQ("512", e.PointXText(512));
	// With degrees on, 1024 samples span 360 degrees, so index 512 reads 512 * 360 / 1024 = 180,
	// and typing 180 leads back to 512.
	e.SetDegrees(true);
	EXPECT_EQ("180.00", e.PointXText(512));
	EXPECT_EQ(512, e.IndexOfTyped("180"));
	// As with the percent fields, direction 1 goes down and -1 goes up. Both ends hold: 1023 and 0
	// stay where they are.
	EXPECT_EQ(511, e.StepIndex(512, 1));
	EXPECT_EQ(1023, e.StepIndex(1023, -1));
	EXPECT_EQ(0, e.StepIndex(0, 1));
	EXPECT_EQ(std::nullopt, e.IndexOfTyped("x"));
	// Numbers beyond the ends are moved to the nearest index, even one far too large for an int.
	// Only text that is no number gives nullopt.
	EXPECT_EQ(1023, e.IndexOfTyped("1e300"));
	EXPECT_EQ(0, e.IndexOfTyped("-5"));
	// In the harmonic display the point is a harmonic number from 0 to 49, and the degrees setting
	// no longer affects its text.
	e.SetDisplayMode(acs::WaveModeHarmonics);
	EXPECT_EQ("7", e.PointXText(7));
	EXPECT_EQ(49, e.StepIndex(49, -1));
	EXPECT_EQ(49, e.IndexOfTyped("80"));
	EXPECT_EQ("-0.500", WaveformEditing::LevelText(-0.5));
	EXPECT_EQ("90.00", WaveformEditing::PhaseText(90));
}

TEST(WaveformEditing, AnEditAtHalfScaleStoresTheDrawnValuesAndUndoRestores)
{
	WaveformEditing e;
	e.Wave().scale = 50;
	// Display values carry the scale: the peak of 1 at sample 256 is drawn as 0.5 at 50 percent.
	std::vector<double> drawn = e.DisplayValues();
	EXPECT_NEAR(0.5, drawn[256], 1e-9);
	drawn[10] = 0.9;
	const auto before = e.Wave().samples;
	// The drawn values are stored as they are, not divided by the scale. The untouched peak
	// therefore becomes 0.5 in the samples, and Undo has to bring back the unscaled ones.
	e.TakeEdit(drawn);
	EXPECT_NEAR(0.5, e.Wave().samples[256], 1e-9);
	EXPECT_EQ(0.9, e.Wave().samples[10]);
	EXPECT_TRUE(e.Modified());
	e.Undo();
	EXPECT_EQ(before, e.Wave().samples);
}

TEST(WaveformEditing, NewBuildsTheMasterAndTheOtherFollows)
{
	WaveformEditing e;
	// Set beforehand to show that New clears the flag.
	e.SetModified(true);
	e.New(WaveShapeKind::SteppedSine, 4);
	EXPECT_FALSE(e.Modified());
	// A true sine is about 0.576 at sample 100, so exactly 0.5 shows the stepped level.
	EXPECT_EQ(0.5, e.Wave().samples[100]);
	EXPECT_GT(e.Wave().amplitudes[1], 0.5);

	e.SetEditMode(acs::WaveModeHarmonics);
	e.New(WaveShapeKind::Triangle, 25);
	// With the harmonics as master, New fills them from three-digit values, hence the exact
	// comparison with 0.811 (8/pi^2 is 0.8106). The samples are then synthesised from them and
	// peak slightly below or at 1.
	EXPECT_EQ(0.811, e.Wave().amplitudes[1]);
	const double peak = *std::max_element(e.Wave().samples.begin(), e.Wave().samples.end());
	EXPECT_GT(peak, 0.9);
	EXPECT_LE(peak, 1);

	EXPECT_EQ(std::string("Duty Cycle"), acs::ParameterOf(WaveShapeKind::Pulse)->label);
	EXPECT_EQ(0.001, acs::ParameterOf(WaveShapeKind::Pulse)->minimum);
	EXPECT_EQ(2, acs::ParameterOf(WaveShapeKind::SteppedSine)->minimum);
	EXPECT_EQ(50, acs::ParameterOf(WaveShapeKind::SteppedSine)->maximum);
	// A square wave has no parameter, so the result tests false. Callers must check it before
	// reading a label or a limit.
	EXPECT_FALSE(acs::ParameterOf(WaveShapeKind::Square));
}

TEST(WaveformEditing, TableCellsInTheCLocaleAndBackIntoTheMaster)
{
	WaveformEditing e;
	EXPECT_EQ(1024, e.TableRows());
	EXPECT_EQ(1, e.TableColumns());
	EXPECT_EQ("1.0000", e.CellText(256, 0));
	EXPECT_EQ("-0.5000", WaveformEditing::FormatCell(-0.5));
	// ApplyTable takes the whole table, so the rows start as the current cell texts and only row 3
	// is changed.
	std::vector<std::vector<std::string>> cells(1024);
	for (int r = 0; r < 1024; r++)
		cells[r] = {e.CellText(r, 0)};
	cells[3] = {"0.25"};
	e.ApplyTable(cells);
	EXPECT_EQ(0.25, e.Wave().samples[3]);
	EXPECT_EQ(1, e.Wave().samples[256]);

	e.SetEditMode(acs::WaveModeHarmonics);
	EXPECT_EQ(50, e.TableRows());
	EXPECT_EQ(2, e.TableColumns());
	// The row index is the harmonic number and the columns are amplitude and phase in degrees. Row
	// 1 with 1 and 90 gives sin(x + 90), which is 1 at sample 0.
	std::vector<std::vector<std::string>> harmonics(50, {"0", "0"});
	harmonics[1] = {"1", "90"};
	e.ApplyTable(harmonics);
	EXPECT_EQ(90, e.Wave().phases[1]);
	EXPECT_NEAR(1, e.Wave().samples[0], 1e-9);  // a cosine
	EXPECT_TRUE(e.Modified());
}

TEST(WaveformEditing, OpenAndSaveSetTheTitleTheFlagAndTheRememberedPath)
{
	ScriptedPrompt prompt;
	TempDir dir;
	WaveformEditing e;
	e.SetModified(true);
	std::string remembered;
	ASSERT_TRUE(e.SaveAs(dir.File("a.wfm"), acs::WaveFileType::Wfm, false, true, remembered));
	EXPECT_EQ(dir.File("a.wfm"), remembered);
	EXPECT_FALSE(e.Modified());
	EXPECT_EQ("Arbitrary Waveform (a.wfm)", e.Title());
	// The text save succeeds but leaves the remembered path at a.wfm.
	ASSERT_TRUE(e.SaveAs(dir.File("b.txt"), acs::WaveFileType::Text, true, false, remembered));
	EXPECT_EQ(dir.File("a.wfm"), remembered);

	ASSERT_TRUE(e.Open(dir.File("b.txt"), acs::WaveFileType::Text, true, false));
	// A wave read from the text file counts as modified straight away, while one read from the
	// .wfm file does not.
	EXPECT_TRUE(e.Modified());
	EXPECT_EQ("Arbitrary Waveform (b.txt)", e.Title());
	ASSERT_TRUE(e.Open(dir.File("a.wfm"), acs::WaveFileType::Wfm, false, true));
	EXPECT_FALSE(e.Modified());
	EXPECT_FALSE(e.Open(dir.File("none.wfm"), acs::WaveFileType::Wfm, false, true));
	EXPECT_FALSE(e.SaveAs(dir.File("no/such/dir.wfm"), acs::WaveFileType::Wfm, false, true, remembered));
	// One message for each of the two failures above, and none for the successful saves and opens.
	EXPECT_EQ(2u, prompt.Texts().size());
}
