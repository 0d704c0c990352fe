/*
 * Tests the waveform model by itself: generated shapes, the conversion between 1024 samples and
 * their harmonics, the scaling, clipping and noise applied on reading a value, and the binary and
 * text files. File tests work in a temporary directory and record prompts, so a rejection is
 * checked both by its message and by the data it leaves unchanged. Numeric expectations come from
 * closed formulas or from a round trip, with tolerances matched to the precision of the step.
 */
#include "waveforms/ArbWaveform.h"

#include "ScriptedServices.h"
#include "TempDir.h"
#include "platform/BinaryArchive.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

using acs::ArbWaveform;
using acs::WaveShapeKind;

namespace {

// These texts are compared whole with the recorded prompts, so spelling, spacing and the trailing
// blank all count.
const char* const OpenFailed = "Error opening the file. Please check that the file is the proper type. ";
const char* const NotWaveform = "Error, the file does not contain valid Waveform data.";
const char* const NotEnoughData =
	"The text file does not contian enough data to import. Please check the file format. ";

} // namespace

TEST(ArbWaveform, StandardSampleShapes)
{
	struct Span
	{
		int first;
		int last;
		double value;
	};
	struct Case
	{
		WaveShapeKind kind;
		double p;
		std::vector<Span> spans;
	};
	// The square ignores its parameter and changes sign at 512. For the pulse it is a width in
	// percent of the period: 10 % of 1024 is 102.4, so samples 0 to 102 are high and 512 to 614
	// low. At 80 % the width would run past the half period, so it stops there and the pulse
	// equals the square.
	const Case cases[] = {
		{WaveShapeKind::Square, 25, {{0, 511, 1}, {512, 1023, -1}}},
		{WaveShapeKind::Pulse, 10, {{0, 102, 1}, {103, 511, 0}, {512, 614, -1}, {615, 1023, 0}}},
		{WaveShapeKind::Pulse, 80, {{0, 511, 1}, {512, 1023, -1}}},
		{WaveShapeKind::Triangle, 25, {{0, 0, 0}, {256, 256, 1}, {512, 512, 0}, {768, 768, -1}, {128, 128, 0.5}, {896, 896, -0.5}}},
		{WaveShapeKind::Sine, 25, {{0, 0, 0}, {256, 256, 1}, {768, 768, -1}}},
	};
	for (const Case& c : cases)
	{
		ArbWaveform w;
		w.MakeStandardSamples(c.kind, c.p);
		for (const Span& span : c.spans)
			for (int i = span.first; i <= span.last; i++)
				ASSERT_NEAR(span.value, w.samples[i], 1e-12) << static_cast<int>(c.kind) << " sample " << i;
	}
}

TEST(ArbWaveform, SteppedSineTakesOnlyItsLevels)
{
	ArbWaveform w;
	w.MakeStandardSamples(WaveShapeKind::SteppedSine, 4);
	for (double s : w.samples)
		ASSERT_TRUE(s == -1 || s == -0.5 || s == 0 || s == 0.5 || s == 1) << s;
	// Sample 256 is the crest. At sample 100 the sine is about 0.576, which the steps bring to
	// 0.5.
	EXPECT_EQ(1, w.samples[256]);
	EXPECT_EQ(0.5, w.samples[100]);
}

TEST(ArbWaveform, SineSpectrumSynthesisesASine)
{
	ArbWaveform w;
	// Cleared first, so the sine found below can only come from the harmonics.
	w.samples.fill(0);
	w.MakeStandardHarmonics(WaveShapeKind::Sine);
	w.SynthesizeSamples();
	for (int i = 0; i < acs::WAVE_SAMPLES; i++)
		ASSERT_NEAR(std::sin(i * 2 * M_PI / 1024), w.samples[i], 1e-9) << i;
	EXPECT_DOUBLE_EQ(1, *std::max_element(w.samples.begin(), w.samples.end()));
}

TEST(ArbWaveform, SquareSpectrumStaysWithinFullScale)
{
	ArbWaveform w;
	w.MakeStandardHarmonics(WaveShapeKind::Square);
	// Odd harmonics have amplitude 1/k and even ones none; 49 is the last index, because index 0
	// holds the DC part.
	EXPECT_DOUBLE_EQ(1.0 / 49, w.amplitudes[49]);
	EXPECT_EQ(0, w.amplitudes[48]);
	w.SynthesizeSamples();
	const auto [low, high] = std::minmax_element(w.samples.begin(), w.samples.end());
	// With amplitudes 1/k the flat part lies near pi/4, about 0.785, and the overshoot beside each
	// edge reaches about 0.926. The peak therefore passes 0.9 without leaving full scale.
	EXPECT_GE(*low, -1);
	EXPECT_LE(*high, 1);
	EXPECT_GT(*high, 0.9);
}

