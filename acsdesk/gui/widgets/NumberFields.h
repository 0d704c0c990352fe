// The numeric edit fields of the tool and test dialogs: a field with its spin arrows, and the reading of
// a field's number when the dialog takes it. A field that does not hold a number, or holds one outside
// its range, is refused with the range message and gets the focus back with its text selected.
#pragma once

#include <QString>

class CRealSpin;
class QLineEdit;
class QWidget;

struct SpinField
{
	QLineEdit* edit;
	CRealSpin* spin;
	QWidget* row; // the field, its arrows and the unit side by side
};

// The spin steps the field within min…max; a dialog with its own stepping rule turns that off. The unit,
// when given, follows the arrows.
SpinField MakeSpinField(QWidget* parent, const QString& editName, const QString& spinName, double min, double max,
	double step, int digits, const QString& unit = {});

bool ReadNumberField(QLineEdit* edit, double min, double max, double& value);
// Any finite number.
bool ReadNumberField(QLineEdit* edit, double& value);
bool ReadIntField(QLineEdit* edit, int min, int max, int& value);

// C-locale text of a number with up to ten significant digits, as the fields show it.
QString NumberText(double value);
