/*
 * Adds context to errors of instrument operations, shows them in a prompt, and converts foreign
 * exceptions to CAcSrcException so that callers handle one type.
 */
#include "CAcSrcException.h"

namespace acs {

namespace {

constexpr size_t MaxForeignMessage = 1000;

} // namespace

void CAcSrcException::Prefix(std::string_view context)
{
	m_message = std::string(context) + " " + m_message;
}

PromptAnswer CAcSrcException::ReportError(PromptButtons buttons, PromptIcon icon) const
{
	return CurrentPrompt().Ask({m_message, {}, buttons, icon});
}

CAcSrcException ToAcSrcException(const std::exception& e, std::string_view context)
{
	if (const auto* own = dynamic_cast<const CAcSrcException*>(&e))
	{
		// Prefixing works on a copy, so the caught exception keeps its own message.
		CAcSrcException copy = *own;
		copy.Prefix(context);
		return copy;
	}
	// The limit applies before prefixing, so the final text can exceed 1000 characters.
	CAcSrcException converted(CAcSrcException::ForeignErrorCode, std::string(e.what()).substr(0, MaxForeignMessage));
	converted.Prefix(context);
	return converted;
}

// The pointer must not be null, since rethrow_exception requires an exception.
CAcSrcException ToAcSrcException(const std::exception_ptr& e, std::string_view context)
{
	try
	{
		std::rethrow_exception(e);
	}
	catch (const std::exception& caught)
	{
		return ToAcSrcException(caught, context);
	}
	catch (...)
	{
		CAcSrcException converted(CAcSrcException::ForeignErrorCode, "Unknown error.");
		converted.Prefix(context);
		return converted;
	}
}

} // namespace acs
