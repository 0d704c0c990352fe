/*
 * Turns control numbers into object names, 1099 into "c1099", and values into text.
 */
#include "tools/ToolControls.h"

QString ControlName(int id)
{
	return QStringLiteral("c%1").arg(id);
}

QString ToolValueText(double value)
{
	return QString::number(value, 'g', 6);
}
