// Pieces the tool and test dialogs share: controls found by their number, a numeric field with its
// CRealSpin, and the range check of a field's text.
#pragma once

#include <QString>
#include <QWidget>

class CRealSpin;
class QLineEdit;

// Controls carry their number as object name "c<number>".
QString ControlName(int id);

template <typename Control>
Control* FindControl(const QWidget* dialog, int id)
{
	return dialog->findChild<Control*>(ControlName(id));
}

struct SpinField
{
	QLineEdit* edit;
	CRealSpin* spin;
	QWidget* row;  // the field and its arrows side by side
};

// The spin steps the field within min…max; a dialog with its own stepping rule turns that off.
SpinField MakeSpinField(QWidget* parent, int editId, int spinId, double min, double max, double step, int digits);

// The field's number within min…max; otherwise the range message is shown, the field takes the focus
// with its text selected, and false comes back.
bool TakeField(QLineEdit* edit, double min, double max, double& value);

// A value in a field whose arrows the dialog steps itself: up to six significant digits, no trailing zeros.
QString ToolValueText(double value);
