// The one exception type of instrument operations: an error code and the text to show.
#pragma once

#include "platform/UserPrompt.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace acs {

class CAcSrcException : public std::exception
{
public:
	// Code of a foreign exception taken over by ToAcSrcException.
	static constexpr int32_t ForeignErrorCode = 99;

	CAcSrcException(int32_t errorCode, std::string message) : ErrorCode(errorCode), m_message(std::move(message)) {}

	const char* what() const noexcept override { return m_message.c_str(); }
	const std::string& Message() const { return m_message; }

	// The message becomes context + " " + message.
	void Prefix(std::string_view context);
	// Shows the message in a box with the given buttons and icon; returns the answer.
	PromptAnswer ReportError(PromptButtons buttons = PromptButtons::Ok, PromptIcon icon = PromptIcon::None) const;

	int32_t ErrorCode;

private:
	std::string m_message;
};

// For catch blocks: a CAcSrcException keeps its code; any other exception becomes code 99 with its
// text (at most 1000 characters). Then the context and one blank go in front of the message.
CAcSrcException ToAcSrcException(const std::exception& e, std::string_view context);
// The same for whatever is being handled in a catch (...) block.
CAcSrcException ToAcSrcException(const std::exception_ptr& e, std::string_view context);

} // namespace acs
