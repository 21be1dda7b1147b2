#include "utils/currency_formatter.h"

#include <cmath>

namespace CurrencyFormatter {

QString formatVe(double value, int decimals, const QString &prefix)
{
    if (!std::isfinite(value))
        return prefix + QStringLiteral("0,00");
    if (decimals < 0)
        decimals = 0;

    // QString::number writes the exact binary value rounded to `decimals`, halves away from
    // zero; grouping comes afterwards so that 999.999 becomes 1.000,00.
    const QString fixed = QString::number(std::fabs(value), 'f', decimals);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    const QString integerDigits = point < 0 ? fixed : fixed.left(point);
    const QString decimalDigits = point < 0 ? QString() : fixed.mid(point + 1);

    QString grouped;
    grouped.reserve(integerDigits.size() + integerDigits.size() / 3);
    for (qsizetype i = 0; i < integerDigits.size(); ++i) {
        if (i > 0 && (integerDigits.size() - i) % 3 == 0)
            grouped += QLatin1Char('.');
        grouped += integerDigits[i];
    }

    QString result;
    if (value < 0)
        result += QLatin1Char('-');
    result += prefix;
    result += grouped;
    if (decimals > 0) {
        result += QLatin1Char(',');
        result += decimalDigits;
    }
    return result;
}

QString toBs(double value, bool showSymbol)
{
    return formatVe(value, 2, showSymbol ? QStringLiteral("Bs. ") : QString());
}

QString toTasa(double value) { return formatVe(value, 4, QString()); }

} // namespace CurrencyFormatter