TEST(ArbWaveform, AnalysisThenSynthesisReproducesTheWaveform)
{
	// The fixed seed repeats the same spectrum on every run.
	std::mt19937 generator(11);
	std::uniform_real_distribution<double> amplitude(0, 1);
	std::uniform_real_distribution<double> phase(-180, 180);
	ArbWaveform w;
	for (int k = 1; k < acs::WAVE_HARMONICS; k++)
	{
		// Dividing by k makes the higher harmonics weaker; the loop starts at 1 and leaves the DC
		// entry alone.
		w.amplitudes[k] = amplitude(generator) / k;
		w.phases[k] = phase(generator);
	}
	w.SynthesizeSamples();
	const auto original = w.samples;

	ArbWaveform copy;
	// Only the samples are handed over, so the copy has to find the harmonics by itself. The
	// samples are compared rather than the coefficients, since the waveform is what must survive.
	copy.samples = original;
	copy.AnalyzeHarmonics();
	copy.SynthesizeSamples();
	for (int i = 0; i < acs::WAVE_SAMPLES; i++)
		ASSERT_NEAR(original[i], copy.samples[i], 1e-4) << i;
}

TEST(ArbWaveform, AnalysisGivesAmplitudePhaseAndSignedDc)
{
	ArbWaveform w;
	// A third harmonic of amplitude 0.5, advanced by pi/6, on an offset of -0.25. Analysis must
	// report the phase in degrees, 30, and keep the minus sign of the offset in entry 0, where a
	// plain magnitude would lose it.
	for (int i = 0; i < acs::WAVE_SAMPLES; i++)
		w.samples[i] = -0.25 + 0.5 * std::sin(3 * i * 2 * M_PI / 1024 + M_PI / 6);
	w.AnalyzeHarmonics();
	EXPECT_NEAR(-0.25, w.amplitudes[0], 1e-9);
	EXPECT_NEAR(0.5, w.amplitudes[3], 1e-5);
	EXPECT_NEAR(30, w.phases[3], 0.01);
	EXPECT_NEAR(0, w.amplitudes[1], 1e-5);
}

TEST(ArbWaveform, ProcessedValuesAreScaledAndClipped)
{
	ArbWaveform w;
	w.MakeStandardSamples(WaveShapeKind::Square);
	w.scale = 150;
	w.clipLevel = 50;
	// The clip level is relative to the scaled peak: 1 is cut to 0.5 and 150 % of that is 0.75. A
	// clip level above 100, as set next, cuts nothing and gives 1.5.
	EXPECT_DOUBLE_EQ(0.75, w.ProcessedValue(0));
	EXPECT_DOUBLE_EQ(-0.75, w.ProcessedValue(1023));
	w.clipLevel = 150;
	EXPECT_DOUBLE_EQ(1.5, w.ProcessedValue(0));

	w.clipLevel = 100;
	w.scale = 50;
	w.noise = 10;
	w.ReseedNoise();
	for (int i = 0; i < acs::WAVE_SAMPLES; i++)
	{
		// Noise may only pull a value towards zero: 50 % scale gives 0.5, and noise 10 may take
		// off up to 0.1. The 1e-12 allows for rounding at the lower bound.
		const double v = w.ProcessedValue(i);
		ASSERT_LE(std::fabs(v), 0.5);
		ASSERT_GE(std::fabs(v), 0.4 - 1e-12);
	}

	w.displayMode = acs::WaveModeHarmonics;
	// In harmonics mode the index selects an amplitude: 0.8 at 50 % is 0.4. The noise is still 10
	// here, yet the result is exact, so amplitudes are left free of it.
	w.amplitudes[1] = 0.8;
	EXPECT_DOUBLE_EQ(0.4, w.ProcessedValue(1));
}

