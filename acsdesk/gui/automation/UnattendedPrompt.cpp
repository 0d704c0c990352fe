/*
 * Makes itself the program's current prompt for as long as it lives and answers each request at
 * once, without waiting.
 */
#include "automation/UnattendedPrompt.h"

#include <cstdio>

CUnattendedPrompt::CUnattendedPrompt()
{
	acs::InstallPrompt(this);
}

CUnattendedPrompt::~CUnattendedPrompt()
{
	acs::InstallPrompt(nullptr);
}

acs::PromptAnswer CUnattendedPrompt::Ask(const acs::PromptRequest& request)
{
	std::fprintf(stderr, "acsdesk: %s\n", request.text.c_str());
	std::fflush(stderr);
	return acs::EscapeAnswer(request.buttons);
}
