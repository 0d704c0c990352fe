// One client's conversation with the instrument: its input, its place in the command tree, and replies.
// Several sessions (one per connection) share one instrument.
#pragma once

#include "Header.h"

#include "../model/Instrument.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace acsim {

// Where a session's replies go: the transport sends what it can at once and keeps the rest.
class ReplySink
{
public:
	virtual ~ReplySink() = default;
	virtual void Deliver(std::string reply) = 0;
	// A reply that is a kept text and the line end; a transport that can sends it from where it is.
	virtual void DeliverLine(std::shared_ptr<const std::string> text) { Deliver(*text + '\n'); }
	// A reply (or part of one) the client has not taken yet.
	virtual bool HasUnsent() const = 0;
	virtual void DiscardUnsent() = 0;
};

enum class Interface { Network, Serial };

// Instrument-wide reply format ("FORM:DATA", "FORM:BORD") lives with the command layer.
struct ReplyFormat
{
	bool binary = false;
	bool swapped = false;
};

class ScpiSession
{
public:
	ScpiSession(Instrument& instrument, ReplyFormat& format, ReplySink& sink, Interface kind);

	// Bytes from the client; every complete message (ended by "\n") is executed.
	void Receive(std::string_view bytes);
	// Lets a message that waits for an acquisition go on; call when time has passed or the instrument changed.
	void Resume();
	bool Waiting() const { return m_waiting; }

	// State the command handlers use.
	Instrument& instrument;
	ReplyFormat& format;
	const Interface kind;
	bool measuring = false; // a "MEAS" query of this session started its own acquisition

private:
	void Start(std::string message);
	void Run();

	ReplySink& m_sink;
	std::string m_input;
	std::string m_message;
	std::vector<std::string_view> m_units; // the message's units, viewing m_message
	size_t m_next = 0;
	std::vector<Mnemonic> m_path;
	std::string m_reply;
	std::shared_ptr<const std::string> m_sharedReply; // the whole reply so far, when it is a kept text
	bool m_replied = false;
	bool m_waiting = false;
};

} // namespace acsim
