/*
 * Splits an address string into interface, primary and secondary address, qualifier, device name
 * and remote part, and swaps plain names for their configured addresses. The parser makes one
 * left-to-right pass with a small cursor class, and malformed text ends it with a thrown
 * LibraryError(1). Name resolution is a separate function that parses nothing, so its result is
 * still address text.
 */
#include "Address.h"

#include "Config.h"
#include "Errors.h"

#include <cctype>

namespace orna {

namespace {

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '-' || c == '.'; }

class AddressReader
{
public:
	explicit AddressReader(std::string_view text) : m_text(text) {}

	bool AtEnd() const { return m_pos >= m_text.size(); }
	// The '\0' given at the end matches no digit, name character or separator, so callers can test
	// it without checking AtEnd first.
	char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
	void Skip() { m_pos++; }

	// After a separator: white space right after it is a syntax error.
	void NoSpace() const
	{
		if (!AtEnd() && std::isspace(static_cast<unsigned char>(Peek())))
			throw LibraryError(1);
	}

	// A decimal number that must not be negative; no digits read as 0.
	int Number()
	{
		bool negative = false;
		if (Peek() == '-' || Peek() == '+')
		{
			negative = Peek() == '-';
			Skip();
		}
		long long value = 0;
		bool digits = false;
		while (IsDigit(Peek()))
		{
			value = value * 10 + (Peek() - '0');
			// Checked after each digit, so value stays within int range and the next
			// multiplication cannot overflow long long.
			if (value > 0x7FFFFFFF)
				throw LibraryError(1);
			digits = true;
			Skip();
		}
		if (negative && digits && value != 0)
			throw LibraryError(1);
		return static_cast<int>(value);
	}

	std::string_view Until(std::string_view stops)
	{
		const size_t start = m_pos;
		// The AtEnd test is needed here: '\0' is not among the stops, so Peek alone would never
		// end the loop.
		while (!AtEnd() && stops.find(Peek()) == std::string_view::npos)
			Skip();
		return m_text.substr(start, m_pos - start);
	}

	std::string_view Word()
	{
		const size_t start = m_pos;
		while (IsNameChar(Peek()))
			Skip();
		return m_text.substr(start, m_pos - start);
	}

	std::string_view Rest()
	{
		const std::string_view rest = m_text.substr(m_pos);
		m_pos = m_text.size();
		return rest;
	}

private:
	std::string_view m_text;
	size_t m_pos = 0;
};

} // namespace

ParsedAddress ParseAddress(std::string_view address)
{
	ParsedAddress parsed;
	AddressReader reader(address);
	parsed.interfacePart = reader.Until(",;[:");
	if (reader.Peek() == ',')
	{
		reader.Skip();
		reader.NoSpace();
		if (IsLetter(reader.Peek()))
		{
			const std::string_view word = reader.Word();
			if (word.substr(0, 4) == "cmdr")
				parsed.primary = -2;
			else
			{
				parsed.primary = -3;
				parsed.deviceName = std::string(word);
			}
		}
		else
		{
			parsed.primary = reader.Number();
			if (reader.Peek() == ',')
			{
				reader.Skip();
				reader.NoSpace();
				parsed.secondary = reader.Number();
			}
		}
	}
	// The optional parts are tried in one fixed order, so a qualifier after the bracketed name is
	// rejected.
	if (reader.Peek() == ';')
	{
		reader.Skip();
		reader.NoSpace();
		parsed.qualifier = reader.Number();
	}
	if (reader.Peek() == '[')
	{
		// A name may come after the comma or in brackets, not both: "lan,a[b]" fails.
		if (parsed.deviceName)
			throw LibraryError(1);
		reader.Skip();
		parsed.deviceName = std::string(reader.Until("]"));
		if (reader.Peek() == ']')
			reader.Skip();
	}
	if (reader.Peek() == ':')
	{
		// Everything left belongs to the remote part, including further separators.
		reader.Skip();
		parsed.remote = std::string(reader.Rest());
	}
	// Catches leftovers: in "gpib0,5x" Number stops at x, which starts no part.
	if (!reader.AtEnd())
		throw LibraryError(1);
	return parsed;
}

bool IsPlainName(std::string_view text)
{
	if (text.empty() || !IsLetter(text.front()))
		return false;
	if (!IsLetter(text.back()) && !IsDigit(text.back()))
		return false;
	for (const char c : text)
		if (!IsNameChar(c))
			return false;
	return true;
}

std::string ResolveDeviceName(std::string_view address)
{
	// Text with a separator, such as "gpib0,5", skips the lookup and comes back unchanged.
	if (!IsPlainName(address))
		return std::string(address);
	const std::string entry = LibraryConfiguration().store.Read("Devices", address, DevicesSentinel, 256);
	if (entry == DevicesSentinel)
		return std::string(address);
	return entry.substr(0, 255);
}

} // namespace orna
