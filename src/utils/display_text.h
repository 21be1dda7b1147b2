#pragma once

#include <QString>

class DateTime;
class QDate;

// The small texts every page writes the same way: a plain amount, a two-digit field of a date or
// time, and a day. Bolívar amounts in the Venezuelan style come from CurrencyFormatter instead.
namespace DisplayText {

// An amount with exactly two decimals after a ".", no grouping, no currency mark: NumberText's
// rule at two decimals. It rounds the exact value the double holds to the nearest cent, and a
// value exactly halfway between two cents goes away from zero (0.125 gives "0.13", -0.125 gives
// "-0.13"). Most decimal texts are not halves once stored: 2.675 is held as 2.67499999… and gives
// "2.67", 0.005 is held as 0.00500000000000000010… and gives "0.01". A result of zero carries no
// minus sign ("0.00" for -0.001). NaN and infinities give "nan", "inf", "-inf".
QString money(double value);

// A number padded on the left with "0" to at least two digits: 7 gives "07", 12 "12", 123 "123".
QString twoDigits(int value);

// The day as d/m/yyyy, day and month without a leading zero: 5/3/2024. A DateTime is taken in
// local time.
QString dayText(const DateTime &when);
QString dayText(QDate day);

} // namespace DisplayText
