/*
 * Builds, converts, displays and stores one period of a waveform that is held twice, as samples
 * and as sine harmonics. The standard shapes fill one of the two sets, and SynthesizeSamples and
 * AnalyzeHarmonics derive one set from the other; no other method here does so, so the caller
 * decides which set is current. Scale, noise and clipping stay out of the stored samples and are
 * applied when ProcessedValue or AnalyzeHarmonics reads them. Loading and importing parse into
 * temporaries and change the object only once the input has been accepted.
 */
#include "waveforms/ArbWaveform.h"

#include "analysis/Fft.h"
#include "instrument/ScpiText.h"
#include "platform/BinaryArchive.h"
#include "platform/UserPrompt.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <vector>

namespace acs {

namespace {

constexpr const char* WfmHeader = "QX Arb Wave Ver 1.00";
constexpr const char* OpenFailedText = "Error opening the file. Please check that the file is the proper type. ";
constexpr const char* NotWaveformText = "Error, the file does not contain valid Waveform data.";
constexpr const char* NotEnoughDataText =
	"The text file does not contian enough data to import. Please check the file format. ";
constexpr const char* BadVoltageLineText =
	"The file does not appear to be a valid Waveform Data file. Error  at line %1.";
constexpr const char* BadHarmonicLineText =
	"The file does not appear to be a valid harmonic data file. Error at line %1";

// One period is spread over all samples, so i * SampleStep runs from 0 to just under 2π and the
// last sample does not repeat the first.
constexpr double SampleStep = 6.283185307178 / WAVE_SAMPLES;
constexpr double HarmonicStep = 0.006135923151541016;  // 2π / 1024
constexpr double DegreesToRadians = 0.01745329251993889;

// Uniform 0..32767, the range the noise formulas are written for.
int NextRandom(std::minstd_rand& generator)
{
	return std::uniform_int_distribution<int>(0, 32767)(generator);
}

std::minstd_rand::result_type ClockSeed()
{
	return static_cast<std::minstd_rand::result_type>(
		std::chrono::system_clock::now().time_since_epoch().count());
}

void ShowError(const std::string& text)
{
	CurrentPrompt().Show(text);
}

// The open message, with the reason when the file was refused rather than missing.
void ShowOpenError(const std::exception& error)
{
	if (dynamic_cast<const FileRefusedError*>(&error))
		ShowError(std::string(OpenFailedText) + "\n" + error.what());
	else
		ShowError(OpenFailedText);
}

std::string Replace1(const char* text, int number)
{
	std::string result = text;
	// The text must contain %1: without it find gives npos and replace throws std::out_of_range.
	return result.replace(result.find("%1"), 2, std::to_string(number));
}

// A line scanned the way "%d , %lf" (comma) or "%d %lf" (tab) scans it: blanks are skipped before each
// number and around a comma; text after the last number is not looked at.
class LineScanner
{
public:
	LineScanner(const std::string& line, bool comma) : m_p(line.data()), m_end(line.data() + line.size()), m_comma(comma) {}

	// Checks that a line number is present and steps over it. Its value is dropped, so it has no
	// say in where the data go.
	bool Int()
	{
		SkipSpace();
		const char* first = m_p;
		// std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over
		// first.
		if (first < m_end && *first == '+')
			first++;
		int value;
		auto [next, ec] = std::from_chars(first, m_end, value);
		if (ec != std::errc())
			return false;
		m_p = next;
		return true;
	}

	// In tab mode skipping the blanks is the whole test, so spaces separate the numbers as well as
	// a tab does. In comma mode one comma is consumed.
	bool Separator()
	{
		SkipSpace();
		if (!m_comma)
			return true;
		if (m_p == m_end || *m_p != ',')
			return false;
		m_p++;
		return true;
	}

	bool Double(double& value)
	{
		SkipSpace();
		const char* first = m_p;
		if (first < m_end && *first == '+')
			first++;
		// from_chars expects a decimal point whatever the locale is, and leaves value alone when
		// it fails.
		auto [next, ec] = std::from_chars(first, m_end, value);
		if (ec != std::errc())
			return false;
		m_p = next;
		return true;
	}

private:
	void SkipSpace()
	{
		while (m_p < m_end && (*m_p == ' ' || (*m_p >= '\t' && *m_p <= '\r')))
			m_p++;
	}

