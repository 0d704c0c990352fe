// Discrete Fourier transform of any length: radix-2 when the length is a power of two, else Bluestein's
// chirp transform on top of it.
#pragma once

#include <complex>
#include <vector>

namespace acsim {

std::vector<std::complex<double>> Fft(std::vector<std::complex<double>> data);

} // namespace acsim
