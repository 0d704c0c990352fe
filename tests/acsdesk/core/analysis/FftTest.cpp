/*
 * Checks the in-place transform against a slow direct sum, against the known lines of a sine and a
 * constant, and for its refusal of unsuitable sizes. Samples go in at indices 1 to n. Line k comes
 * back with its real part at k + 1 and its imaginary part at n + k + 1, so a buffer needs 2n + 1
 * elements.
 */
#include "analysis/Fft.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr int N = 1024;

// The textbook transform with the exact full circle.
std::vector<std::complex<double>> DirectDft(const std::vector<double>& x)
{
	const size_t n = x.size();
	std::vector<std::complex<double>> lines(n);
	// Taking k * j modulo n keeps the angle within one circle, so large products cost no
	// precision: with n = 1024, 1023 * 1023 leaves 1.
	for (size_t k = 0; k < n; k++)
		for (size_t j = 0; j < n; j++)
			lines[k] += x[j] * std::polar(1.0, -2 * M_PI * static_cast<double>(k * j % n) / static_cast<double>(n));
	return lines;
}

// The -7 fill leaves junk in the imaginary half, so a transform that took it as input would give
// wrong lines.
std::vector<double> Transform(const std::vector<double>& x)
{
	const int n = static_cast<int>(x.size());
	std::vector<double> data(2 * x.size() + 1, -7.0);
	std::copy(x.begin(), x.end(), data.begin() + 1);
	acs::ComputeFft(data.data(), n);
	return data;
}

} // namespace

TEST(ComputeFft, SineOfAmplitudeAGives512AInLineOne)
{
	const double a = 3.5;
	std::vector<double> x(N);
	for (int i = 0; i < N; i++)
		x[i] = a * std::sin(2 * M_PI * i / N);
	const std::vector<double> data = Transform(x);
	const std::vector<std::complex<double>> exact = DirectDft(x);

	const double magnitude = std::hypot(data[2], data[N + 2]);
	// 512 * 3.5 = 1792, with a tolerance of about 0.018.
	EXPECT_NEAR(512 * a, magnitude, 512 * a * 1e-5);
	EXPECT_NEAR(std::abs(exact[1]), magnitude, std::abs(exact[1]) * 1e-5);
	// The full circle of 6.28319256 instead of 2π shows in the sixth significant digit (511.9997·A).
	EXPECT_GT(std::fabs(std::abs(exact[1]) - magnitude), std::abs(exact[1]) * 1e-7);
	// The line lies on the negative imaginary axis: the forward transform of a sine.
	EXPECT_LT(data[N + 2], 0);
	EXPECT_NEAR(0, data[2], 512 * a * 1e-4);
}

// The near-2π constant shifts the higher lines a little more than line 1.
TEST(ComputeFft, AgreesWithTheDirectTransformToFourDigits)
{
	std::mt19937 generator(7);
	std::uniform_real_distribution<double> uniform(-1, 1);
	for (int n : {2, 8, 64, N})
	{
		std::vector<double> x(static_cast<size_t>(n));
		for (double& v : x)
			v = uniform(generator);
		const std::vector<double> data = Transform(x);
		const std::vector<std::complex<double>> exact = DirectDft(x);
		// The tolerance scales with the largest line because the relative error of a line near
		// zero says little.
		double largest = 0;
		for (const auto& line : exact)
			largest = std::max(largest, std::abs(line));
		for (int k = 0; k < n; k++)
		{
			EXPECT_NEAR(exact[k].real(), data[k + 1], largest * 5e-5) << "n " << n << " line " << k;
			EXPECT_NEAR(exact[k].imag(), data[n + k + 1], largest * 5e-5) << "n " << n << " line " << k;
		}
	}
}

TEST(ComputeFft, ConstantInputHasOnlyTheDcLine)
{
	const std::vector<double> data = Transform(std::vector<double>(N, 0.75));
	EXPECT_DOUBLE_EQ(N * 0.75, data[1]);
	for (int k = 1; k < N; k++)
		ASSERT_EQ(0, data[k + 1]) << k;
	for (int k = 0; k < N; k++)
		ASSERT_EQ(0, data[N + k + 1]) << k;
}

TEST(ComputeFft, RefusesSizesThatAreNoPowerOfTwo)
{
	std::vector<double> data(64, 1.0);
	for (int n : {0, 1, 3, 12, -4})
		EXPECT_THROW(acs::ComputeFft(data.data(), n), std::invalid_argument) << n;
	// A refused size must leave the samples untouched.
	EXPECT_EQ(1.0, data[1]);
}
