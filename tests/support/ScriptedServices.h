// Test stand-ins for the program's prompt and clock, installed for the life of the object.
#pragma once

#include "platform/Clock.h"
#include "platform/UserPrompt.h"

#include <deque>
#include <string>
#include <vector>

// Records every box and answers from a script; a box with no scripted answer gets its Escape button.
class ScriptedPrompt : public acs::UserPrompt
{
public:
	ScriptedPrompt();
	~ScriptedPrompt() override;

	void Script(acs::PromptAnswer answer) { m_answers.push_back(answer); }

	acs::PromptAnswer Ask(const acs::PromptRequest& request) override;
	void ShowWaitWindow(const std::string& text) override;
	void CloseWaitWindow() override;
	void BeginWaitCursor() override { m_waitCursorDepth++; }
	void EndWaitCursor() override { m_waitCursorDepth--; }

	const std::vector<acs::PromptRequest>& Requests() const { return m_requests; }
	std::vector<std::string> Texts() const;
	// Every text shown in a wait window, and whether one is open now.
	const std::vector<std::string>& WaitWindows() const { return m_waitWindows; }
	bool WaitWindowOpen() const { return m_waitWindowOpen; }
	int WaitCursorDepth() const { return m_waitCursorDepth; }
	void Clear() { m_requests.clear(); }

private:
	std::deque<acs::PromptAnswer> m_answers;
	std::vector<acs::PromptRequest> m_requests;
	std::vector<std::string> m_waitWindows;
	bool m_waitWindowOpen = false;
	int m_waitCursorDepth = 0;
};

// Time stands still until someone sleeps or the test advances it.
class VirtualClock : public acs::Clock
{
public:
	VirtualClock();
	~VirtualClock() override;

	uint32_t TickCount() override { return m_now; }
	void Sleep(uint32_t milliseconds) override;
	void Advance(uint32_t milliseconds) { m_now += milliseconds; }

	const std::vector<uint32_t>& Sleeps() const { return m_sleeps; }

private:
	uint32_t m_now = 100000;
	std::vector<uint32_t> m_sleeps;
};