TEST(ArbWaveform, WfmFileRoundTripAndRejections)
{
	ScriptedPrompt prompt;
	TempDir dir;
	ArbWaveform w;
	w.name = "Spiky";
	// Samples and harmonics deliberately describe different shapes, so neither can be rebuilt from
	// the other on loading.
	w.MakeStandardSamples(WaveShapeKind::Pulse, 3);
	w.MakeStandardHarmonics(WaveShapeKind::Triangle);
	w.phases[7] = 42.5;
	w.scale = 120;
	w.clipLevel = 90;
	w.noise = 2;
	w.editMode = acs::WaveModeHarmonics;
	w.displayMode = acs::WaveModeHarmonics;
	const std::string path = dir.File("spiky.wfm");
	ASSERT_TRUE(w.SaveWfm(path));

	ArbWaveform r;
	ASSERT_TRUE(r.LoadWfm(path));
	EXPECT_EQ("Spiky", r.name);
	EXPECT_EQ(w.samples, r.samples);
	EXPECT_EQ(w.amplitudes, r.amplitudes);
	EXPECT_EQ(w.phases, r.phases);
	EXPECT_EQ(120, r.scale);
	EXPECT_EQ(90, r.clipLevel);
	EXPECT_EQ(2, r.noise);
	EXPECT_EQ(1, r.editMode);
	EXPECT_EQ(1, r.displayMode);
	EXPECT_TRUE(prompt.Texts().empty());

	// Layout: header text, name text, edit mode, three doubles, display mode, the two counts.
	const std::vector<uint8_t> good = acs::ReadFileBytes(path);
	// Each text has a length byte in front, so "Spiky" takes 6 bytes. The 50 harmonics take 16
	// bytes each, an amplitude and a phase as doubles, which makes 9059 bytes in total.
	ASSERT_EQ(21u + 6 + 4 + 24 + 4 + 4 + 4 + 1024 * 8 + 50 * 16, good.size());
	const size_t countsAt = 21 + 6 + 4 + 24 + 4;
	struct Case
	{
		const char* what;
		std::vector<uint8_t> bytes;
	};
	std::vector<uint8_t> lowerCase = good;
	lowerCase[4] = 'a';  // "QX arb..."
	std::vector<uint8_t> tooManySamples = good;
	// Counts are stored low byte first: 1024 is 00 04 00 00, and 08 in the second byte makes it
	// 2048.
	tooManySamples[countsAt + 1] = 0x08;  // 2048
	std::vector<uint8_t> tooManyHarmonics = good;
	// The harmonic count follows the four bytes of the sample count; its low byte goes from 50 to
	// 51.
	tooManyHarmonics[countsAt + 4] = 51;
	const Case cases[] = {
		{"lower-case header", lowerCase},
		{"more than 1024 samples", tooManySamples},
		{"more than 50 harmonics", tooManyHarmonics},
		{"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
		{"empty", {}},
	};
	for (const Case& c : cases)
	{
		prompt.Clear();
		acs::SaveFileAtomically(path, c.bytes);
		// A fresh object for each case, so that data left by a partial load would show against the
		// defaults.
		ArbWaveform untouched;
		const auto before = untouched.samples;
		EXPECT_FALSE(untouched.LoadWfm(path)) << c.what;
		EXPECT_EQ(before, untouched.samples) << c.what;
		EXPECT_EQ("Untitled", untouched.name) << c.what;
		EXPECT_EQ(std::vector<std::string>{NotWaveform}, prompt.Texts()) << c.what;
	}

	prompt.Clear();
	EXPECT_FALSE(r.LoadWfm(dir.File("missing.wfm")));
	// A save that cannot create its file reports the same text as a load that cannot open one.
	EXPECT_FALSE(r.SaveWfm(dir.File("no/such/dir.wfm")));
	EXPECT_EQ((std::vector<std::string>{OpenFailed, OpenFailed}), prompt.Texts());
}

TEST(ArbWaveform, TextExportThenImportRestoresTheData)
{
	ScriptedPrompt prompt;
	TempDir dir;
	for (bool tab : {true, false})
	{
		ArbWaveform w;
		std::mt19937 generator(3);
		std::uniform_real_distribution<double> uniform(-1, 1);
		for (double& s : w.samples)
			s = uniform(generator);
		for (int k = 0; k < acs::WAVE_HARMONICS; k++)
		{
			w.amplitudes[k] = uniform(generator);
			w.phases[k] = 180 * uniform(generator);
		}
		const std::string voltage = dir.File(tab ? "v.txt" : "v.prn");
		const std::string harmonics = dir.File(tab ? "h.txt" : "h.prn");
		ASSERT_TRUE(w.ExportText(voltage, false, tab));
		ASSERT_TRUE(w.ExportText(harmonics, true, tab));

		char first[64];
		// A row is the index, the separator and the value in eight columns with four decimals. The
		// expected text runs into the second row to check the line end and the next index as well.
		std::snprintf(first, sizeof first, "0%s%8.4f\r\n1%s", tab ? "\t" : ",", w.samples[0], tab ? "\t" : ",");
		EXPECT_EQ(first, ReadTextFile(voltage).substr(0, std::string(first).size()));

		ArbWaveform r;
		// Both files go into one object, so the second import must keep the samples of the first.
		ASSERT_TRUE(r.ImportText(voltage, false, tab));
		ASSERT_TRUE(r.ImportText(harmonics, true, tab));
		// Four decimals leave an error of at most half the last digit, 0.00005.
		for (int i = 0; i < acs::WAVE_SAMPLES; i++)
			ASSERT_NEAR(w.samples[i], r.samples[i], 0.00005) << i;
		for (int k = 0; k < acs::WAVE_HARMONICS; k++)
		{
			ASSERT_NEAR(w.amplitudes[k], r.amplitudes[k], 0.00005) << k;
			ASSERT_NEAR(w.phases[k], r.phases[k], 0.00005) << k;
		}
	}
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST(ArbWaveform, TextImportSkipsCommentsAndKeepsTheRest)
{
	ScriptedPrompt prompt;
	TempDir dir;
	ArbWaveform w;
	w.MakeStandardSamples(WaveShapeKind::Square);
	// A single slash is enough to mark a comment. Blanks around the comma and a further field are
	// accepted, and with only two data rows the square remains from sample 2 on.
	const std::string path = dir.Write("some.txt", "// exported by hand\n\n   \t \n  0 , 0.25\r\n/ note\n1,-0.5, trailing\n");
	ASSERT_TRUE(w.ImportText(path, false, false));
	EXPECT_EQ(0.25, w.samples[0]);
	EXPECT_EQ(-0.5, w.samples[1]);
	EXPECT_EQ(1, w.samples[2]);
	EXPECT_EQ(-1, w.samples[1023]);

	// Lines after the 1024th are never looked at.
	std::string lines;
	for (int i = 0; i < 1024; i++)
		lines += std::to_string(i) + "\t0.5\n";
	lines += "garbage\n";
	ASSERT_TRUE(w.ImportText(dir.Write("long.txt", lines), false, true));
	EXPECT_EQ(0.5, w.samples[1023]);
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST(ArbWaveform, TextImportRejectionsChangeNothing)
{
	struct Case
	{
		const char* content;
		bool harmonics;
		bool tab;
		std::string message;
	};
	const Case cases[] = {
		{"// only one line\n0\t0.5\n", false, true, NotEnoughData},
		{"", false, true, NotEnoughData},
		{"0\t0.1\n1\t0.2\n2\t0.3\nthree\t0.4\n", false, true,
			"The file does not appear to be a valid Waveform Data file. Error  at line 3."},
		{"0,0.1\n1\t0.2\n", false, false, "The file does not appear to be a valid Waveform Data file. Error  at line 1."},
		{"0\t1\t0\n1\t0.5\t10\n2\t0.25\n", true, true,
			"The file does not appear to be a valid harmonic data file. Error at line 2"},
		{"0 , 1 ,  0\n1, 0.5\n", true, false, "The file does not appear to be a valid harmonic data file. Error at line 1"},
	};
	TempDir dir;
	for (const Case& c : cases)
	{
		ScriptedPrompt prompt;
		ArbWaveform w;
		const ArbWaveform before = w;
		EXPECT_FALSE(w.ImportText(dir.Write("bad.txt", c.content), c.harmonics, c.tab)) << c.content;
		EXPECT_EQ(std::vector<std::string>{c.message}, prompt.Texts()) << c.content;
		// Good rows before the bad one must not have been stored either.
		EXPECT_EQ(before.samples, w.samples);
		EXPECT_EQ(before.amplitudes, w.amplitudes);
		EXPECT_EQ(before.phases, w.phases);
	}
	ScriptedPrompt prompt;
	ArbWaveform w;
	EXPECT_FALSE(w.ImportText(dir.File("absent.txt"), false, true));
	EXPECT_EQ(std::vector<std::string>{OpenFailed}, prompt.Texts());
}

TEST(ArbWaveform, TextFilesIgnoreTheLocale)
{
	// German uses a decimal comma, so formatting or parsing that followed the locale would write
	// or expect "0,5000".
	if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
		GTEST_FAIL() << "locale de_DE.UTF-8 is missing (scripts/deps generates it)";
	TempDir dir;
	ArbWaveform w;
	w.samples.fill(0.5);
	const std::string path = dir.File("v.txt");
	const bool exported = w.ExportText(path, false, true);
	w.samples.fill(0);
	const bool imported = w.ImportText(path, false, true);
	// The locale is restored before the assertions, because a failing one returns at once and
	// would leave later tests in German.
	std::setlocale(LC_ALL, "C");
	ASSERT_TRUE(exported);
	ASSERT_TRUE(imported);
	EXPECT_EQ("0\t  0.5000\r\n1\t", ReadTextFile(path).substr(0, 14));
	EXPECT_EQ(0.5, w.samples[1023]);
}