	// Both pointers look into the caller's string, which must outlive the scanner and stay
	// unchanged.
	const char* m_p;
	const char* m_end;
	bool m_comma;
};

bool IsBlankOrComment(const std::string& line)
{
	if (line.empty() || line[0] == '/')
		return true;
	return line.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

} // namespace

ArbWaveform::ArbWaveform() : m_random(ClockSeed())
{
	// Both representations start as the same unit sine, so neither has to be derived before first
	// use.
	MakeStandardSamples(WaveShapeKind::Sine);
	amplitudes[1] = 1;
}

void ArbWaveform::MakeStandardSamples(WaveShapeKind kind, double p)
{
	constexpr int N = WAVE_SAMPLES;
	for (int i = 0; i < N; i++)
	{
		double s = 0;
		switch (kind)
		{
		case WaveShapeKind::Sine:
			s = std::sin(i * SampleStep);
			break;
		case WaveShapeKind::Triangle:
		{
			// The ramp d is folded at the quarter points: i = 128 gives 0.5, i = 256 gives 2 - 1 =
			// 1, i = 512 gives 0 and i = 768 gives 3 - 4 = -1.
			double d = 4.0 / N * i;
			if (i >= N / 4)
				d = i < 3 * N / 4 ? 2 - d : d - 4;
			s = d;
			break;
		}
		case WaveShapeKind::Square:
			s = i < N / 2 ? 1 : -1;
			break;
		case WaveShapeKind::Pulse:
		{
			// w is the pulse width in samples, at most half the period so that the two pulses
			// cannot overlap. With p = 25 it is 256: samples 0 to 255 are 1, 512 to 767 are -1 and
			// the rest are 0.
			const double w = N * std::min(p, 50.0) * 0.01;
			if (i < N / 2)
				s = w > i ? 1 : 0;
			else
				s = w + N / 2 > i ? -1 : 0;
			break;
		}
		case WaveShapeKind::SteppedSine:
		{
			// Half the steps lie on each side of zero, so p = 4 gives d = 2 and the positive half
			// takes the levels 0, 0.5 and 1. The lower bound of 1 keeps a small p from dividing by
			// zero.
			const double d = std::max(p * 0.5, 1.0);
			s = std::trunc(d * std::sin(i * SampleStep) + 0.0005) / d;
			break;
		}
		}
		samples[i] = s;
	}
}

void ArbWaveform::MakeStandardHarmonics(WaveShapeKind kind)
{
	// Lines and phases left from the previous shape must go, because the cases below set only the
	// lines they use.
	amplitudes.fill(0);
	phases.fill(0);
	switch (kind)
	{
	case WaveShapeKind::Sine:
		amplitudes[1] = 1;
		break;
	case WaveShapeKind::Triangle:
	{
		constexpr double triangle[] = {0.811, 0.09, 0.032, 0.017, 0.01, 0.007, 0.005, 0.004, 0.003};
		// The nine values land on the odd harmonics 1, 3, 5 up to 17.
		for (int j = 0; j < 9; j++)
			amplitudes[2 * j + 1] = triangle[j];
		break;
	}
	case WaveShapeKind::Square:
	case WaveShapeKind::Pulse:
	case WaveShapeKind::SteppedSine:
		// These shapes share one spectrum: odd harmonics at 1/k, that is 1, 0.333, 0.2 and so on
		// up to k = 49.
		for (int k = 1; k < WAVE_HARMONICS; k += 2)
			amplitudes[k] = 1.0 / k;
		break;
	}
}

void ArbWaveform::SynthesizeSamples()
{
	double largest = 0;
	double smallest = 0;
	for (int i = 0; i < WAVE_SAMPLES; i++)
	{
		double sum = amplitudes[0];
		for (int k = 1; k < WAVE_HARMONICS; k++)
		{
			sum += amplitudes[k] * std::sin(phases[k] * DegreesToRadians + k * i * HarmonicStep);
			// The extremes are taken after each added harmonic, not just from the finished sum.
			// With amplitudes 1 and 0.2 on harmonics 1 and 3 and zero phases, sample 256 passes
			// through 1 and ends at 0.8, so the divisor is 1 and not the smaller peak of the
			// finished wave.
			largest = std::max(largest, sum);
			smallest = std::min(smallest, sum);
		}
		samples[i] = sum;
	}
	// Both extremes start at 0, so the divisor is never negative. An all-zero spectrum makes it 0,
	// and the samples are then set to 0 instead of being divided.
	const double divisor = std::max(-smallest, largest);
	for (double& s : samples)
		s = divisor > 0 ? s / divisor : 0;
}

void ArbWaveform::AnalyzeHarmonics()
{
	// A generator of its own leaves the sequence of m_random, which the display draws from,
	// undisturbed.
	std::minstd_rand generator(ClockSeed());
	const double limit = ClipLimit();
	// The transform works in place on an array counted from 1: real parts in data[1] to
	// data[1024], imaginary parts in data[1025] to data[2048]. Element 0 is unused, and the
	// imaginary parts start at zero because the input is real.
	std::vector<double> data(2 * WAVE_SAMPLES + 1, 0.0);
	for (int i = 0; i < WAVE_SAMPLES; i++)
	{
		const double v = scale / 100 * samples[i] + (0.5 - NextRandom(generator) / 32767.0) * noise / 100;
		data[i + 1] = std::clamp(v, -limit, limit);
	}
	ComputeFft(data.data(), WAVE_SAMPLES);

	// The DC line is the mean with its sign, so that synthesis (which adds amplitude 0 as it stands)
	// restores it; dividing it by 512 like the other lines would double it and lose the sign.
	amplitudes[0] = data[1] / WAVE_SAMPLES;
	phases[0] = 0;
	for (int k = 1; k < WAVE_HARMONICS; k++)
	{
		const double re = data[k + 1];
		const double im = data[WAVE_SAMPLES + k + 1];
		// The factor is 1/512, half the sample count: a real sine of amplitude 1 shows up in line
		// k with magnitude 512, its other half being in the mirrored line.
		amplitudes[k] = std::hypot(re, im) * 0.001953125;
		// The transform turns A·sin(φ + kωt) into a line at angle φ − 90°, so adding 90° gives back the
		// phase of the sine term that synthesis uses. Kept in (−180°, 180°].
		double degrees = std::atan2(im, re) / DegreesToRadians + 90;
		// An atan2 angle of 150° becomes 240° after the shift and is stored as -120°.
		if (degrees > 180)
			degrees -= 360;
		phases[k] = degrees;
	}
}

void ArbWaveform::ReseedNoise()
{
	m_random.seed(ClockSeed());
}

// Not const, because each sample read draws from m_random: with noise above 0, two calls for the
// same i give different values. An index outside the array, negative ones included, makes at()
// throw.
double ArbWaveform::ProcessedValue(int i)
{
	if (displayMode == WaveModeHarmonics)
		return scale / 100 * amplitudes.at(static_cast<size_t>(i));
	// The limit follows the scale: scale 200 and clip level 50 give 2 * 0.5 = 1. Noise is added
	// before clipping, so it cannot push a value past the limit.
	const double limit = ClipLimit();
	const double v = (1 - 2.0 * NextRandom(m_random) / 32767) * noise / 100 + scale / 100 * samples.at(static_cast<size_t>(i));
	return std::clamp(v, -limit, limit);
}

bool ArbWaveform::SaveWfm(const std::string& path) const
{
	// LoadWfm reads these fields back by position, so any change of order or type here has to be
	// made there as well.
	ArchiveWriter out;
	out.WriteText(WfmHeader);
	out.WriteText(name);
	out.WriteInt32(editMode);
	out.WriteDouble(scale);
	out.WriteDouble(clipLevel);
	out.WriteDouble(noise);
	out.WriteInt32(displayMode);
	out.WriteInt32(WAVE_SAMPLES);
	out.WriteInt32(WAVE_HARMONICS);
	for (double s : samples)
		out.WriteDouble(s);
	for (int k = 0; k < WAVE_HARMONICS; k++)
	{
		out.WriteDouble(amplitudes[k]);
		out.WriteDouble(phases[k]);
	}
	try
	{
		SaveFileAtomically(path, out.Bytes());
	}
	catch (const std::exception&)
	{
		ShowError(OpenFailedText);
		return false;
	}
	return true;
}

bool ArbWaveform::LoadWfm(const std::string& path)
{
	std::vector<uint8_t> bytes;
	try
	{
		bytes = ReadFileBytes(path);
	}
	catch (const std::exception& error)
	{
		ShowOpenError(error);
		return false;
	}
	// Starting from a copy keeps the values beyond the counts in the file, and the noise
	// generator, as they are. The copy replaces this object only after the last read, so a file
	// that breaks off halfway changes nothing.
	ArbWaveform loaded(*this);
	try
	{
		ArchiveReader in(bytes);
		if (in.ReadText() != WfmHeader)
			throw ArchiveFormatError("header");
		loaded.name = in.ReadText();
		loaded.editMode = in.ReadInt32();
		loaded.scale = in.ReadDouble();
		loaded.clipLevel = in.ReadDouble();
		loaded.noise = in.ReadDouble();
		loaded.displayMode = in.ReadInt32();
		const int32_t sampleCount = in.ReadInt32();
		const int32_t harmonicCount = in.ReadInt32();
		// Only files with more than the data set holds are refused; fewer values replace the first ones.
		if (sampleCount < 0 || sampleCount > WAVE_SAMPLES || harmonicCount < 0 || harmonicCount > WAVE_HARMONICS)
			throw ArchiveFormatError("counts");
		for (int i = 0; i < sampleCount; i++)
			loaded.samples[i] = in.ReadDouble();
		for (int k = 0; k < harmonicCount; k++)
		{
			loaded.amplitudes[k] = in.ReadDouble();
			loaded.phases[k] = in.ReadDouble();
		}
	}
	catch (const ArchiveFormatError&)
	{
		ShowError(NotWaveformText);
		return false;
	}
	*this = loaded;
	return true;
}

// Values are rounded to four decimals, so 1/3 comes back from ImportText as 0.3333. Scale,
// clipping, noise and name are not written.
bool ArbWaveform::ExportText(const std::string& path, bool harmonics, bool tab) const
{
	const char* separator = tab ? "\t" : ",";
	std::string text;
	if (harmonics)
	{
		for (int k = 0; k < WAVE_HARMONICS; k++)
			text += FormatScpi("%d%s%8.4f%s%8.4f\r\n", k, separator, amplitudes[k], separator, phases[k]);
	}
	else
	{
		for (int i = 0; i < WAVE_SAMPLES; i++)
			text += FormatScpi("%d%s%8.4f\r\n", i, separator, samples[i]);
	}
	try
	{
		SaveFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()));
	}
	catch (const std::exception&)
	{
		ShowError(OpenFailedText);
		return false;
	}
	return true;
}

