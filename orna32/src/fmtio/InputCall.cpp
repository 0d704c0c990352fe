// The input half of the engine: replies parsed into the caller's variables.
#include "FormatArguments.h"
#include "FormatDirective.h"
#include "FormattedStream.h"
#include "NumberText.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orna {

namespace {

constexpr int ErrorBadParameter = 5;
constexpr int ErrorBadFormat = 13;
constexpr int ErrorOverflow = 16;
constexpr int ErrorIo = 17;

// Size of the stack buffer in ReadNumber; NumberInBuffer declines longer numbers, so both paths
// cut at the same length.
constexpr size_t NumberTextLimit = 350;

// Takes letters up to F whatever the radix, so callers must also compare the result with their
// radix: 'b' gives 11, a digit in base 16 but the end of a number in base 8.
int DigitValue(unsigned char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

constexpr auto DecimalNumberSet = []
{
	std::array<bool, 256> set{};
	for (const char c : std::string_view("-+.0123456789eE"))
		set[static_cast<unsigned char>(c)] = true;
	return set;
}();

bool InDecimalNumberSet(unsigned char c)
{
	return DecimalNumberSet[c];
}

// The modifiers of one directive, reset before each '%'. A count of -1 means that the format gave
// none. A target is set when the count was written as '#', and conversions that write the count
// back use it.
struct InputDirective
{
	bool suppress = false;
	long long width = -1;
	int* widthTarget = nullptr;
	long long itemLimit = -1;
	int* itemLimitTarget = nullptr;
	long long listCount = -1;
	int* listTarget = nullptr;
	SizeModifier size = SizeModifier::None;
};

void WriteBack(int* target, size_t value)
{
	if (target != nullptr)
		*target = static_cast<int>(value);
}

} // namespace

// Runs one format against one message. Run walks the format, ParseDirective fills m_d, and Convert
// picks the method that takes characters from the stream and stores the result. Methods end the
// call from any depth by throwing StreamStop; Run returns its code, where 0 is no error, with the
// conversions counted so far.
class InputCall
{
public:
	using InputChar = FormattedStream::InputChar;

	InputCall(FormattedStream& stream, FormatArguments& args)
		: m_stream(stream)
		, m_args(args)
	{
	}

	FormatResult Run(const char* format);

private:
	const char* ParseDirective(const char* p);
	// Returns the position of the conversion's last format character.
	const char* Convert(const char* p);

	// Takes a character; the call ends when the message has none left.
	InputChar Take();
	bool IsWhitespace(InputChar c) const { return m_stream.IsWhitespace(c.value); }
	void LiteralRun(const char*& p);
	InputChar SkipForNumber();
	double ReadNumber();
	bool NumberInBuffer(double& value);
	double ParsedNumber(const char* text, size_t length);
	uint32_t ReadInteger(char conversion);
	bool NextListItem();
	// No width means no limit. The methods that use this add a terminating zero beyond the limit,
	// so the caller's array needs one byte more than the width.
	size_t LimitOf(long long width) const { return width < 0 ? SIZE_MAX : static_cast<size_t>(width); }
	void* Destination();

	void Characters();
	bool Word();
	void QuotedWord();
	const char* ScanSet(const char* p);
	void Line(int stop);
	void Numbers(char conversion);
	void Integer(char conversion);
	void Block();
	void ToFile();

