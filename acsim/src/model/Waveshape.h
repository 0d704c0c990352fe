// Output waveshapes, normalised to an RMS value of 1 so that the programmed voltage is the RMS voltage.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace acsim {

class Waveshape
{
public:
	static std::shared_ptr<const Waveshape> Sine();
	static std::shared_ptr<const Waveshape> Square();
	// Sine clipped at clipPercent of its peak.
	static std::shared_ptr<const Waveshape> ClippedSine(double clipPercent);
	// A user waveshape: one period of points; nullptr when the points have no RMS value.
	static std::shared_ptr<const Waveshape> User(const std::vector<double>& points);

	// The clipping level (percent of peak) whose clipped sine has this total harmonic distortion (percent).
	static double ClipForThd(double thdPercent);

	// Value at a point of the period, cycles taken modulo 1.
	double At(double cycles) const;
	double CrestFactor() const { return m_crest; }

private:
	enum class Kind { Sine, Square, Table };
	Waveshape(Kind kind, std::vector<double> table);

	Kind m_kind;
	std::vector<double> m_table;
	double m_crest = 1;
};

} // namespace acsim
