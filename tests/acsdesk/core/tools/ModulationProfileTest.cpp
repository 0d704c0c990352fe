/*
 * Checks a modulation step from its arithmetic to its storage. A step is tested for validity and
 * evaluated at points within its sweep, and its type and sweep are converted to and from the
 * grid's texts. Lists of steps are then saved to a file and loaded again, with damaged copies made
 * by editing the bytes of a good file. The last test stores a single step in the installed
 * profile, which must be in place before the read and write functions are called.
 */
#include "tools/ModulationProfile.h"

#include "ScriptedServices.h"
#include "TempDir.h"
#include "platform/BinaryArchive.h"
#include "platform/Profile.h"

#include <cmath>
#include <gtest/gtest.h>

using acs::ModulationStep;

TEST(ModulationStep, ValidityAndSweeps)
{
	ModulationStep step;
	// The step is valid from here on, so each failure below comes from the one field that was
	// spoilt in a copy.
	step.sweepTime = 10;
	EXPECT_TRUE(step.IsValid());
	struct Invalid
	{
		const char* what;
		void (*spoil)(ModulationStep&);
	};
	const Invalid invalid[] = {
		{"sweep time 0", [](ModulationStep& s) { s.sweepTime = 0; }},
		{"start rate 0", [](ModulationStep& s) { s.startRate = 0; }},
		{"stop rate negative", [](ModulationStep& s) { s.stopRate = -1; }},
		{"start depth negative", [](ModulationStep& s) { s.startDepth = -0.1; }},
		{"stop depth negative", [](ModulationStep& s) { s.stopDepth = -0.1; }},
	};
	for (const Invalid& c : invalid)
	{
		ModulationStep spoilt = step;
		c.spoil(spoilt);
		EXPECT_FALSE(spoilt.IsValid()) << c.what;
	}

	step = {1, 100, 0, 8, 10, acs::MOD_AM, acs::SWEEP_NONE};
	struct Case
	{
		int32_t sweepType;
		double elapsed;
		double rate;
		double depth;
	};
	// Halfway through, the linear rate is 1 + 99 / 2 = 50.5, while the logarithmic one is 1 *
	// 100^0.5 = 10. After a quarter of the time it is 100^0.25, the square root of 10. Without a
	// sweep the start values hold throughout.
	const Case cases[] = {
		{acs::SWEEP_NONE, 5, 1, 0},
		{acs::SWEEP_LINEAR, 5, 50.5, 4},
		{acs::SWEEP_LINEAR, 10, 100, 8},
		{acs::SWEEP_LOG, 5, 10, 4},  // a depth from 0 cannot sweep logarithmically: linear
		{acs::SWEEP_LOG, 2.5, std::sqrt(10.0), 2},
	};
	for (const Case& c : cases)
	{
		step.sweepType = c.sweepType;
		const acs::ModulationRateDepth at = step.At(c.elapsed);
		EXPECT_NEAR(c.rate, at.rate, 1e-9) << c.sweepType << " " << c.elapsed;
		EXPECT_NEAR(c.depth, at.depth, 1e-9) << c.sweepType << " " << c.elapsed;
	}
	// With both ends above zero the depth can follow the logarithmic curve too, giving 10 at half
	// time where a linear sweep would give 50.5.
	step.startDepth = 1;
	step.stopDepth = 100;
	step.sweepType = acs::SWEEP_LOG;
	EXPECT_NEAR(10, step.At(5).depth, 1e-9);
}

TEST(ModulationStep, GridTexts)
{
	EXPECT_EQ(acs::MOD_AM, acs::ModulationTypeFromText("AM"));
	EXPECT_EQ(acs::MOD_FM, acs::ModulationTypeFromText("FM"));
	EXPECT_EQ(acs::MOD_NONE, acs::ModulationTypeFromText("NONE"));
	// The comparison is case-sensitive, and text that is not recognised counts as no modulation.
	EXPECT_EQ(acs::MOD_NONE, acs::ModulationTypeFromText("am"));
	EXPECT_STREQ("None", acs::ModulationTypeText(acs::MOD_NONE));
	EXPECT_STREQ("FM", acs::ModulationTypeText(acs::MOD_FM));
	EXPECT_EQ(acs::SWEEP_LINEAR, acs::ModulationSweepFromText("Linear"));
	EXPECT_EQ(acs::SWEEP_LOG, acs::ModulationSweepFromText("Log"));
	EXPECT_EQ(acs::SWEEP_NONE, acs::ModulationSweepFromText("NONE"));
	EXPECT_STREQ("Log", acs::ModulationSweepText(acs::SWEEP_LOG));
	EXPECT_STREQ("None", acs::ModulationSweepText(7));
}