	FormattedStream& m_stream;
	FormatArguments& m_args;
	InputDirective m_d;
	int m_conversions = 0;
};

FormatResult FormattedStream::Scan(const char* format, FormatArguments& args)
{
	FormatResult result;
	try
	{
		EnsureReadBuffer();
		StartInputMessage();
	}
	catch (const StreamStop& stop)
	{
		result.error = stop.error;
		return result;
	}
	result = InputCall(*this, args).Run(format);
	// The flush runs after a failed scan too; its own error is reported only if the scan had none,
	// so the first cause is kept.
	if (m_read.perCall)
	{
		try
		{
			ReadFlush();
		}
		catch (const StreamStop& stop)
		{
			if (result.error == 0)
				result.error = stop.error;
		}
	}
	return result;
}

// Points the stream's read fields straight at the caller's text, which must stay valid during the
// call. Marking the message as ended makes the text the whole message, and a character pushed back
// by an earlier call is dropped.
FormatResult FormattedStream::ScanFromMemory(std::string_view text, const char* format, FormatArguments& args)
{
	m_memoryInput = true;
	m_input = text.data();
	m_readFill = text.size();
	m_readIndex = 0;
	m_messageEnded = true;
	m_hasPushBack = false;
	m_inputCount = 0;
	return InputCall(*this, args).Run(format);
}

FormatResult InputCall::Run(const char* format)
{
	try
	{
		const char* p = format;
		while (*p != '\0')
		{
			if (*p == '%')
			{
				m_d = InputDirective{};
				// ParseDirective runs first, so pointers for '#' are taken from the arguments
				// before the destination pointer. Convert returns the last character of the
				// directive, hence the + 1.
				p = Convert(ParseDirective(p + 1)) + 1;
			}
			else if (m_stream.IsWhitespace(static_cast<unsigned char>(*p)))
				++p;
			else
				LiteralRun(p);
		}
	}
	catch (const StreamStop& stop)
	{
		return FormatResult{m_conversions, stop.error};
	}
	return FormatResult{m_conversions, 0};
}

InputCall::InputChar InputCall::Take()
{
	InputChar c;
	if (!m_stream.TakeChar(c))
		throw StreamStop{0};
	return c;
}

// Skips whitespace in the message, then compares character by character with the format. The
// character read when the format reaches '%' belongs to the directive and is pushed back: with
// VOLT%f and the reply VOLT 1.5, the blank goes back and ReadNumber skips it.
void InputCall::LiteralRun(const char*& p)
{
	InputChar c = Take();
	while (IsWhitespace(c))
		c = Take();
	for (;;)
	{
		if (c.value != static_cast<unsigned char>(*p))
		{
			if (*p != '%')
				throw StreamStop{ErrorBadFormat};
			m_stream.PushBack(c);
			return;
		}
		++p;
		if (*p == '\0')
			return;
		c = Take();
	}
}

// A suppressed conversion takes no pointer from the arguments, so later arguments keep their
// places. The conversions treat null as read but do not store.
void* InputCall::Destination()
{
	return m_d.suppress ? nullptr : m_args.Pointer();
}

const char* InputCall::ParseDirective(const char* p)
{
	if (*p == '*')
	{
		m_d.suppress = true;
		++p;
	}
	if (IsDigit(*p) || *p == '#')
	{
		long long value = 0;
		int* target = nullptr;
		if (*p == '#')
		{
			target = static_cast<int*>(m_args.Pointer());
			if (target == nullptr)
				throw StreamStop{ErrorBadParameter};
			value = *target;
			++p;
		}
		else
			value = ReadCount(p);
		if (IsBlockCount(p, 'b', 'b'))
		{
			m_d.itemLimit = std::max(0LL, value);
			m_d.itemLimitTarget = target;
		}
		else
		{
			m_d.width = std::max(0LL, value);
			m_d.widthTarget = target;
		}
	}
	if (*p == ',')
	{
		++p;
		if (*p == '#')
		{
			m_d.listTarget = static_cast<int*>(m_args.Pointer());
			if (m_d.listTarget == nullptr)
				throw StreamStop{ErrorBadParameter};
			m_d.listCount = std::max(0, *m_d.listTarget);
			++p;
		}
		else
			m_d.listCount = ReadCount(p);
	}
	m_d.size = ReadSize(p);
	return p;
}

const char* InputCall::Convert(const char* p)
{
	switch (*p)
	{
	case '%':
		if (Take().value != '%')
			throw StreamStop{ErrorBadFormat};
		return p;
	case 'c':
		Characters();
		break;
	case 's':
		if (!Word())
			throw StreamStop{0};
		break;
	case 'S':
		QuotedWord();
		break;
	case '[':
		return ScanSet(p);
	case 'd':
	case 'f':
	case 'e':
	case 'E':
	case 'g':
	case 'G':
		Numbers(*p);
		return p;
	case 'i':
	case 'u':
	case 'o':
	case 'x':
	case 'X':
		Integer(*p);
		break;
	case 'b':
		Block();
		return p;
	case 't':
		Line(-1);
		break;
	case 'T':
		Line('\n');
		break;
	case 'R':
		Line('\r');
		break;
	case 'F':
		ToFile();
		break;
	case 'n':
		if (auto* target = static_cast<int*>(Destination()))
			*target = static_cast<int>(m_stream.m_inputCount);
		return p;
	// A format that ends inside a directive lands here on its terminating zero, so Run does not
	// step past it.
	default:
		throw StreamStop{ErrorBadFormat};
	}
	++m_conversions;
	return p;
}

// Takes as many characters as the width says, or one without it, whitespace included, and adds no
// terminating zero. A message that ends early still counts with what it gave; one that gives
// nothing ends the call.
void InputCall::Characters()
{
	const size_t wanted = m_d.width < 0 ? 1 : static_cast<size_t>(m_d.width);
	auto* target = static_cast<char*>(Destination());
	size_t taken = 0;
	InputChar c;
	while (taken < wanted && m_stream.TakeChar(c))
	{
		if (target != nullptr)
			target[taken] = static_cast<char>(c.value);
		++taken;
		if (c.end)
			break;
	}
	WriteBack(m_d.widthTarget, taken);
	if (taken == 0 && wanted > 0)
		throw StreamStop{0};
}

// Skips whitespace, then stores up to the next whitespace or the end of the message. Characters
// beyond the width are taken but dropped: %3s on HELLO 1 stores HEL, and the blank after HELLO is
// pushed back. False means that no text was found, which Convert turns into a stop without error
// or count.
bool InputCall::Word()
{
	auto* target = static_cast<char*>(Destination());
	const size_t limit = LimitOf(m_d.width);
	size_t stored = 0;
	InputChar c;
	bool any = m_stream.TakeChar(c);
	while (any && IsWhitespace(c) && !c.end)
		any = m_stream.TakeChar(c);
	if (!any || IsWhitespace(c))
	{
		// The message ended while skipping: the text is empty.
		if (target != nullptr)
			target[0] = '\0';
		WriteBack(m_d.widthTarget, 0);
		return false;
	}
	for (;;)
	{
		if (IsWhitespace(c))
		{
			m_stream.PushBack(c);
			break;
		}
		if (stored < limit)
		{
			if (target != nullptr)
				target[stored] = static_cast<char>(c.value);
			++stored;
		}
		if (c.end || !m_stream.TakeChar(c))
			break;
	}
	if (target != nullptr)
		target[stored] = '\0';
	WriteBack(m_d.widthTarget, stored);
	return true;
}

void InputCall::QuotedWord()
{
	auto* target = static_cast<char*>(Destination());
	const size_t limit = LimitOf(m_d.width);
	size_t stored = 0;
	auto finish = [&]
	{
		if (target != nullptr)
			target[stored] = '\0';
	};
	InputChar c;
	bool any = m_stream.TakeChar(c);
	while (any && IsWhitespace(c) && !c.end)
		any = m_stream.TakeChar(c);
	if (!any || IsWhitespace(c))
	{
		finish();
		throw StreamStop{0};
	}
	if (c.value != '"' || c.end)
	{
		finish();
		return;
	}
	while (m_stream.TakeChar(c))
	{
		if (c.value == '"')
		{
			// The character after a quote decides: a second quote is stored as one, so "a""b"
			// gives a"b, while anything else closes the text and is pushed back.
			InputChar next;
			if (c.end || !m_stream.TakeChar(next))
				break;
			if (next.value != '"')
			{
				m_stream.PushBack(next);
				break;
			}
			c = next;
		}
		if (stored < limit)
		{
			if (target != nullptr)
				target[stored] = static_cast<char>(c.value);
			++stored;
		}
		if (c.end)
			break;
	}
	finish();
}

const char* InputCall::ScanSet(const char* p)
{
	std::bitset<256> members;
	++p;
	const bool complement = *p == '^';
	if (complement)
		++p;
	if (*p == ']' || *p == '-')
		members.set(static_cast<unsigned char>(*p++));
	while (*p != '\0' && *p != ']')
	{
		// A '-' makes a range only between two characters: [A-C] sets A, B and C, while the '-' in
		// [A-] is a member. A range given from high to low adds nothing.
		if (p[1] == '-' && p[2] != '\0' && p[2] != ']')
		{
			const auto first = static_cast<unsigned char>(p[0]);
			const auto last = static_cast<unsigned char>(p[2]);
			for (unsigned c = first; c <= last; ++c)
				members.set(c);
			p += 3;
		}
		else
			members.set(static_cast<unsigned char>(*p++));
	}
	if (*p != ']')
		throw StreamStop{ErrorBadFormat};
	if (complement)
		members.flip();

	auto* target = static_cast<char*>(Destination());
	const size_t limit = LimitOf(m_d.width);
	size_t stored = 0;
	// Taken and put back at once: an exhausted message stops the call here, while a first
	// character outside the set just leaves nothing stored.
	InputChar c = Take();
	m_stream.PushBack(c);
	while (stored < limit && m_stream.TakeChar(c))
	{
		if (!members.test(c.value))
		{
			m_stream.PushBack(c);
			break;
		}
		if (target != nullptr)
			target[stored] = static_cast<char>(c.value);
		++stored;
		if (c.end)
			break;
	}
	// Without a match the target stays untouched and the conversion is not counted, but the format
	// goes on.
	if (stored > 0)
	{
		if (target != nullptr)
			target[stored] = '\0';
		++m_conversions;
	}
	return p;
}

// Keeps whitespace and the stop character itself: %T on AB and a newline stores three characters.
// Beyond the width it reads on to the stop character or the end of the message without storing; a
// stop of -1 stands for no stop character.
void InputCall::Line(int stop)
{
	auto* target = static_cast<char*>(Destination());
	const size_t limit = LimitOf(m_d.width);
	InputChar c = Take();
	size_t stored = 0;
	for (;;)
	{
		if (stored < limit)
		{
			if (target != nullptr)
				target[stored] = static_cast<char>(c.value);
			++stored;
		}
		if (c.end || static_cast<int>(c.value) == stop || !m_stream.TakeChar(c))
			break;
	}
	if (target != nullptr)
		target[stored] = '\0';
	WriteBack(m_d.widthTarget, stored);
}

InputCall::InputChar InputCall::SkipForNumber()
{
	InputChar c = Take();
	while (IsWhitespace(c))
	{
		if (c.end)
			throw StreamStop{0}; // the message ended in the skip
		c = Take();
	}
	return c;
}

// Tries the buffer parse first, which takes nothing when it declines, so the slow path starts from
// the same character. Besides decimals it accepts #B, #Q and #H numbers: #HFF gives 15, then 15 *
// 16 + 15 = 255.
double InputCall::ReadNumber()
{
	double fast = 0;
	if (NumberInBuffer(fast))
		return fast;
	InputChar c = SkipForNumber();
	if (c.value == '#' && !c.end)
	{
		unsigned radix = 0;
		const InputChar letter = Take();
		switch (letter.value)
		{
		case 'B':
		case 'b':
			radix = 2;
			break;
		case 'H':
		case 'h':
			radix = 16;
			break;
		case 'Q':
		case 'q':
			radix = 8;
			break;
		default:
			throw StreamStop{ErrorBadFormat};
		}
		uint64_t value = 0;
		size_t digits = 0;
		InputChar d = letter;
		while (!d.end && m_stream.TakeChar(d))
		{
			const int digit = DigitValue(d.value);
			if (digit < 0 || static_cast<unsigned>(digit) >= radix)
			{
				m_stream.PushBack(d);
				break;
			}
			// The test keeps the step from wrapping in base 16: (2^60 - 1) * 16 + 15 is just the
			// largest 64-bit value. Once at UINT64_MAX the value stays there.
			value = value > (UINT64_MAX >> 4) ? UINT64_MAX : value * radix + static_cast<unsigned>(digit);
			++digits;
		}
		if (digits == 0)
			throw StreamStop{ErrorBadFormat};
		return static_cast<double>(value);
	}

	char text[NumberTextLimit];
	size_t length = 0;
	for (;;)
	{
		if (!InDecimalNumberSet(c.value))
		{
			m_stream.PushBack(c);
			break;
		}
		text[length++] = static_cast<char>(c.value);
		if (c.end || length == NumberTextLimit || !m_stream.TakeChar(c))
			break;
	}
	return ParsedNumber(text, length);
}

double InputCall::ParsedNumber(const char* text, size_t length)
{
	double value = 0;
	switch (ParseDecimal(text, length, value))
	{
	case ParseStatus::Ok:
		return value;
	case ParseStatus::Overflow:
		throw StreamStop{ErrorOverflow};
	case ParseStatus::NoDigits:
		break;
	}
	throw StreamStop{ErrorBadFormat};
}

// The common case of a decimal number that lies whole in the read buffer, parsed where it is in one
// pass. Anything unusual (a run of number characters that goes on after the number, a number that may
// continue in the next fill, errors) is left to the character-by-character path.
[[gnu::always_inline]] inline bool InputCall::NumberInBuffer(double& value)
{
	FormattedStream& s = m_stream;
	// A pushed-back character comes before m_readIndex, so a parse from the index would miss it.
	if (s.m_hasPushBack || s.m_readIndex >= s.m_readFill)
		return false;
	const char* start = s.m_input + s.m_readIndex;
	const char* limit = s.m_input + s.m_readFill;
	const char* p = start;
	const bool negative = *p == '-';
	if (*p == '-' || *p == '+')
		++p;
	if (p == limit || !(IsDigit(*p) || *p == '.'))
		return false;
	double magnitude = 0;
	const char* numberEnd = ShortDecimal(p, limit, magnitude);
	if (numberEnd == nullptr)
	{
		const auto result = std::from_chars(p, limit, magnitude);
		if (result.ec != std::errc())
			return false;
		numberEnd = result.ptr;
	}
	const auto length = static_cast<size_t>(numberEnd - start);
	if (length > NumberTextLimit)
		return false;
	// At the end of the fill, 12 could go on as 1234 in the next one, unless the message ended
	// here. If a number character follows, as in 1.2.3, the slow path must take the whole run: it
	// parses 1.2 and drops the .3.
	if (numberEnd == limit ? !s.m_messageEnded : InDecimalNumberSet(static_cast<unsigned char>(*numberEnd)))
		return false;
	value = negative ? -magnitude : magnitude;
	s.m_readIndex += length;
	s.m_inputCount += length;
	return true;
}

// Inlined, as NumberInBuffer: in a long list the calls would cost a good part of each short item.
[[gnu::always_inline]] inline bool InputCall::NextListItem()
{
	FormattedStream& s = m_stream;
	if (!s.m_hasPushBack && s.m_readIndex + 1 < s.m_readFill && s.m_input[s.m_readIndex] == ',' &&
		s.m_input[s.m_readIndex + 1] != ',')
	{
		++s.m_readIndex; // a single comma that does not end the message
		++s.m_inputCount;
		return true;
	}
	// Skips whitespace before the comma and takes a run of commas as one separator, so 1,,2 gives
	// two items. Another character is pushed back and ends the list; a comma that closes the
	// message ends it too.
	InputChar c;
	do
	{
		if (!m_stream.TakeChar(c))
			return false;
		if (IsWhitespace(c) && c.end)
			return false;
	} while (IsWhitespace(c));
	if (c.value != ',')
	{
		m_stream.PushBack(c);
		return false;
	}
	for (;;)
	{
		if (c.end || !m_stream.TakeChar(c))
			return false;
		if (c.value != ',')
		{
			m_stream.PushBack(c);
			return true;
		}
	}
}

void InputCall::Numbers(char conversion)
{
	const bool integer = conversion == 'd';
	const SizeModifier size = m_d.size;
	const bool sizeOk = integer
		? (size == SizeModifier::None || size == SizeModifier::Short || size == SizeModifier::Long)
		: (size == SizeModifier::None || size == SizeModifier::Long || size == SizeModifier::Double);
	if (!sizeOk)
		throw StreamStop{ErrorBadFormat};

	auto store = [&](void* target, size_t index, double value)
	{
		if (integer)
		{
			// Halves round away from zero before the range test, so 32767.4 fits a short as 32767
			// and 32767.5 is an overflow. The test is written as a negation so that a NaN would
			// fail it too.
			const double rounded = std::round(value);
			const bool isShort = size == SizeModifier::Short;
			const double low = isShort ? -32768.0 : -2147483648.0;
			const double high = isShort ? 32767.0 : 2147483647.0;
			if (!(rounded >= low && rounded <= high))
				throw StreamStop{ErrorOverflow};
			if (target == nullptr)
				return;
			if (isShort)
				static_cast<int16_t*>(target)[index] = static_cast<int16_t>(rounded);
			else
				static_cast<int32_t*>(target)[index] = static_cast<int32_t>(rounded);
			return;
		}
		if (size == SizeModifier::None)
		{
			// Too large and too small for a normal float both count as overflow, 1e39 as well as
			// 1e-40; zero passes.
			const double magnitude = std::fabs(value);
			if (magnitude > 3.4028234663852886e38 || (magnitude != 0.0 && magnitude < 1.1754943508222875e-38))
				throw StreamStop{ErrorOverflow};
			if (target != nullptr)
				static_cast<float*>(target)[index] = static_cast<float>(value);
			return;
		}
		if (target != nullptr)
			static_cast<double*>(target)[index] = value;
	};

	const bool list = m_d.listCount >= 0 && (conversion == 'd' || conversion == 'f');
	void* target = Destination();
	if (!list)
	{
		store(target, 0, ReadNumber());
		++m_conversions;
		return;
	}
	size_t read = 0;
	try
	{
		for (long long i = 0; i < m_d.listCount; ++i)
		{
			if (i > 0 && !NextListItem())
				break;
			store(target, read, ReadNumber());
			++read;
		}
	}
	catch (const StreamStop& stop)
	{
		// Reports the items already stored before the stop goes on. If the message runs out after
		// a separator, as in "1,2, ", the two items still make a conversion; after an error the
		// list is not counted.
		WriteBack(m_d.listTarget, read);
		if (stop.error == 0 && read > 0)
			++m_conversions;
		throw;
	}
	WriteBack(m_d.listTarget, read);
	++m_conversions;
}

// %i and %u take a sign and choose the radix from the prefix: 0x1F is 31, 017 is 15. %x also
// accepts 0x but reads 017 as 23, and %o stays in base 8. Values beyond 32 bits wrap.
uint32_t InputCall::ReadInteger(char conversion)
{
	InputChar c = Take();
	while (IsWhitespace(c))
	{
		if (c.end)
			throw StreamStop{ErrorIo}; // the skip took the message's last character
		c = Take();
	}
	const bool prefixed = conversion == 'i' || conversion == 'u';
	bool negative = false;
	if (prefixed && (c.value == '-' || c.value == '+'))
	{
		negative = c.value == '-';
		if (c.end)
			throw StreamStop{ErrorBadFormat};
		c = Take();
	}
	unsigned radix = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
	uint32_t value = 0;
	bool any = false;
	if (conversion != 'o' && c.value == '0' && !c.end)
	{
		InputChar next;
		if (!m_stream.TakeChar(next))
			return 0;
		if (next.value == 'x' || next.value == 'X')
		{
			radix = 16;
			any = true;
			if (next.end)
				return 0;
			c = Take();
		}
		else
		{
			if (prefixed)
				radix = 8;
			// The zero already was a digit, so 0 followed by a comma is the number 0 and not a
			// format error.
			any = true;
			c = next;
		}
	}
	for (;;)
	{
		const int digit = DigitValue(c.value);
		if (digit < 0 || static_cast<unsigned>(digit) >= radix)
		{
			m_stream.PushBack(c);
			break;
		}
		value = value * radix + static_cast<unsigned>(digit);
		any = true;
		if (c.end || !m_stream.TakeChar(c))
			break;
	}
	if (!any)
		throw StreamStop{ErrorBadFormat};
	// Two's complement, so the cast in Integer gives the signed value: 5 becomes 0xFFFFFFFB, which
	// is -5 in 16 and in 32 bits.
	return negative ? 0u - value : value;
}

void InputCall::Integer(char conversion)
{
	const SizeModifier size = m_d.size;
	if (size != SizeModifier::None && size != SizeModifier::Short && size != SizeModifier::Long)
		throw StreamStop{ErrorBadFormat};
	void* target = Destination();
	const uint32_t value = ReadInteger(conversion);
	if (target == nullptr)
		return;
	if (size == SizeModifier::Short)
		*static_cast<int16_t*>(target) = static_cast<int16_t>(value);
	else
		*static_cast<int32_t*>(target) = static_cast<int32_t>(value);
}

// Reads '#', one digit that tells how many length digits follow, the length and the data: #3128
// announces 128 bytes. #0 has no length and asks for the rest of the message, so the call stops
// after it.
void InputCall::Block()
{
	const size_t itemSize = BlockItemSize(m_d.size);
	if (itemSize == 0 || m_d.itemLimit < 0)
		throw StreamStop{ErrorBadFormat};
	auto* target = static_cast<char*>(Destination());
	if (Take().value != '#')
		throw StreamStop{ErrorBadFormat};
	const InputChar digitCount = Take();
	if (!IsDigit(static_cast<char>(digitCount.value)))
		throw StreamStop{ErrorBadFormat};
	const bool indefinite = digitCount.value == '0';
	uint64_t length = UINT64_MAX;
	if (!indefinite)
	{
		length = 0;
		for (int i = 0; i < digitCount.value - '0'; ++i)
		{
			const InputChar digit = Take();
			if (!IsDigit(static_cast<char>(digit.value)))
				throw StreamStop{ErrorBadFormat};
			length = length * 10 + (digit.value - '0');
		}
	}
	const size_t storeLimit = target == nullptr ? 0 : static_cast<size_t>(m_d.itemLimit) * itemSize;
	const auto taken = m_stream.TakeBytes(target, static_cast<size_t>(length), storeLimit);
	size_t dataLength = taken.count;
	// An indefinite block is closed by the newline that carries END; it is not data.
	if (indefinite && taken.ended && taken.lastIsNewline && dataLength > 0)
		--dataLength;
	// Counts whole items that were stored: 10 bytes of 4-byte items give 2.
	const size_t items = std::min(dataLength, storeLimit) / itemSize;
	if (itemSize > 1)
	{
		for (size_t i = 0; i < items; ++i)
			std::reverse(target + i * itemSize, target + (i + 1) * itemSize);
	}
	WriteBack(m_d.itemLimitTarget, items);
	++m_conversions;
	if (indefinite)
		throw StreamStop{0};
}

// Copies the rest of the message to the caller's file in pieces, until TakeBytes reports the end.
// A suppressed %F is a format error.
void InputCall::ToFile()
{
	if (m_d.suppress)
		throw StreamStop{ErrorBadFormat};
	auto* file = m_args.File();
	if (file == nullptr)
		throw StreamStop{ErrorBadParameter};
	char piece[4096];
	FormattedStream::TakenBytes taken;
	do
	{
		taken = m_stream.TakeBytes(piece, sizeof piece, sizeof piece);
		if (taken.count > 0 && std::fwrite(piece, 1, taken.count, file) != taken.count)
			throw StreamStop{ErrorIo};
	} while (!taken.ended);
}

} // namespace orna
