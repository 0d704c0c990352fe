/*
 * Supplies the defaults for kinds that lack an operation, the factory, and the state that keeps
 * replies matched to their queries. NoteRead records how a read ended, FinishReply drains a reply
 * that was cut, and Resync uses both results before the next send. Draining and discarding go
 * through the virtual ReadChunk and DiscardPending, so each kind brings its own device access.
 */
#include "transport/Transport.h"

#include "transport/GpibTransport.h"
#include "transport/LibraryTransport.h"
#include "transport/SerialTransport.h"
#include "transport/SimulationTransport.h"

#include <algorithm>
#include <vector>

namespace acs {

namespace {

constexpr size_t DiscardChunk = 65536;
// A late reply normally comes within the timeout of its query; waiting longer than this after every
// failure would make the program sluggish for a reply that never comes.
constexpr int LongestQuietPeriodMs = 2000;

} // namespace

int Transport::ReadRaw(uint8_t*, size_t, size_t& received)
{
	received = 0;
	return IO_SUCCESS;
}

int Transport::ReadUntil(std::string&, std::string_view, size_t)
{
	return 0;
}

void Transport::SetTimeout(int) {}

int Transport::NextProbe(bool, ProbeCandidate&)
{
	return -1;
}

void Transport::SetError(int32_t result, std::string text)
{
	m_error.result = result;
	m_error.text = std::move(text);
}

int Transport::ReadChunk(char*, size_t, size_t& received, bool& ended)
{
	received = 0;
	ended = true;
	return IO_SUCCESS;
}

void Transport::DiscardPending() {}

void Transport::ResetState()
{
	m_step = Step::InStep;
	m_hungUp = false;
}

void Transport::NoteRead(int result, bool ended)
{
	// An error outranks ended: a failed read is out of step even if its last byte closed a
	// message.
	if (result != IO_SUCCESS)
		m_step = Step::OutOfStep;
	else if (!ended)
		m_step = Step::Unfinished;
	else
		m_step = Step::InStep;
}

bool Transport::FinishReply()
{
	if (m_step != Step::Unfinished)
		return true;
	std::vector<char> discard(DiscardChunk);
	for (size_t total = 0; total < IO_LONGEST_REPLY;)
	{
		size_t received = 0;
		bool ended = false;
		const int result = ReadChunk(discard.data(), discard.size(), received, ended);
		total += received;
		if (result != IO_SUCCESS)
		{
			m_step = Step::OutOfStep;
			return false;
		}
		if (ended)
		{
			m_step = Step::InStep;
			return true;
		}
		// A read that succeeds with no bytes and no end would otherwise repeat forever, since
		// total would not grow.
		if (received == 0)
			break;
	}
	m_step = Step::OutOfStep;
	SetError(IO_READ_FAILED,
		"The reply did not end within " + std::to_string(IO_LONGEST_REPLY) + " bytes; the rest is discarded.");
	return false;
}

void Transport::Resync()
{
	if (m_step == Step::Unfinished)
		FinishReply();
	// Tested after FinishReply, not as an alternative to it, because a failed drain turns the
	// state to out of step.
	if (m_step == Step::OutOfStep)
		DiscardPending();
	m_step = Step::InStep;
	// What went wrong with the earlier reply is not the fault of what is sent now.
	ClearError();
}

int Transport::QuietPeriodMs(int timeoutMs)
{
	// So 0 becomes 1, 500 stays 500 and 5000 becomes 2000.
	return std::clamp(timeoutMs, 1, LongestQuietPeriodMs);
}

std::unique_ptr<Transport> MakeTransport(IOType type)
{
	switch (type)
	{
	case IOT_QXIB:
		return std::make_unique<LibraryTransport>();
	case IOT_GPIB:
		return std::make_unique<GpibTransport>();
	case IOT_SERIAL:
		return std::make_unique<SerialTransport>();
	case IOT_SIMULATION:
		return std::make_unique<SimulationTransport>();
	}
	// Reached when the integer behind type matches no enumerator, so callers must check for null.
	return nullptr;
}

} // namespace acs
