// The instrument's error queue: numbers and texts as the source reports them to "SYST:ERR?".
#pragma once

#include <cstddef>
#include <deque>

namespace acsim {

class ErrorQueue
{
public:
	void Push(int number);
	// The oldest error, 0 when the queue is empty.
	int Pop();
	void Clear() { m_errors.clear(); }
	bool Empty() const { return m_errors.empty(); }
	static const char* Text(int number);

private:
	static constexpr size_t kCapacity = 16;
	std::deque<int> m_errors;
};

} // namespace acsim
