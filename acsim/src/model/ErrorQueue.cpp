#include "ErrorQueue.h"

namespace acsim {

namespace {

struct ErrorEntry
{
	int number;
	const char* text;
};

constexpr ErrorEntry kErrors[] = {
	{0, "No error."},
	{-100, "Command error"},
	{-101, "Invalid character"},
	{-102, "Syntax error"},
	{-103, "Invalid separator"},
	{-104, "Data type error."},
	{-108, "Too many parameters"},
	{-112, "Mnemonic too long. 12 characters max"},
	{-121, "Invalid character in number"},
	{-123, "Numeric overflow; exponent magnitude > 32k"},
	{-128, "Numeric data not allowed"},
	{-141, "Invalid character data"},
	{-150, "String data error"},
	{-200, "Execution error"},
	{-221, "Settings conflict; check current device state"},
	{-222, "Data out of range"},
	{-224, "Illegal parameter"},
	{-350, "Too many errors. Last error lost"},
	{-410, "Query interrupted"},
	{-420, "Query unterminated; incomplete programming message recieved"},
	{-430, "Query deadlocked; too many queries in command string"},
	{-440, "Query unterminated; after indefinite response"},
	{600, "Systems in mode:list have different lengths"},
	{601, "Requested voltage and waveform exceeds peak voltage capability"},
	{602, "Requested voltage and waveform exceeds transformer volt-second rating"},
	{603, "Command only applies to RS-232 interface"},
	{604, "Trigger received before requested number of pre-trigger readings"},
	{605, "Requested RMS current too high for voltage range"},
	{606, "Waveform data not defined"},
	{607, "VOLT, VOLT:SLEW, and FUNC:SHAPE modes incompatible"},
};

} // namespace

void ErrorQueue::Push(int number)
{
	if (m_errors.size() < kCapacity)
		m_errors.push_back(number);
	else
		m_errors.back() = -350;
}

int ErrorQueue::Pop()
{
	if (m_errors.empty())
		return 0;
	const int number = m_errors.front();
	m_errors.pop_front();
	return number;
}

const char* ErrorQueue::Text(int number)
{
	for (const ErrorEntry& e : kErrors)
		if (e.number == number)
			return e.text;
	return "Execution error";
}

} // namespace acsim
