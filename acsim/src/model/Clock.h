// Time for the instrument model, in seconds since the instrument was made. Tests step it by hand.
#pragma once

#include <chrono>

namespace acsim {

class Clock
{
public:
	virtual ~Clock() = default;
	virtual double Now() const = 0;
};

class SteadyClock final : public Clock
{
public:
	double Now() const override
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
	}

private:
	std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

class ManualClock final : public Clock
{
public:
	double Now() const override { return m_now; }
	void Advance(double seconds) { m_now += seconds; }

private:
	double m_now = 0;
};

} // namespace acsim
