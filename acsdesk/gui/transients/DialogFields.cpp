/*
 * Reads numbers in the C locale, so the decimal point is a dot whatever the system setting. A
 * reader writes its output only on success; each failure warns, returns the focus to the field and
 * gives false.
 */
#include "transients/DialogFields.h"

#include "instrument/ScpiText.h"
#include "platform/UserPrompt.h"

#include <QLineEdit>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

bool Refuse(QLineEdit* edit, const std::string& message)
{
	acs::CurrentPrompt().Show(message, acs::PromptIcon::Warning);
	edit->setFocus();
	edit->selectAll();
	return false;
}

} // namespace

bool ReadIntField(QLineEdit* edit, int min, int max, int& value)
{
	bool ok = false;
	// Parsed wider than int, so 3000000000 gets the range message and the cast below cannot
	// overflow.
	const long long number = QLocale::c().toLongLong(edit->text().trimmed(), &ok);
	if (!ok)
		return Refuse(edit, "Please enter an integer.");
	if (number < min || number > max)
		return Refuse(edit, acs::FormatScpi("Please enter an integer between %d and %d.", min, max));
	value = static_cast<int>(number);
	return true;
}

bool ReadNumberField(QLineEdit* edit, double min, double max, double& value)
{
	bool ok = false;
	const double number = QLocale::c().toDouble(edit->text().trimmed(), &ok);
	// The locale parser takes "nan" and "inf" as numbers, and NaN would pass the range test
	// because both comparisons are false.
	if (!ok || !std::isfinite(number))
		return Refuse(edit, "Please enter a number.");
	if (number < min || number > max)
		return Refuse(edit, acs::FormatScpi("Please enter a number between %g and %g.", min, max));
	value = number;
	return true;
}

bool ReadNumberField(QLineEdit* edit, double& value)
{
	const double limit = std::numeric_limits<double>::max();
	return ReadNumberField(edit, -limit, limit, value);
}

QString NumberText(double value)
{
	return QString::fromStdString(acs::FormatScpi("%.10g", value));
}
