// Where a formatted call takes its arguments from: the caller's variable argument list in the library,
// any other source in tests.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace orna {

class FormatArguments
{
public:
	virtual ~FormatArguments() = default;
	virtual int Int() = 0;
	virtual double Double() = 0;
	virtual void* Pointer() = 0;
	virtual std::FILE* File() = 0;
};

class VaFormatArguments final : public FormatArguments
{
public:
	explicit VaFormatArguments(va_list args) { va_copy(m_args, args); }
	~VaFormatArguments() override { va_end(m_args); }
	VaFormatArguments(const VaFormatArguments&) = delete;
	VaFormatArguments& operator=(const VaFormatArguments&) = delete;

	int Int() override { return va_arg(m_args, int); }
	double Double() override { return va_arg(m_args, double); }
	void* Pointer() override { return va_arg(m_args, void*); }
	std::FILE* File() override { return va_arg(m_args, std::FILE*); }

private:
	va_list m_args;
};

// Thrown inside a formatted call to stop it; error 0 ends the call early without an error.
struct StreamStop
{
	int error;
};

} // namespace orna
