#pragma once

#include <QString>

// How the settings page shows stored numbers and reads typed ones.
namespace SettingsFormat {

// A stored rate as the page shows it: fixed point with `decimals` decimals and a point.
QString fixed(double value, int decimals);

// The miscellaneous surcharge as the page shows it: a value strictly between 0 and 0.05 is a
// fraction and is shown times 100; then the shortest decimal text that reads back as the same
// number, with ".0" on a whole number (0.995, 1.0, 0.9950000000000001).
QString surcharge(double stored);

// The shortest fixed-point text that reads back as `value`, with ".0" on a whole number.
QString shortestDecimal(double value);

// A typed decimal number: trimmed, "." as decimal separator, an optional sign and exponent.
// Throws FormatException naming the text for anything else (a comma, blanks only, letters,
// infinities, NaN).
double parseDecimal(const QString &text);

// A typed whole number in decimal digits with an optional sign, trimmed. Throws FormatException
// for anything else (empty, letters, out of range).
qint64 parseInteger(const QString &text);

} // namespace SettingsFormat
