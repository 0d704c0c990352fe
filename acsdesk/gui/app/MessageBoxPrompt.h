// The program's message boxes, wait window and wait cursor, behind the prompt service.
#pragma once

#include "platform/UserPrompt.h"

#include <QPointer>

class QWidget;
class QLabel;

class CMessageBoxPrompt : public acs::UserPrompt
{
public:
	CMessageBoxPrompt();
	~CMessageBoxPrompt() override;
	CMessageBoxPrompt(const CMessageBoxPrompt&) = delete;
	CMessageBoxPrompt& operator=(const CMessageBoxPrompt&) = delete;

	// Boxes are centred on this window (the main frame) when it is set.
	void SetParentWindow(QWidget* parent) { m_parent = parent; }

	acs::PromptAnswer Ask(const acs::PromptRequest& request) override;
	void ShowWaitWindow(const std::string& text) override;
	void CloseWaitWindow() override;
	void BeginWaitCursor() override;
	void EndWaitCursor() override;

private:
	QPointer<QWidget> m_parent;
	QPointer<QLabel> m_waitWindow;
};
