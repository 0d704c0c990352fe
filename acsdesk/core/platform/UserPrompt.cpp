/*
 * Holds the prompt in use behind one global pointer and supplies a silent default, so callers can
 * ask a question before a user interface is installed and get the declining answer at once.
 */
#include "UserPrompt.h"

namespace acs {

PromptAnswer EscapeAnswer(PromptButtons buttons)
{
	switch (buttons)
	{
	case PromptButtons::Ok: return PromptAnswer::Ok;
	case PromptButtons::YesNo: return PromptAnswer::No;
	case PromptButtons::OkCancel:
	case PromptButtons::YesNoCancel:
	case PromptButtons::RetryCancel: return PromptAnswer::Cancel;
	}
	// Reached only by a value outside the enumeration; the switch has no default.
	return PromptAnswer::Cancel;
}

namespace {

class UnattendedPrompt : public UserPrompt
{
public:
	PromptAnswer Ask(const PromptRequest& request) override { return EscapeAnswer(request.buttons); }
	void ShowWaitWindow(const std::string&) override {}
	void CloseWaitWindow() override {}
	void BeginWaitCursor() override {}
	void EndWaitCursor() override {}
};

UnattendedPrompt g_unattended;
UserPrompt* g_prompt = &g_unattended;

} // namespace

UserPrompt& CurrentPrompt() { return *g_prompt; }
void InstallPrompt(UserPrompt* prompt) { g_prompt = prompt ? prompt : &g_unattended; }

} // namespace acs
