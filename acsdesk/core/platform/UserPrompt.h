// Every message box, question, "Please Wait" window and wait cursor of the program goes through here,
// so that the core shows nothing itself and tests can script the answers.
#pragma once

#include <string>

namespace acs {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry };

struct PromptRequest
{
	std::string text;
	std::string title;  // empty: the program's name
	PromptButtons buttons = PromptButtons::Ok;
	PromptIcon icon = PromptIcon::None;
};

class UserPrompt
{
public:
	virtual ~UserPrompt() = default;

	virtual PromptAnswer Ask(const PromptRequest& request) = 0;
	// A modeless window with a text, shown until closed ("Please Wait" during long transfers).
	virtual void ShowWaitWindow(const std::string& text) = 0;
	virtual void CloseWaitWindow() = 0;
	virtual void BeginWaitCursor() = 0;
	virtual void EndWaitCursor() = 0;

	// A box with an OK button.
	void Show(const std::string& text, PromptIcon icon = PromptIcon::None, const std::string& title = {})
	{
		Ask({text, title, PromptButtons::Ok, icon});
	}
};

// The answer a box gives when nobody can answer it: the Escape button (Cancel, No, else OK).
PromptAnswer EscapeAnswer(PromptButtons buttons);

UserPrompt& CurrentPrompt();
// nullptr restores the built-in prompt, which shows nothing and answers every box with its Escape
// button. The caller keeps ownership.
void InstallPrompt(UserPrompt* prompt);

class ScopedWaitCursor
{
public:
	ScopedWaitCursor() { CurrentPrompt().BeginWaitCursor(); }
	~ScopedWaitCursor() { CurrentPrompt().EndWaitCursor(); }
	ScopedWaitCursor(const ScopedWaitCursor&) = delete;
	ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;
};

} // namespace acs
