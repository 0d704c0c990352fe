/*
 * Evaluates, names and stores the steps of an AM/FM modulation profile. A step must pass IsValid
 * before At interpolates its rate and depth, since At divides by the sweep time. Saving and
 * loading share one binary layout, a header text, a count and fixed-size records, so the field
 * order in both functions must change together. The first step is also kept as separate entries in
 * the application profile. A file that cannot be opened, written or parsed reaches the caller as
 * false or nothing.
 */
#include "tools/ModulationProfile.h"

#include "instrument/ScpiText.h"
#include "platform/BinaryArchive.h"
#include "platform/Profile.h"
#include "platform/UserPrompt.h"

#include <cmath>
#include <exception>

namespace acs {

namespace {

constexpr const char* MpfHeader = "QX AC Source Modulation profile";
// Bytes one step takes in the file: five doubles and two 32-bit integers, 5 × 8 + 2 × 4 = 48. It
// must follow any change to the stored fields, or the count check in LoadModulationProfile goes
// wrong.
constexpr size_t StepRecordSize = 48;
constexpr const char* Section = "Modulation";

double Interpolate(double start, double stop, double fraction)
{
	return start + (stop - start) * fraction;
}

double InterpolateLog(double start, double stop, double fraction)
{
	// A logarithmic sweep has no meaning from or to zero; such a depth sweeps linearly instead.
	if (start <= 0 || stop <= 0)
		return Interpolate(start, stop, fraction);
	// Equal times give equal ratios: halfway from 1 to 100 the logs 0 and 2 average to 1, so the
	// result is 10, where a linear sweep gives 50.5.
	return std::pow(10.0, Interpolate(std::log10(start), std::log10(stop), fraction));
}

} // namespace

bool ModulationStep::IsValid() const
{
	// A depth of 0 is allowed, but a rate of 0 is not, as ProgramModulation turns the rate into a
	// period. A NaN fails its comparison and with it the step.
	return startDepth >= 0 && startRate > 0 && stopDepth >= 0 && stopRate > 0 && sweepTime > 0;
}

ModulationRateDepth ModulationStep::At(double elapsed) const
{
	// 3 s into a 10 s sweep gives 0.3. The fraction is not limited here, so the caller keeps
	// elapsed between 0 and sweepTime.
	const double fraction = elapsed / sweepTime;
	switch (sweepType)
	{
	case SWEEP_LINEAR:
		return {Interpolate(startRate, stopRate, fraction), Interpolate(startDepth, stopDepth, fraction)};
	case SWEEP_LOG:
		return {InterpolateLog(startRate, stopRate, fraction), InterpolateLog(startDepth, stopDepth, fraction)};
	default:
		return {startRate, startDepth};
	}
}

int32_t ModulationTypeFromText(const std::string& text)
{
	return text == "AM" ? MOD_AM : text == "FM" ? MOD_FM : MOD_NONE;
}

const char* ModulationTypeText(int32_t type)
{
	return type == MOD_AM ? "AM" : type == MOD_FM ? "FM" : "None";
}

int32_t ModulationSweepFromText(const std::string& text)
{
	return text == "Linear" ? SWEEP_LINEAR : text == "Log" ? SWEEP_LOG : SWEEP_NONE;
}

const char* ModulationSweepText(int32_t sweepType)
{
	return sweepType == SWEEP_LINEAR ? "Linear" : sweepType == SWEEP_LOG ? "Log" : "None";
}

bool SaveModulationProfile(const std::string& path, const std::vector<ModulationStep>& steps)
{
	ArchiveWriter out;
	out.WriteText(MpfHeader);
	// An empty list is saved as count 0 and loads as an empty vector, which differs from the
	// "nothing" of a failed load.
	out.WriteInt32(static_cast<int32_t>(steps.size()));
	for (const ModulationStep& step : steps)
	{
		out.WriteDouble(step.startRate);
		out.WriteDouble(step.stopRate);
		out.WriteDouble(step.startDepth);
		out.WriteDouble(step.stopDepth);
		out.WriteDouble(step.sweepTime);
		out.WriteInt32(step.type);
		out.WriteInt32(step.sweepType);
	}
	try
	{
		SaveFileAtomically(path, out.Bytes());
	}
	catch (const std::exception&)
	{
		CurrentPrompt().Show("Error opening file.");
		return false;
	}
	return true;
}

std::optional<std::vector<ModulationStep>> LoadModulationProfile(const std::string& path)
{
	std::vector<uint8_t> bytes;
	try
	{
		bytes = ReadFileBytes(path);
	}
	catch (const FileRefusedError& error)
	{
		CurrentPrompt().Show(std::string("Error opening file.\n") + error.what());
		return std::nullopt;
	}
	catch (const std::exception&)
	{
		CurrentPrompt().Show("Error opening file.");
		return std::nullopt;
	}
	try
	{
		ArchiveReader in(bytes);
		if (in.ReadText() != MpfHeader)
			return std::nullopt;
		// With 96 bytes left a count of 2 passes and 3 is refused. Dividing the length instead of
		// multiplying the count rules out an overflow.
		const int32_t count = in.ReadInt32();
		// The count is checked against the file's length before anything is allocated for it.
		if (count < 0 || static_cast<size_t>(count) > in.Remaining() / StepRecordSize)
			throw ArchiveFormatError("step count");
		std::vector<ModulationStep> steps(static_cast<size_t>(count));
		for (ModulationStep& step : steps)
		{
			step.startRate = in.ReadDouble();
			step.stopRate = in.ReadDouble();
			step.startDepth = in.ReadDouble();
			step.stopDepth = in.ReadDouble();
			step.sweepTime = in.ReadDouble();
			step.type = in.ReadInt32();
			step.sweepType = in.ReadInt32();
		}
		return steps;
	}
	catch (const ArchiveFormatError&)
	{
		CurrentPrompt().Show("The file does not hold a complete modulation profile.");
		return std::nullopt;
	}
}

ModulationStep ReadFirstStepFromProfile()
{
	Profile& profile = CurrentProfile();
	ModulationStep step;
	step.type = profile.GetInt(Section, "ModType", MOD_AM);
	step.startDepth = profile.GetDouble(Section, "StartAmpl", 2.0);
	step.stopDepth = profile.GetDouble(Section, "StopAmpl", 2.0);
	step.startRate = profile.GetDouble(Section, "StartFreq", 2.0);
	step.stopRate = profile.GetDouble(Section, "StopFreq", 2.0);
	step.sweepTime = profile.GetDouble(Section, "SweepPeriod", 60.0);
	step.sweepType = profile.GetInt(Section, "SweepType", SWEEP_NONE);
	return step;
}

void WriteFirstStepToProfile(const ModulationStep& step)
{
	Profile& profile = CurrentProfile();
	profile.WriteInt(Section, "ModType", step.type);
	profile.WriteInt(Section, "SweepType", step.sweepType);
	// %g keeps six significant digits, so 123.4567 is stored as 123.457.
	profile.Write(Section, "StartAmpl", FormatScpi("%g", step.startDepth));
	profile.Write(Section, "StartFreq", FormatScpi("%g", step.startRate));
	profile.Write(Section, "StopAmpl", FormatScpi("%g", step.stopDepth));
	profile.Write(Section, "StopFreq", FormatScpi("%g", step.stopRate));
	profile.Write(Section, "SweepPeriod", FormatScpi("%g", step.sweepTime));
}

} // namespace acs