TEST(ModulationProfileFile, RoundTripAndLayout)
{
	ScriptedPrompt prompt;
	TempDir dir;
	const std::vector<ModulationStep> steps = {
		{2, 20, 1, 5, 30, acs::MOD_AM, acs::SWEEP_LOG},
		{300, 300, 2, 2, 2.5, acs::MOD_FM, acs::SWEEP_NONE},
		{2, 2, 0, 0, 1, acs::MOD_NONE, acs::SWEEP_LINEAR},
	};
	const std::string path = dir.File("p.mpf");
	ASSERT_TRUE(acs::SaveModulationProfile(path, steps));
	const std::vector<uint8_t> bytes = acs::ReadFileBytes(path);
	// One length byte, 31 characters of header, a count of four bytes and 48 bytes per step make
	// 180 bytes for three steps.
	ASSERT_EQ(1u + 31 + 4 + 3 * 48, bytes.size());
	EXPECT_EQ(31, bytes[0]);
	// The count follows the header at byte 32, with its low byte first.
	EXPECT_EQ(3, bytes[32]);

	const auto loaded = acs::LoadModulationProfile(path);
	ASSERT_TRUE(loaded);
	EXPECT_EQ(steps, *loaded);
	EXPECT_TRUE(prompt.Texts().empty());
}

TEST(ModulationProfileFile, WrongHeaderIsIgnoredAndShortFilesAreErrors)
{
	ScriptedPrompt prompt;
	TempDir dir;
	const std::string path = dir.File("p.mpf");
	ASSERT_TRUE(acs::SaveModulationProfile(path, {ModulationStep{}, ModulationStep{}}));
	const std::vector<uint8_t> good = acs::ReadFileBytes(path);

	std::vector<uint8_t> otherHeader = good;
	// Changes one character inside the header. The file then counts as a different kind and is
	// rejected without a message, unlike a damaged profile.
	otherHeader[5] = 'a';
	acs::SaveFileAtomically(path, otherHeader);
	EXPECT_FALSE(acs::LoadModulationProfile(path));
	EXPECT_TRUE(prompt.Texts().empty());

	std::vector<uint8_t> hugeCount = good;
	// Byte 35 is the highest byte of the count, so 2 steps become 0x7F000002, far more than the
	// file contains.
	hugeCount[35] = 0x7f;
	// The first copy lacks the last byte of the final step, and the second ends in the middle of
	// the count.
	const std::vector<std::vector<uint8_t>> broken = {
		std::vector<uint8_t>(good.begin(), good.end() - 1),
		std::vector<uint8_t>(good.begin(), good.begin() + 34),
		hugeCount,
	};
	for (const auto& bytes : broken)
	{
		prompt.Clear();
		acs::SaveFileAtomically(path, bytes);
		EXPECT_FALSE(acs::LoadModulationProfile(path));
		EXPECT_EQ(std::vector<std::string>{"The file does not hold a complete modulation profile."}, prompt.Texts());
	}

	prompt.Clear();
	EXPECT_FALSE(acs::LoadModulationProfile(dir.File("absent.mpf")));
	// The folder "no" does not exist, so saving fails on opening and shows the same message as
	// loading an absent file.
	EXPECT_FALSE(acs::SaveModulationProfile(dir.File("no/dir.mpf"), {}));
	EXPECT_EQ((std::vector<std::string>{"Error opening file.", "Error opening file."}), prompt.Texts());
}

TEST(ModulationProfileKeys, DefaultsAndFormats)
{
	acs::MemoryProfile profile;
	acs::InstallProfile(&profile);
	// The profile is still empty, so each field comes from its default.
	const ModulationStep defaults = acs::ReadFirstStepFromProfile();
	EXPECT_EQ((ModulationStep{2, 2, 2, 2, 60, acs::MOD_AM, acs::SWEEP_NONE}), defaults);

	acs::WriteFirstStepToProfile({2.5, 400, 0.125, 7, 90, acs::MOD_FM, acs::SWEEP_LOG});
	const std::map<std::pair<std::string, std::string>, std::string> expected = {
		{{"Modulation", "ModType"}, "2"},
		{{"Modulation", "SweepType"}, "2"},
		{{"Modulation", "StartAmpl"}, "0.125"},
		{{"Modulation", "StopAmpl"}, "7"},
		{{"Modulation", "StartFreq"}, "2.5"},
		{{"Modulation", "StopFreq"}, "400"},
		{{"Modulation", "SweepPeriod"}, "90"},
	};
	// The whole map is compared, so a missing or an additional key would also fail. Types are
	// stored as numbers, and fractions without trailing zeros.
	EXPECT_EQ(expected, profile.Entries());
	EXPECT_EQ((ModulationStep{2.5, 400, 0.125, 7, 90, acs::MOD_FM, acs::SWEEP_LOG}), acs::ReadFirstStepFromProfile());
	// The profile is a local object, so it is uninstalled before it goes out of scope.
	acs::InstallProfile(nullptr);
}
