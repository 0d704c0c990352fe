/*
 * Collects client bytes into lines, cuts each line into units at ";", runs the handler of each
 * unit and joins the query replies into one answer. Receive starts a message and Run works through
 * its units. A query that cannot answer yet makes Run return with m_next still on it, and Resume
 * enters Run again at that unit. The header cache is one static object without a lock, shared by
 * the sessions, so they have to run on one thread.
 */
#include "ScpiSession.h"

#include "Commands.h"

#include <cctype>
#include <charconv>
#include <unordered_map>

namespace acsim {

namespace {

// Longest message kept while waiting for its end; a client that never ends one loses it.
constexpr size_t kMaxMessage = 8 * 1024 * 1024;
constexpr size_t kMaxMnemonic = 12;

std::string_view Trim(std::string_view text)
{
	while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
		text.remove_prefix(1);
	while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
		text.remove_suffix(1);
	return text;
}

// Splits at a separator that is not inside a double-quoted string; the parts view the text.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator)
{
	std::vector<std::string_view> parts;
	parts.reserve(8);
	bool quoted = false;
	size_t start = 0;
	for (size_t i = 0; i < text.size(); i++)
	{
		if (text[i] == '"')
			quoted = !quoted;
		else if (text[i] == separator && !quoted)
		{
			parts.push_back(text.substr(start, i - start));
			start = i + 1;
		}
	}
	// The last part is added even when empty, so "a;" gives two parts. ParseHeader rejects an
	// empty part, while Run skips an empty unit but keeps an empty parameter.
	parts.push_back(text.substr(start));
	return parts;
}

std::string Upper(std::string_view text)
{
	std::string upper(text);
	for (char& c : upper)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	return upper;
}

// Header text to mnemonics; 0 or the error number.
int ParseHeader(std::string_view text, std::vector<Mnemonic>& header)
{
	header.reserve(header.size() + 8);
	for (const std::string_view part : SplitOutsideQuotes(text, ':'))
	{
		if (part.empty())
			return -102;
		size_t letters = 0;
		while (letters < part.size() && std::isalpha(static_cast<unsigned char>(part[letters])))
			letters++;
		size_t digits = letters;
		while (digits < part.size() && std::isdigit(static_cast<unsigned char>(part[digits])))
			digits++;
		if (letters == 0 || digits != part.size())
			return -101;
		if (letters > kMaxMnemonic)
			return -112;
		Mnemonic m{Upper(part.substr(0, letters)), -1};
		if (digits > letters)
		{
			// A suffix too large for an int fails here and ends as -102.
			const auto [end, ec] = std::from_chars(part.data() + letters, part.data() + digits, m.suffix);
			if (ec != std::errc() || end != part.data() + digits)
				return -102;
		}
		header.push_back(std::move(m));
	}
	return 0;
}

// A null entry records that nothing matched; it is cached too, so a repeated unknown header does
// not search the table again.
struct Resolved
{
	const CommandEntry* entry = nullptr;
	std::vector<int> suffixes;
};

// Header matching is the costly part of a command; most clients repeat the same few headers.
const Resolved& Resolve(const std::vector<Mnemonic>& header)
{
	static std::unordered_map<std::string, Resolved> cache;
	// Bounded, whatever headers a client makes up.
	constexpr size_t kCacheLimit = 4096;
	// Emptying comes before the lookup, so the reference returned stays valid until a later call.
	if (cache.size() >= kCacheLimit)
		cache.clear();
	// Built in one buffer kept from call to call, like the cache.
	static std::string key;
	// "VOLT:SEQ3" gives the key "VOLT-1:SEQ3:". The suffix belongs in the key because the cached
	// result holds the suffix values.
	key.clear();
	for (const Mnemonic& m : header)
	{
		char suffix[16];
		const char* end = std::to_chars(suffix, suffix + sizeof suffix, m.suffix).ptr;
		((key += m.name).append(suffix, static_cast<size_t>(end - suffix))) += ':';
	}
	const auto found = cache.find(key);
	if (found != cache.end())
		return found->second;
	Resolved resolved;
	for (const CommandEntry& entry : CommandTable())
	{
		if (entry.pattern.Match(header, resolved.suffixes))
		{
			resolved.entry = &entry;
			break;
		}
	}
	if (!resolved.entry)
		resolved.suffixes.clear();
	return cache.emplace(key, resolved).first->second;
}

} // namespace

// Only references are kept, so the instrument, the format and the sink must outlive the session.
ScpiSession::ScpiSession(Instrument& inst, ReplyFormat& replyFormat, ReplySink& sink, Interface interfaceKind)
	: instrument(inst)
	, format(replyFormat)
	, kind(interfaceKind)
	, m_sink(sink)
{
}

void ScpiSession::Receive(std::string_view bytes)
{
	m_input.append(bytes);
	for (;;)
	{
		const size_t end = m_input.find('\n');
		if (end == std::string::npos)
			break;
		std::string message = m_input.substr(0, end);
		m_input.erase(0, end + 1);
		// Blank lines are passed over before the interruption check, so an extra line end does not
		// cancel a reply.
		if (Trim(message).empty())
			continue;
		// A new message while the last reply is still unread (or not even made) interrupts that query.
		if (m_waiting || m_sink.HasUnsent())
		{
			instrument.Errors().Push(-410);
			m_sink.DiscardUnsent();
			m_waiting = false;
			measuring = false;
		}
		Start(std::move(message));
	}
	// Complete messages have been taken out by now, so the limit applies to the unfinished rest
	// alone.
	if (m_input.size() > kMaxMessage)
	{
		m_input.clear();
		instrument.Errors().Push(-102);
	}
}

void ScpiSession::Start(std::string message)
{
	m_message = std::move(message);
	// Cut from m_message after the move, since the units view its characters; the string must not
	// change until the message is done.
	m_units = SplitOutsideQuotes(m_message, ';');
	m_next = 0;
	m_path.clear();
	m_reply.clear();
	m_sharedReply.reset();
	m_replied = false;
	Run();
}

void ScpiSession::Resume()
{
	if (m_waiting)
		Run();
}

void ScpiSession::Run()
{
	// Cleared first; a unit that still cannot answer sets it again below.
	m_waiting = false;
	for (; m_next < m_units.size(); m_next++)
	{
		std::string_view unit = Trim(m_units[m_next]);
		if (unit.empty())
			continue;
		instrument.Advance();
		const bool absolute = unit.front() == ':';
		if (absolute)
			unit.remove_prefix(1);
		size_t headerEnd = 0;
		while (headerEnd < unit.size() && !std::isspace(static_cast<unsigned char>(unit[headerEnd])))
			headerEnd++;
		std::string_view headerText = unit.substr(0, headerEnd);
		const std::string_view paramText = Trim(unit.substr(headerEnd));
		const bool query = !headerText.empty() && headerText.back() == '?';
		if (query)
			headerText.remove_suffix(1);

		std::vector<std::string> params;
		if (!paramText.empty())
			for (const std::string_view p : SplitOutsideQuotes(paramText, ','))
				params.emplace_back(Trim(p));

		std::string reply;
		std::vector<int> noSuffixes;
		const CommandHandler* handler = nullptr;
		const std::vector<int>* suffixes = &noSuffixes;
		std::vector<Mnemonic> header;
		const bool common = !headerText.empty() && headerText.front() == '*';
		if (common)
		{
			handler = CommonCommand(Upper(headerText) + (query ? "?" : ""));
			if (!handler)
			{
				instrument.Errors().Push(-100);
				continue;
			}
		}
		else
		{
			// A header without a leading ":" continues from the path of the last command: after
			// "SOUR:VOLT 5", the unit "CURR 1" is read as SOUR:CURR.
			header = absolute ? std::vector<Mnemonic>{} : m_path;
			const int error = ParseHeader(headerText, header);
			if (error != 0)
			{
				instrument.Errors().Push(error);
				continue;
			}
			const Resolved& resolved = Resolve(header);
			if (resolved.entry)
			{
				handler = query ? &resolved.entry->query : &resolved.entry->set;
				suffixes = &resolved.suffixes;
			}
			if (!handler || !*handler)
			{
				instrument.Errors().Push(-100);
				continue;
			}
		}

		CommandContext context{*this, params, *suffixes, reply};
		(*handler)(context);
		// Returning skips the loop's increment, so the same unit is parsed and its handler called
		// again on Resume. Whatever it put in the local reply is dropped, while the replies of
		// earlier units stay in the members.
		if (context.wait)
		{
			m_waiting = true;
			return;
		}
		// Common commands leave the path as it is, as do units that ended in an error above. The
		// header has at least one mnemonic here, because ParseHeader refuses an empty one.
		if (!common)
		{
			header.pop_back();
			m_path = std::move(header);
		}
		if (query && (!reply.empty() || context.sharedReply))
		{
			// A second reply ends the sharing: the kept text is copied into m_reply so that ";"
			// and the new reply can follow it.
			if (m_replied)
			{
				if (m_sharedReply)
				{
					m_reply = *m_sharedReply;
					m_sharedReply.reset();
				}
				(m_reply += ';') += context.sharedReply ? *context.sharedReply : reply;
			}
			else if (context.sharedReply)
				m_sharedReply = std::move(context.sharedReply);
			else
				m_reply = std::move(reply);
			m_replied = true;
		}
	}
	m_units.clear();
	if (m_replied)
	{
		// DeliverLine adds the line end itself, whereas m_reply needs it here.
		if (m_sharedReply)
			m_sink.DeliverLine(std::move(m_sharedReply));
		else
		{
			m_reply += '\n';
			m_sink.Deliver(std::move(m_reply));
		}
		m_reply.clear();
		m_sharedReply.reset();
		m_replied = false;
	}
}

} // namespace acsim
