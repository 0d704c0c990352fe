// The emulator's instrument in-process, behind one SCPI session, on a clock the test steps.
#pragma once

#include "model/Instrument.h"
#include "scpi/ScpiSession.h"

#include <string>

namespace acsim {

// Keeps the replies; with `holding` set they count as unread until taken.
class CollectingSink final : public ReplySink
{
public:
	void Deliver(std::string reply) override { text += reply; }
	bool HasUnsent() const override { return holding && !text.empty(); }
	void DiscardUnsent() override { text.clear(); }

	std::string text;
	bool holding = false;
};

class VirtualSource
{
public:
	explicit VirtualSource(const std::string& model = "3522B", int option = 20, const LoadSpec& load = {},
		const EutSpec& eut = {})
		: instrument(*LookupModel(model, option), load, eut, clock)
		, session(instrument, format, sink, Interface::Network)
	{
	}

	void Send(const std::string& message) { session.Receive(message + "\n"); }

	// Sends a message and lets virtual time run (at most a minute) until its reply is complete.
	std::string Query(const std::string& message)
	{
		sink.text.clear();
		Send(message);
		for (int step = 0; step < 6000 && session.Waiting(); step++)
			Pass(0.01);
		std::string reply;
		reply.swap(sink.text);
		if (!reply.empty() && reply.back() == '\n')
			reply.pop_back();
		return reply;
	}

	void Pass(double seconds)
	{
		clock.Advance(seconds);
		instrument.Advance();
		session.Resume();
	}

	ManualClock clock;
	Instrument instrument;
	ReplyFormat format;
	CollectingSink sink;
	ScpiSession session;
};

} // namespace acsim
