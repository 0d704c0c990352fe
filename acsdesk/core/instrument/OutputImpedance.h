// The source's programmable output impedance ("OUTP:IMP"), for sources with CAP_IMPEDANCE.
#pragma once

namespace acs {

class CInstrument;

struct OutputImpedance
{
	// The smallest reactive part the source takes, in henries.
	static constexpr double ReactiveMin = 0.00002;

	bool enabled = false;
	double real = 0;      // ohms, 0…1
	double reactive = 0;  // henries, 0…0.001

	// Real part, reactive part, then the state; throws on failure.
	static OutputImpedance Read(CInstrument& source);
	// Real part, reactive part (raised to ReactiveMin when below it), then the state; throws on failure.
	void Write(CInstrument& source) const;
};

} // namespace acs
