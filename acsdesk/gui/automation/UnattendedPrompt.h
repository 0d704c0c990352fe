// The prompt of an instance started for automation: nobody sees its window, so a box would wait for
// an answer that never comes. Each box goes to the standard error stream (the journal, when the bus
// started the program) and gets its Escape answer.
#pragma once

#include "platform/UserPrompt.h"

class CUnattendedPrompt : public acs::UserPrompt
{
public:
	CUnattendedPrompt();
	~CUnattendedPrompt() override;
	CUnattendedPrompt(const CUnattendedPrompt&) = delete;
	CUnattendedPrompt& operator=(const CUnattendedPrompt&) = delete;

	acs::PromptAnswer Ask(const acs::PromptRequest& request) override;
	void ShowWaitWindow(const std::string&) override {}
	void CloseWaitWindow() override {}
	void BeginWaitCursor() override {}
	void EndWaitCursor() override {}
};
