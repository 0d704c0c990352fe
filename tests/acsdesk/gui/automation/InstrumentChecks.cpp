/*
 * Turns the instrument's text replies into numbers and measures the RMS of a sampled sine by a
 * least-squares fit.
 */
#include "InstrumentChecks.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>

double Number(const std::string& text)
{
	double value = 0;
	const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	// The failure is not fatal: value stays 0 and the test goes on.
	EXPECT_EQ(error, std::errc()) << text;
	return value;
}

double FittedSineRms(const std::vector<double>& samples, double sampleInterval, double frequency)
{
	// Normal equations of a*sin + b*cos + c, solved by Gauss-Jordan elimination.
	double m[3][4] = {};
	for (size_t i = 0; i < samples.size(); i++)
	{
		const double phase = 2 * M_PI * frequency * sampleInterval * static_cast<double>(i);
		const double basis[3] = {std::sin(phase), std::cos(phase), 1.0};
		for (int r = 0; r < 3; r++)
		{
			for (int c = 0; c < 3; c++)
				m[r][c] += basis[r] * basis[c];
			m[r][3] += basis[r] * samples[i];
		}
	}
	for (int pivot = 0; pivot < 3; pivot++)
		for (int r = 0; r < 3; r++)
			if (r != pivot)
			{
				// Taken before the inner loop, which overwrites m[r][pivot] first.
				const double factor = m[r][pivot] / m[pivot][pivot];
				for (int c = pivot; c < 4; c++)
					m[r][c] -= factor * m[pivot][c];
			}
	const double a = m[0][3] / m[0][0];
	const double b = m[1][3] / m[1][1];
	// The offset c is left out; a = 3 and b = 4 give sqrt(12.5), about 3.54.
	return std::sqrt((a * a + b * b) / 2);
}
