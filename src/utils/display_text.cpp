/*
 * Writes the shared display texts: money is NumberText::fixed at two decimals, twoDigits pads with
 * zeros, and both dayText overloads join day, month and year with slashes.
 */
#include "utils/display_text.h"

#include "core/date_time.h"
#include "utils/number_text.h"

#include <QDate>

namespace DisplayText {

QString money(double value) { return NumberText::fixed(value, 2); }

QString twoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

QString dayText(const DateTime &when)
{
    const DateTime local = when.toLocal();
    // arg of an int adds no leading zero, so the fifth of March gives 5/3/2024.
    return QStringLiteral("%1/%2/%3").arg(local.day()).arg(local.month()).arg(local.year());
}

QString dayText(QDate day) { return QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year()); }

} // namespace DisplayText
