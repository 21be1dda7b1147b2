#pragma once

#include <QString>

// Numbers the user types and numbers the pages show with a fixed count of decimals (no grouping,
// "." before the decimals). The Venezuelan style of bolívar amounts comes from CurrencyFormatter.
namespace NumberText {

// A typed number: blanks around it ignored, "." as the decimal separator, an optional sign and
// exponent ("+12", " 7 ", ".5", "1e3"). Anything that is not a finite number gives `fallback`:
// the empty text, a decimal comma ("12,5"), hex ("0x1A"), "nan", "inf", and a value beyond what
// a double holds either way ("1e400", "1e-400"). Never throws.
double read(const QString &typed, double fallback = 0.0);

// The largest amount the till takes from a field, in dollars or bolívares alike: far above any
// sale, and far below where sums, changes and conversions stop being finite.
inline constexpr double kMaxAmount = 1e12;
// An amount typed into a field: read(), and `fallback` too for a value beyond kMaxAmount either
// way (so "5e306" is no amount, as "abc" is).
double readAmount(const QString &typed, double fallback = 0.0);

// `value` with exactly `decimals` digits after a "." (none, and no point, for 0; a negative count
// counts as 0), rounded to the nearest on the exact binary value with an exact half away from
// zero: 0.125 gives "0.13", while 2.675, which is stored as 2.67499999…, gives "2.67". A result
// of zero carries no minus sign ("0.00" for -0.001). NaN and infinities give "nan", "inf", "-inf".
QString fixed(double value, int decimals);

} // namespace NumberText
