// The radix-2 forward transform used for harmonic analysis of user waveforms.
#pragma once

namespace acs {

// Transforms n real samples in place. data[0] is unused; data[1..n] hold the input, and on return
// data[1..n] the real and data[n+1..2n] the imaginary parts of spectrum lines 0..n-1, so the array must
// hold 2n+1 doubles. n must be a power of two, at least 2 (std::invalid_argument otherwise). When the
// scratch storage cannot be had the user is told and data is left as it was.
void ComputeFft(double* data, int n);

} // namespace acs
