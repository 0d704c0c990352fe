/*
 * Builds immutable waveshapes and gives their value at a point of the period, scaled to an RMS
 * value of 1. Sine and square are computed directly; clipped and user shapes become a table that
 * the constructor divides by its RMS value and At() interpolates. The constructor is private, and
 * the factories turn away tables without an RMS value before it divides.
 */
#include "Waveshape.h"

#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace acsim {

namespace {

constexpr size_t kClipTablePoints = 4096;

std::vector<double> ClippedSineTable(double clipPercent)
{
	const double clip = std::clamp(clipPercent, 0.0, 100.0) / 100;
	std::vector<double> table(kClipTablePoints);
	for (size_t i = 0; i < table.size(); i++)
	{
		const double s = std::sin(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(table.size()));
		table[i] = std::clamp(s, -clip, clip);
	}
	return table;
}

double TableThd(const std::vector<double>& table)
{
	std::vector<std::complex<double>> data(table.begin(), table.end());
	const auto spectrum = Fft(std::move(data));
	double sum = 0;
	// The table is exactly one period, so bin h is harmonic h; a scale factor of the transform
	// cancels in the ratio.
	for (size_t h = 2; h <= 50; h++)
		sum += std::norm(spectrum[h]);
	const double fundamental = std::abs(spectrum[1]);
	return fundamental > 0 ? 100 * std::sqrt(sum) / fundamental : 0;
}

} // namespace

Waveshape::Waveshape(Kind kind, std::vector<double> table)
	: m_kind(kind)
	, m_table(std::move(table))
{
	if (m_kind == Kind::Sine)
		m_crest = std::numbers::sqrt2;
	if (m_kind != Kind::Table)
		return;
	double sumSquares = 0;
	double peak = 0;
	for (double v : m_table)
	{
		sumSquares += v * v;
		peak = std::max(peak, std::abs(v));
	}
	// The table must be non-empty and not all zero here, or this and the division below have no
	// usable result.
	const double rms = std::sqrt(sumSquares / static_cast<double>(m_table.size()));
	for (double& v : m_table)
		v /= rms;
	m_crest = peak / rms;
}

std::shared_ptr<const Waveshape> Waveshape::Sine()
{
	// Sines need no data of their own, so one shared instance serves all callers.
	static const std::shared_ptr<const Waveshape> shape(new Waveshape(Kind::Sine, {}));
	return shape;
}

std::shared_ptr<const Waveshape> Waveshape::Square()
{
	static const std::shared_ptr<const Waveshape> shape(new Waveshape(Kind::Square, {}));
	return shape;
}

std::shared_ptr<const Waveshape> Waveshape::ClippedSine(double clipPercent)
{
	// Clipping at 0 would leave an all-zero table; the square wave is what a normalised sine
	// approaches as the level falls.
	if (clipPercent <= 0)
		return Square();
	return std::shared_ptr<const Waveshape>(new Waveshape(Kind::Table, ClippedSineTable(clipPercent)));
}

std::shared_ptr<const Waveshape> Waveshape::User(const std::vector<double>& points)
{
	if (points.empty() || std::all_of(points.begin(), points.end(), [](double v) { return v == 0; }))
		return nullptr;
	return std::shared_ptr<const Waveshape>(new Waveshape(Kind::Table, points));
}

double Waveshape::ClipForThd(double thdPercent)
{
	// THD falls as the clipping level rises; bisect on the level.
	double low = 0.1;
	double high = 100;
	// 40 halvings shrink the interval of 99.9 to less than 1e-10.
	for (int i = 0; i < 40; i++)
	{
		const double mid = (low + high) / 2;
		// Too much distortion means the level is too low, so the search goes on in the upper half.
		if (TableThd(ClippedSineTable(mid)) > thdPercent)
			low = mid;
		else
			high = mid;
	}
	return (low + high) / 2;
}

double Waveshape::At(double cycles) const
{
	// floor() also maps negative cycles into the period: -0.25 becomes 0.75.
	double phase = cycles - std::floor(cycles);
	switch (m_kind)
	{
	case Kind::Sine:
		return std::numbers::sqrt2 * std::sin(2 * std::numbers::pi * phase);
	case Kind::Square:
		return phase < 0.5 ? 1 : -1;
	case Kind::Table:
		break;
	}
	const double position = phase * static_cast<double>(m_table.size());
	// For a tiny negative input the phase can round to 1; the limit keeps the index inside the
	// table.
	const size_t index = std::min(static_cast<size_t>(position), m_table.size() - 1);
	const double fraction = position - static_cast<double>(index);
	// The point after the last is the first, which closes the period without a step in the
	// interpolation.
	const double next = m_table[(index + 1) % m_table.size()];
	return m_table[index] + (next - m_table[index]) * fraction;
}

} // namespace acsim
