// Numbers read from the edit fields of the transient windows the way dialog validation reads them: a field
// that does not hold a number, or holds one outside its range, is refused with the range message and gets
// the focus back.
#pragma once

#include <QString>

class QLineEdit;

bool ReadIntField(QLineEdit* edit, int min, int max, int& value);
bool ReadNumberField(QLineEdit* edit, double min, double max, double& value);
// Any number.
bool ReadNumberField(QLineEdit* edit, double& value);
// C-locale text of a number, as the fields show it.
QString NumberText(double value);
