/*
 * Stands in for the user: Ask logs the request, then hands out scripted answers oldest first, one
 * per box.
 */
#include "ScriptedServices.h"

ScriptedPrompt::ScriptedPrompt() { acs::InstallPrompt(this); }
ScriptedPrompt::~ScriptedPrompt() { acs::InstallPrompt(nullptr); }

acs::PromptAnswer ScriptedPrompt::Ask(const acs::PromptRequest& request)
{
	// Logged before answering, so unscripted boxes are recorded too.
	m_requests.push_back(request);
	if (m_answers.empty())
		return acs::EscapeAnswer(request.buttons);
	const acs::PromptAnswer answer = m_answers.front();
	m_answers.pop_front();
	return answer;
}

void ScriptedPrompt::ShowWaitWindow(const std::string& text)
{
	m_waitWindows.push_back(text);
	m_waitWindowOpen = true;
}

// The text stays in m_waitWindows for later checks.
void ScriptedPrompt::CloseWaitWindow() { m_waitWindowOpen = false; }

std::vector<std::string> ScriptedPrompt::Texts() const
{
	std::vector<std::string> texts;
	for (const auto& r : m_requests)
		texts.push_back(r.text);
	return texts;
}