bool ArbWaveform::ImportText(const std::string& path, bool harmonics, bool tab)
{
	std::vector<uint8_t> bytes;
	try
	{
		bytes = ReadFileBytes(path);
	}
	catch (const std::exception& error)
	{
		ShowOpenError(error);
		return false;
	}

	// Reading stops once the array is full; any further lines are not even checked.
	const int maxLines = harmonics ? WAVE_HARMONICS : WAVE_SAMPLES;
	std::vector<std::array<double, 2>> values;
	const std::string content(bytes.begin(), bytes.end());
	size_t start = 0;
	while (start < content.size() && static_cast<int>(values.size()) < maxLines)
	{
		// A last line without a line feed still counts: end becomes the content size, and start
		// then passes it and ends the loop.
		size_t end = content.find('\n', start);
		if (end == std::string::npos)
			end = content.size();
		std::string line = content.substr(start, end - start);
		start = end + 1;
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		// Leading blanks go first so that an indented comment is recognised by its slash. For a
		// line of blanks the search gives npos, which erases the whole line.
		line.erase(0, line.find_first_not_of(" \t"));
		if (IsBlankOrComment(line))
			continue;

		LineScanner scan(line, !tab);
		std::array<double, 2> value{};
		const bool ok = harmonics
			? scan.Int() && scan.Separator() && scan.Double(value[0]) && scan.Separator() && scan.Double(value[1])
			: scan.Int() && scan.Separator() && scan.Double(value[0]);
		if (!ok)
		{
			const int accepted = static_cast<int>(values.size());
			CurrentPrompt().Show(Replace1(harmonics ? BadHarmonicLineText : BadVoltageLineText, accepted));
			return false;
		}
		values.push_back(value);
	}

	if (values.size() < 2)
	{
		ShowError(NotEnoughDataText);
		return false;
	}
	// Values are placed by their order among the data lines, so a first line reading "5,0.2" sets
	// sample 0. Elements after the last value read keep their old contents, and the other
	// representation is not derived here.
	for (size_t i = 0; i < values.size(); i++)
	{
		if (harmonics)
		{
			amplitudes[i] = values[i][0];
			phases[i] = values[i][1];
		}
		else
			samples[i] = values[i][0];
	}
	return true;
}

} // namespace acs
