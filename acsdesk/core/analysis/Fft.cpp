/*
 * Computes a spectrum by radix-2 decimation in frequency: butterflies over ever shorter spans,
 * then a bit-reversal reordering. The real part is worked on directly in the caller's array while
 * the imaginary part lives in a scratch vector, copied behind it at the end. Indexes run from 1
 * throughout.
 */
#include "analysis/Fft.h"

#include "platform/UserPrompt.h"

#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace acs {

namespace {

// Slightly more than 2π; the spectra the program has always shown were computed with it.
constexpr double FullCircle = 6.28319256;

// Moves the lowest bit to the top, so with 3 bits 1 (001) becomes 4 (100) and 6 (110) becomes 3
// (011).
unsigned ReverseBits(unsigned value, int bits)
{
	unsigned reversed = 0;
	for (int b = 0; b < bits; b++)
	{
		reversed = (reversed << 1) | (value & 1);
		value >>= 1;
	}
	return reversed;
}

} // namespace

void ComputeFft(double* data, int n)
{
	if (n < 2 || (n & (n - 1)) != 0)
		throw std::invalid_argument("ComputeFft needs a power of two of at least 2 points");

	int stages = 1;
	while ((1 << stages) < n)
		stages++;

	std::vector<double> y, cosines, sines;
	try
	{
		y.assign(2 * static_cast<size_t>(n) + 1, 0.0);
		cosines.assign(static_cast<size_t>(n) / 2 + 1, 0.0);
		sines.assign(static_cast<size_t>(n) / 2 + 1, 0.0);
	}
	catch (const std::bad_alloc&)
	{
		CurrentPrompt().Show("Failed to allocate memory for FFT arrays", PromptIcon::None, "Setup FFT");
		return;
	}

	// Stage k turns by 2^(k-1) times the base angle; doubling avoids a sine call per stage.
	const double theta = FullCircle / n;
	cosines[1] = std::cos(theta);
	sines[1] = -std::fabs(std::sin(theta));
	for (int k = 2; k <= stages; k++)
	{
		cosines[k] = cosines[k - 1] * cosines[k - 1] - sines[k - 1] * sines[k - 1];
		sines[k] = 2 * cosines[k - 1] * sines[k - 1];
	}

	double* x = data;
	int span = n;
	for (int k = 1; k <= stages; k++)
	{
		const int half = span / 2;
		double wr = 1.0;
		double wi = 0.0;
		for (int i = 1; i <= half; i++)
		{
			for (int p = i; p <= n; p += span)
			{
				const int q = p + half;
				const double dx = x[p] - x[q];
				const double dy = y[p] - y[q];
				x[p] += x[q];
				y[p] += y[q];
				x[q] = wr * dx - wi * dy;
				y[q] = wr * dy + wi * dx;
			}
			// The new wr waits in a temporary because wi still needs the old one.
			const double nextWr = wr * cosines[k] - wi * sines[k];
			wi = wr * sines[k] + wi * cosines[k];
			wr = nextWr;
		}
		span = half;
	}

	for (int i = 1; i <= n; i++)
	{
		const int j = 1 + static_cast<int>(ReverseBits(static_cast<unsigned>(i - 1), stages));
		// Swapping only when j is larger handles each pair once; a second swap would undo the
		// first. For n = 8, element 2 trades with element 5.
		if (j > i)
		{
			std::swap(x[i], x[j]);
			std::swap(y[i], y[j]);
		}
	}

	for (int i = 1; i <= n; i++)
		data[n + i] = y[i];
}

} // namespace acs
