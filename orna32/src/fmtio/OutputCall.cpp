// The output half of the engine: format directives turned into message bytes.
#include "FormatArguments.h"
#include "FormatDirective.h"
#include "FormattedStream.h"
#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

namespace orna {

namespace {

constexpr int ErrorBadParameter = 5;
constexpr int ErrorBadFormat = 13;
constexpr int ErrorOverflow = 16;

// The number forms chosen with '@' in a directive: @1, @2 and @3 give plain integer, fixed and
// exponent text, and @H, @Q and @B the radix forms with a #H, #Q or #B prefix.
enum class FormatKind
{
	None,
	Nr1,
	Nr2,
	Nr3,
	Hex,
	Octal,
	Binary
};

// The modifiers of one directive, rebuilt for each '%'. A precision or listCount of -1 means not
// given; floatDigits holds the default of 6 apart, because integers and strings must see that no
// precision was written.
struct DirectiveState
{
	FormatKind kind = FormatKind::None;
	SizeModifier size = SizeModifier::None;
	bool left = false;
	bool plus = false;
	bool space = false;
	bool alternate = false;
	char pad = ' ';
	bool upper = true;
	bool stripZeros = false;
	size_t width = 0;
	long long blockCount = 0;
	int precision = -1;
	int floatDigits = 6;
	long long listCount = -1;
};

bool IsRadixKind(FormatKind kind)
{
	return kind == FormatKind::Hex || kind == FormatKind::Octal || kind == FormatKind::Binary;
}

unsigned RadixOf(FormatKind kind)
{
	return kind == FormatKind::Hex ? 16 : kind == FormatKind::Octal ? 8 : 2;
}

const char* RadixPrefix(FormatKind kind)
{
	return kind == FormatKind::Hex ? "#H" : kind == FormatKind::Octal ? "#Q" : "#B";
}

} // namespace

// Walks one format and writes to the stream. ParseDirective fills m_d, taking '*' values from the
// arguments before the item itself; Convert fetches the item, and the item methods build digits
// that Field pads and puts out. A StreamStop from any method ends the walk, and Run returns the
// conversions counted by then.
class OutputCall
{
public:
	OutputCall(FormattedStream& stream, FormatArguments& args)
		: m_stream(stream)
		, m_args(args)
	{
	}

	FormatResult Run(const char* format);

private:
	const char* ParseDirective(const char* p);
	// Returns false when the conversion does not count.
	bool Convert(char conversion, const char* conversionAt);

	void Field(std::string_view prefix, size_t leadingZeros, std::string_view body, size_t trailingZeros = 0,
		std::string_view suffix = {});
	void IntegerItem(char conversion, long long value);
	void FloatItem(char conversion, double value);
	void Text(const char* text);
	void QuotedText(const char* text);
	void Block(bool definite);
	void FileContents(std::FILE* file);

	template<typename Item>
	const Item* ListArgument();

