// Pieces the tool and test dialogs share: controls found by their number, and the text of a value in a
// field whose arrows the dialog steps itself.
#pragma once

#include <QString>
#include <QWidget>

// Controls carry their number as object name "c<number>".
QString ControlName(int id);

template <typename Control>
Control* FindControl(const QWidget* dialog, int id)
{
	return dialog->findChild<Control*>(ControlName(id));
}

// Up to six significant digits, no trailing zeros.
QString ToolValueText(double value);
