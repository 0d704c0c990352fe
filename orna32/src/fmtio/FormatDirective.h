// Pieces of the directive grammar shared by the output and the input half of the engine.
#pragma once

#include <climits>
#include <cstddef>

namespace orna {

enum class SizeModifier
{
	None,
	Short,  // h: 16-bit
	Long,   // l: 32-bit integer, double
	Double, // L: double
	Word,   // w: 16-bit block items
	Float,  // z: 32-bit float block items
	Wide    // Z: 64-bit double block items
};

inline bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

// Reads decimal digits, saturating far above any sensible width or count.
inline long long ReadCount(const char*& p)
{
	long long value = 0;
	while (IsDigit(*p))
	{
		value = value * 10 + (*p++ - '0');
		if (value > INT_MAX)
			value = INT_MAX;
	}
	return value;
}

// Reads an optional size letter.
inline SizeModifier ReadSize(const char*& p)
{
	switch (*p)
	{
	case 'h':
		++p;
		return SizeModifier::Short;
	case 'l':
		++p;
		return SizeModifier::Long;
	case 'L':
		++p;
		return SizeModifier::Double;
	case 'w':
		++p;
		return SizeModifier::Word;
	case 'z':
		++p;
		return SizeModifier::Float;
	case 'Z':
		++p;
		return SizeModifier::Wide;
	default:
		return SizeModifier::None;
	}
}

// Bytes per block item; 0 for a size that blocks do not take.
inline size_t BlockItemSize(SizeModifier size)
{
	switch (size)
	{
	case SizeModifier::None:
		return 1;
	case SizeModifier::Short:
	case SizeModifier::Word:
		return 2;
	case SizeModifier::Long:
	case SizeModifier::Float:
		return 4;
	case SizeModifier::Wide:
		return 8;
	case SizeModifier::Double:
		break;
	}
	return 0;
}

// True when a width or count just read is followed, directly or after a size letter, by `block`.
inline bool IsBlockCount(const char* p, char block, char indefinite)
{
	return *p == block || *p == indefinite || (*p != '\0' && (p[1] == block || p[1] == indefinite));
}

} // namespace orna