	FormattedStream& m_stream;
	FormatArguments& m_args;
	DirectiveState m_d;
	int m_conversions = 0;
};

FormatResult FormattedStream::Print(const char* format, FormatArguments& args)
{
	FormatResult result;
	try
	{
		// PrintToMemory sets this and does not clear it, so it is cleared here before the buffer
		// is used.
		m_memoryOutput = false;
		EnsureWriteBuffer();
	}
	catch (const StreamStop& stop)
	{
		result.error = stop.error;
		return result;
	}
	result = OutputCall(*this, args).Run(format);
	if (result.error == 0 && m_write.perCall)
	{
		try
		{
			SendWriteBuffer(false);
		}
		catch (const StreamStop& stop)
		{
			result.error = stop.error;
		}
	}
	return result;
}

FormatResult FormattedStream::PrintToMemory(char* target, size_t capacity, const char* format, FormatArguments& args)
{
	m_memoryOutput = true;
	m_memoryTarget = target;
	m_memoryCapacity = capacity;
	m_memoryIndex = 0;
	// Without room for the terminating zero the format is not run at all.
	if (capacity == 0)
		return FormatResult{0, 9};
	const FormatResult result = OutputCall(*this, args).Run(format);
	// The text is closed after an error as well, so the target holds what was written before it.
	// The index must be below capacity here.
	target[m_memoryIndex] = '\0';
	return result;
}

FormatResult OutputCall::Run(const char* format)
{
	// Both start afresh in each call: %n reports the count from here on, and a %-t in an earlier
	// format has no effect on this one.
	m_stream.m_outputCount = 0;
	m_stream.m_newlineEnd = true;
	try
	{
		const char* p = format;
		while (*p != '\0')
		{
			if (*p != '%')
			{
				// Plain text goes out in runs up to the next '%' or newline; a newline is handled
				// apart because it may end the message.
				const char* run = p;
				while (*p != '\0' && *p != '%' && *p != '\n')
					++p;
				m_stream.PutBytes(run, static_cast<size_t>(p - run));
				if (*p == '\n')
				{
					++p;
					m_stream.PutChar('\n');
					if (m_stream.m_newlineEnd)
					{
						if (m_stream.m_memoryOutput)
						{
							m_stream.PutChar('\0');
							--m_stream.m_outputCount; // the separator is not output
						}
						else
							m_stream.SendWriteBuffer(true);
					}
				}
				continue;
			}
			m_d = DirectiveState{};
			p = ParseDirective(p + 1);
			if (Convert(*p, p))
				++m_conversions;
			++p;
		}
	}
	catch (const StreamStop& stop)
	{
		return FormatResult{m_conversions, stop.error};
	}
	return FormatResult{m_conversions, 0};
}

const char* OutputCall::ParseDirective(const char* p)
{
	for (;; ++p)
	{
		const char c = *p;
		if (c == ' ')
			m_d.space = true;
		else if (c == '+')
			m_d.plus = true;
		else if (c == '-')
			m_d.left = true;
		else if (c == '0')
			m_d.pad = '0';
		else if (c == '#')
			m_d.alternate = m_d.alternate || m_d.kind != FormatKind::Hex;
		else if (c == '@')
		{
			switch (p[1])
			{
			case '1':
				m_d.kind = FormatKind::Nr1;
				break;
			case '2':
				m_d.kind = FormatKind::Nr2;
				break;
			case '3':
				m_d.kind = FormatKind::Nr3;
				break;
			case 'H':
				m_d.kind = FormatKind::Hex;
				// '#' has no effect with @H in either order: cleared here if it came first,
				// ignored above if it comes later.
				m_d.alternate = false;
				break;
			case 'Q':
				m_d.kind = FormatKind::Octal;
				break;
			case 'B':
				m_d.kind = FormatKind::Binary;
				break;
			// The continue goes to the loop's own ++p, which lands on the terminating zero; the
			// ++p after the switch would then go past it.
			case '\0':
				continue;
			}
			++p;
		}
		else
			break;
	}

	if (IsDigit(*p) || *p == '*')
	{
		long long value = 0;
		if (*p == '*')
		{
			value = m_args.Int();
			++p;
		}
		else
			value = ReadCount(p);
		// A block count keeps its sign, so Block can refuse a negative one; a negative width means
		// left alignment, as in printf.
		if (IsBlockCount(p, 'b', 'B'))
			m_d.blockCount = value;
		else
		{
			if (value < 0)
			{
				m_d.left = true;
				value = -value;
			}
			m_d.width = static_cast<size_t>(value);
		}
	}

	if (*p == '.')
	{
		++p;
		long long value = 0;
		if (*p == '*')
		{
			value = m_args.Int();
			++p;
		}
		else
			value = ReadCount(p);
		// A negative value from '*' counts as no precision. A given one turns '0' padding off, so
		// %08.2f pads 3.14 with four blanks.
		if (value >= 0)
		{
			m_d.precision = static_cast<int>(value);
			m_d.floatDigits = m_d.precision;
			m_d.pad = ' ';
		}
	}

	if (*p == ',')
	{
		++p;
		if (*p == '*')
		{
			m_d.listCount = m_args.Int();
			++p;
		}
		else
			m_d.listCount = ReadCount(p);
		if (m_d.listCount < 0)
			m_d.listCount = 0;
	}

	m_d.size = ReadSize(p);
	return p;
}

template<typename Item>
const Item* OutputCall::ListArgument()
{
	const auto* items = static_cast<const Item*>(m_args.Pointer());
	if (items == nullptr && m_d.listCount > 0)
		throw StreamStop{ErrorBadParameter};
	return items;
}

bool OutputCall::Convert(char conversion, const char* conversionAt)
{
	switch (conversion)
	{
	case '%':
		m_stream.PutChar('%');
		return false;
	case 'c':
	case 'C':
	{
		const char c = static_cast<char>(m_args.Int());
		m_d.pad = ' ';
		Field({}, 0, std::string_view(&c, 1));
		if (conversion == 'C')
			m_stream.SendWriteBuffer(true);
		return true;
	}
	case 'd':
	case 'i':
	case 'o':
	case 'u':
	case 'x':
	case 'X':
	{
		if (m_d.size != SizeModifier::None && m_d.size != SizeModifier::Short && m_d.size != SizeModifier::Long)
			throw StreamStop{ErrorBadFormat};
		if (conversion == 'x')
			m_d.upper = false;
		// Replaces the form that an '@' in the directive chose, so %i prints decimal.
		if (conversion == 'i')
			m_d.kind = FormatKind::Nr1;
		const bool isShort = m_d.size == SizeModifier::Short;
		const bool isSigned = conversion == 'd' || conversion == 'i';
		// Cuts the value to the item's width and reads it as signed or unsigned: with the short
		// size, 40000 becomes -25536 for %d and stays 40000 for %u.
		auto sized = [&](long long raw) -> long long
		{
			if (isShort)
				return isSigned ? static_cast<long long>(static_cast<int16_t>(raw)) : static_cast<uint16_t>(raw);
			return isSigned ? static_cast<long long>(static_cast<int32_t>(raw)) : static_cast<uint32_t>(raw);
		};
		if (m_d.listCount < 0)
		{
			IntegerItem(conversion, sized(m_args.Int()));
			return true;
		}
		if (isShort)
		{
			const auto* items = ListArgument<int16_t>();
			for (long long i = 0; i < m_d.listCount; ++i)
			{
				if (i > 0)
					m_stream.PutChar(',');
				IntegerItem(conversion, sized(items[i]));
			}
		}
		else
		{
			const auto* items = ListArgument<int32_t>();
			for (long long i = 0; i < m_d.listCount; ++i)
			{
				if (i > 0)
					m_stream.PutChar(',');
				IntegerItem(conversion, sized(items[i]));
			}
		}
		return true;
	}
	case 'f':
	case 'e':
	case 'E':
	case 'g':
	case 'G':
	{
		if (m_d.size == SizeModifier::Word || m_d.size == SizeModifier::Float || m_d.size == SizeModifier::Wide)
			throw StreamStop{ErrorBadFormat};
		if (conversion == 'e' || conversion == 'g')
			m_d.upper = false;
		if ((conversion == 'g' || conversion == 'G') && m_d.precision < 0 && !m_d.alternate)
			m_d.stripZeros = true;
		if (m_d.listCount < 0)
		{
			// A single value is fetched as a double whatever the size; for a list the size chooses
			// between float and double arrays.
			FloatItem(conversion, m_args.Double());
			return true;
		}
		const bool doubles = m_d.size == SizeModifier::Long || m_d.size == SizeModifier::Double;
		if (doubles)
		{
			const auto* items = ListArgument<double>();
			for (long long i = 0; i < m_d.listCount; ++i)
			{
				if (i > 0)
					m_stream.PutChar(',');
				FloatItem(conversion, items[i]);
			}
		}
		else
		{
			const auto* items = ListArgument<float>();
			for (long long i = 0; i < m_d.listCount; ++i)
			{
				if (i > 0)
					m_stream.PutChar(',');
				FloatItem(conversion, items[i]);
			}
		}
		return true;
	}
	case 's':
		Text(static_cast<const char*>(m_args.Pointer()));
		return true;
	case 'S':
		QuotedText(static_cast<const char*>(m_args.Pointer()));
		return true;
	case 'b':
		Block(true);
		return true;
	// Block(false) leaves by a StreamStop, so %B is not counted and the format after it is not
	// processed.
	case 'B':
		Block(false);
		return false;
	case 'F':
		FileContents(m_args.File());
		return true;
	case 'n':
	{
		auto* target = static_cast<int*>(m_args.Pointer());
		if (target != nullptr)
			*target = static_cast<int>(m_stream.m_outputCount);
		return false;
	}
	case 't':
		// The sign must stand directly before the t. There is a character to look at, as '%' comes
		// before the conversion.
		if (conversionAt[-1] == '+')
			m_stream.m_newlineEnd = true;
		else if (conversionAt[-1] == '-')
			m_stream.m_newlineEnd = false;
		else
			throw StreamStop{ErrorBadFormat};
		return false;
	default:
		throw StreamStop{ErrorBadFormat};
	}
}

// Writes one padded item. Zero padding goes between the prefix and the digits, so %06d of -42
// gives -00042 and not 000-42. Left alignment overrides it, since zeros after the digits would
// change the number.
void OutputCall::Field(
	std::string_view prefix, size_t leadingZeros, std::string_view body, size_t trailingZeros, std::string_view suffix)
{
	const size_t length = prefix.size() + leadingZeros + body.size() + trailingZeros + suffix.size();
	const size_t pad = m_d.width > length ? m_d.width - length : 0;
	if (!m_d.left && m_d.pad != '0')
		m_stream.PutRepeated(' ', pad);
	m_stream.PutBytes(prefix.data(), prefix.size());
	if (!m_d.left && m_d.pad == '0')
		m_stream.PutRepeated('0', pad);
	m_stream.PutRepeated('0', leadingZeros);
	m_stream.PutBytes(body.data(), body.size());
	m_stream.PutRepeated('0', trailingZeros);
	m_stream.PutBytes(suffix.data(), suffix.size());
	if (m_d.left)
		m_stream.PutRepeated(' ', pad);
}

void OutputCall::IntegerItem(char conversion, long long value)
{
	const bool isSigned = conversion == 'd' || conversion == 'i';
	// @2 and @3 need a point or an exponent, so the integer goes through the float path: %@2d of 5
	// gives 5.000000.
	if (conversion == 'd' && (m_d.kind == FormatKind::Nr2 || m_d.kind == FormatKind::Nr3))
	{
		FloatItem('f', static_cast<double>(value));
		return;
	}
	char prefix[4];
	size_t prefixLength = 0;
	unsigned radix = 10;
	uint64_t magnitude = 0;
	if (IsRadixKind(m_d.kind))
	{
		radix = RadixOf(m_d.kind);
		std::memcpy(prefix, RadixPrefix(m_d.kind), 2);
		prefixLength = 2;
		// Negative values go out as their two's complement in the item's width.
		magnitude = m_d.size == SizeModifier::Short ? static_cast<uint16_t>(value) : static_cast<uint32_t>(value);
	}
	else if (isSigned || conversion == 'u')
	{
		// Convert has cut the value to 32 bits or fewer, so a %u value is not negative here and
		// negating the lowest int does not overflow a long long.
		if (value < 0)
			prefix[prefixLength++] = '-';
		else if (isSigned && m_d.plus)
			prefix[prefixLength++] = '+';
		else if (isSigned && m_d.space)
			prefix[prefixLength++] = ' ';
		magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
	}
	else
	{
		radix = conversion == 'o' ? 8 : 16;
		magnitude = static_cast<uint64_t>(value);
		if (m_d.alternate)
		{
			prefix[prefixLength++] = '0';
			if (conversion != 'o')
				prefix[prefixLength++] = conversion;
		}
	}
	char digits[64];
	size_t digitCount = UnsignedDigits(magnitude, radix, m_d.upper, digits);
	// As in printf, a zero with precision 0 prints no digits; the radix forms keep theirs, which
	// would otherwise leave a bare #H.
	if (m_d.precision == 0 && magnitude == 0 && !IsRadixKind(m_d.kind))
		digitCount = 0;
	// For integers the precision is the least number of digits: %.5d of 42 gets three leading
	// zeros.
	const size_t minimum = m_d.precision > 0 ? static_cast<size_t>(m_d.precision) : 0;
	const size_t leadingZeros = minimum > digitCount ? minimum - digitCount : 0;
	Field(std::string_view(prefix, prefixLength), leadingZeros, std::string_view(digits, digitCount));
}

void OutputCall::FloatItem(char conversion, double value)
{
	char sign[1];
	size_t signLength = 0;
	// signbit also sees the sign of -0.0, and it is read before rounding, so %.2f of -0.001 gives
	// -0.00.
	if (std::signbit(value))
		sign[signLength++] = '-';
	else if (m_d.plus)
		sign[signLength++] = '+';
	else if (m_d.space)
		sign[signLength++] = ' ';
	const double magnitude = std::fabs(value);
	const std::string_view signText(sign, signLength);

	if (!std::isfinite(value))
	{
		const char* word = std::isnan(value) ? (m_d.upper ? "NAN" : "nan") : (m_d.upper ? "INF" : "inf");
		m_d.pad = ' ';
		Field(signText, 0, word);
		return;
	}

	FloatText text;
	const int digits = m_d.floatDigits;
	if (conversion == 'f')
	{
		switch (m_d.kind)
		{
		case FormatKind::None:
		case FormatKind::Nr2:
			FixedText(magnitude, digits, text);
			break;
		case FormatKind::Nr1:
			IntegerPartText(magnitude, text);
			break;
		case FormatKind::Nr3:
			ExponentText(magnitude, digits, 'E', text);
			break;
		case FormatKind::Hex:
		case FormatKind::Octal:
		case FormatKind::Binary:
		{
			// Drops the fraction and keeps the low 32 bits: 255.9 gives #HFF, and -1 gives
			// #HFFFFFFFF with no sign. The step through int64_t is needed because converting a
			// negative double straight to an unsigned type is undefined.
			const double whole = std::trunc(value);
			if (std::fabs(whole) > 4294967295.0)
				throw StreamStop{ErrorOverflow};
			const auto bits = static_cast<uint32_t>(static_cast<int64_t>(whole));
			char radixDigits[64];
			const size_t count = UnsignedDigits(bits, RadixOf(m_d.kind), true, radixDigits);
			Field(RadixPrefix(m_d.kind), 0, std::string_view(radixDigits, count));
			return;
		}
		}
	}
	else if (conversion == 'e' || conversion == 'E')
		ExponentText(magnitude, digits, conversion, text);
	else
	{
		const char exponentChar = conversion == 'g' ? 'e' : 'E';
		// Unlike in printf, the precision counts digits after the point, and the upper bound is 10
		// to that power: 1234.5 with the default 6 is below 1000000 and becomes 1234.500000, which
		// StripZeros cuts to 1234.5.
		if (magnitude >= 0.0001 && magnitude < PowerOfTen(digits))
			FixedText(magnitude, digits, text);
		else
			ExponentText(magnitude, digits, exponentChar, text);
	}
	if (m_d.stripZeros)
		text.StripZeros();
	Field(signText, 0, std::string_view(text.body, text.bodyLength), text.trailingZeros,
		std::string_view(text.suffix, text.suffixLength));
}

void OutputCall::Text(const char* text)
{
	if (text == nullptr)
		throw StreamStop{ErrorBadParameter};
	// With a precision, strnlen looks no further than that many characters, so the text need not
	// be terminated within them.
	const size_t length =
		m_d.precision >= 0 ? strnlen(text, static_cast<size_t>(m_d.precision)) : std::strlen(text);
	Field({}, 0, std::string_view(text, length));
}

void OutputCall::QuotedText(const char* text)
{
	if (text == nullptr)
		throw StreamStop{ErrorBadParameter};
	std::string_view source(text);
	// One enclosing pair of quotes is taken off first, so text that is already quoted does not get
	// a second pair. The precision then counts what is left, before inner quotes are doubled.
	if (source.size() >= 2 && source.front() == '"' && source.back() == '"')
		source = source.substr(1, source.size() - 2);
	if (m_d.precision >= 0 && source.size() > static_cast<size_t>(m_d.precision))
		source = source.substr(0, static_cast<size_t>(m_d.precision));
	size_t quotes = 0;
	for (const char c : source)
		quotes += c == '"';
	const size_t length = source.size() + quotes + 2;
	const size_t pad = m_d.width > length ? m_d.width - length : 0;
	if (!m_d.left)
		m_stream.PutRepeated(m_d.pad, pad);
	m_stream.PutChar('"');
	size_t start = 0;
	for (size_t i = 0; i < source.size(); ++i)
	{
		if (source[i] == '"')
		{
			// Puts the run with its quote and then a second quote; the next run starts after it.
			// For a"b the parts are a", " and b.
			m_stream.PutBytes(source.data() + start, i + 1 - start);
			m_stream.PutChar('"');
			start = i + 1;
		}
	}
	m_stream.PutBytes(source.data() + start, source.size() - start);
	m_stream.PutChar('"');
	if (m_d.left)
		m_stream.PutRepeated(' ', pad);
}

void OutputCall::Block(bool definite)
{
	const size_t itemSize = BlockItemSize(m_d.size);
	if (m_d.blockCount <= 0 || itemSize == 0)
		throw StreamStop{ErrorBadFormat};
	const auto* items = static_cast<const unsigned char*>(m_args.Pointer());
	if (items == nullptr)
		throw StreamStop{ErrorBadParameter};
	const auto length = static_cast<uint64_t>(m_d.blockCount) * itemSize;
	if (definite)
	{
		char header[16] = "#";
		// The length is written from the third place on, since the second tells how many digits it
		// has: 128 gives #3128. That one digit can announce at most nine, hence the test.
		char* end = std::to_chars(header + 2, header + sizeof header, length).ptr;
		const auto lengthDigits = static_cast<size_t>(end - header - 2);
		if (lengthDigits > 9)
			throw StreamStop{ErrorBadFormat};
		header[1] = static_cast<char>('0' + lengthDigits);
		m_stream.PutBytes(header, static_cast<size_t>(end - header));
	}
	else
		m_stream.PutBytes("#0", 2);

	if (itemSize == 1)
		m_stream.PutBytes(reinterpret_cast<const char*>(items), length);
	else
	{
		// Big-endian on the wire; swapped while copying so that the caller's array is never touched.
		char chunk[4096];
		const size_t perChunk = sizeof chunk / itemSize;
		for (uint64_t first = 0; first < static_cast<uint64_t>(m_d.blockCount); first += perChunk)
		{
			const size_t count = static_cast<size_t>(
				std::min<uint64_t>(perChunk, static_cast<uint64_t>(m_d.blockCount) - first));
			const unsigned char* source = items + first * itemSize;
			for (size_t i = 0; i < count; ++i)
			{
				// Reverses the bytes of one item: 04 03 02 01 in memory goes out as 01 02 03 04.
				for (size_t b = 0; b < itemSize; ++b)
					chunk[i * itemSize + b] = static_cast<char>(source[i * itemSize + itemSize - 1 - b]);
			}
			m_stream.PutBytes(chunk, count * itemSize);
		}
	}

	if (!definite)
	{
		// The header gave no length, so the end of the message has to mark the end of the data and
		// nothing may follow in it; the StreamStop of 0 then ends the call without an error.
		m_stream.PutChar('\n');
		m_stream.SendWriteBuffer(true);
		throw StreamStop{0};
	}
}

// Copies raw bytes from the file's current position until fread returns none, with no length
// header. The file is left open for the caller.
void OutputCall::FileContents(std::FILE* file)
{
	if (file == nullptr)
		throw StreamStop{ErrorBadParameter};
	char piece[4096];
	size_t count = 0;
	while ((count = std::fread(piece, 1, sizeof piece, file)) > 0)
		m_stream.PutBytes(piece, count);
}

} // namespace orna
