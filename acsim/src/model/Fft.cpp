#include "Fft.h"

#include <cmath>
#include <numbers>

namespace acsim {

namespace {

bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

void Radix2(std::vector<std::complex<double>>& a, bool inverse)
{
	const size_t n = a.size();
	for (size_t i = 1, j = 0; i < n; i++)
	{
		size_t bit = n >> 1;
		for (; j & bit; bit >>= 1)
			j ^= bit;
		j ^= bit;
		if (i < j)
			std::swap(a[i], a[j]);
	}
	for (size_t len = 2; len <= n; len <<= 1)
	{
		const double angle = 2 * std::numbers::pi / static_cast<double>(len) * (inverse ? 1 : -1);
		const std::complex<double> step(std::cos(angle), std::sin(angle));
		for (size_t i = 0; i < n; i += len)
		{
			std::complex<double> w(1);
			for (size_t k = 0; k < len / 2; k++)
			{
				const auto u = a[i + k];
				const auto v = a[i + k + len / 2] * w;
				a[i + k] = u + v;
				a[i + k + len / 2] = u - v;
				w *= step;
			}
		}
	}
	if (inverse)
		for (auto& x : a)
			x /= static_cast<double>(n);
}

std::vector<std::complex<double>> Bluestein(const std::vector<std::complex<double>>& x)
{
	const size_t n = x.size();
	size_t m = 1;
	while (m < 2 * n - 1)
		m <<= 1;
	// The chirp's angle is reduced modulo 2n in integers so that it stays exact for long inputs.
	std::vector<std::complex<double>> chirp(n);
	for (size_t k = 0; k < n; k++)
	{
		const size_t k2 = (k * k) % (2 * n);
		const double angle = std::numbers::pi * static_cast<double>(k2) / static_cast<double>(n);
		chirp[k] = {std::cos(angle), -std::sin(angle)};
	}
	std::vector<std::complex<double>> a(m), b(m);
	for (size_t k = 0; k < n; k++)
		a[k] = x[k] * chirp[k];
	b[0] = std::conj(chirp[0]);
	for (size_t k = 1; k < n; k++)
		b[k] = b[m - k] = std::conj(chirp[k]);
	Radix2(a, false);
	Radix2(b, false);
	for (size_t i = 0; i < m; i++)
		a[i] *= b[i];
	Radix2(a, true);
	std::vector<std::complex<double>> result(n);
	for (size_t k = 0; k < n; k++)
		result[k] = a[k] * chirp[k];
	return result;
}

} // namespace

std::vector<std::complex<double>> Fft(std::vector<std::complex<double>> data)
{
	if (data.size() <= 1)
		return data;
	if (IsPowerOfTwo(data.size()))
	{
		Radix2(data, false);
		return data;
	}
	return Bluestein(data);
}

} // namespace acsim
