// The instrument's command set: header patterns with their set and query handlers.
#pragma once

#include "Header.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace acsim {

class ScpiSession;

// What one command of a message gets to work with.
struct CommandContext
{
	ScpiSession& session;
	const std::vector<std::string>& params;
	const std::vector<int>& suffixes;
	std::string& reply;   // a query appends its reply here
	bool wait = false;    // set by a query that cannot answer yet; it runs again later
	// The whole reply when it is a text kept elsewhere (a formatted array), instead of `reply`.
	std::shared_ptr<const std::string> sharedReply;

	void Error(int number) const;
	// Parameter count check: pushes -108 (too many) or -104 (missing) and returns false.
	bool Count(size_t least, size_t most) const;
	// A number within [min, max] (MINimum/MAXimum accepted); pushes -104/-121/-222 and returns false.
	bool Number(size_t index, double min, double max, double& value) const;
	bool Integer(size_t index, double min, double max, int& value) const;
	bool Boolean(size_t index, bool& value) const;
	// Index of the choice (SCPI short/long forms) the parameter names; -1 after pushing -224.
	int Choice(size_t index, std::initializer_list<const char*> choices) const;
	// The query's MINimum/MAXimum parameter: -1, +1, or 0 when there is none.
	int Bound() const;
	void ReplyNumber(double value);
	void ReplyText(std::string_view text);
	// A reply that is kept and sent again unchanged: it goes out without being copied when it is all the reply.
	void ReplyShared(std::shared_ptr<const std::string> text);
};

using CommandHandler = std::function<void(CommandContext&)>;

struct CommandEntry
{
	HeaderPattern pattern;
	CommandHandler set;
	CommandHandler query;
};

const std::vector<CommandEntry>& CommandTable();
// "*IDN" and the like, by upper-cased name with the "?" when a query.
const CommandHandler* CommonCommand(const std::string& name);

// C-locale number text as the instrument answers it.
std::string FormatNumber(double value);

} // namespace acsim
