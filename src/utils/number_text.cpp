#include "utils/number_text.h"

#include <cmath>

namespace NumberText {

double read(const QString &typed, double fallback)
{
    // toDouble reads the C locale only: no group separators, no decimal comma, no hex; it fails
    // on overflow and underflow, and accepts "nan" and "inf", which the finiteness test refuses.
    bool ok = false;
    const double value = typed.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

double readAmount(const QString &typed, double fallback)
{
    const double value = read(typed, fallback);
    return std::abs(value) <= kMaxAmount ? value : fallback;
}

QString fixed(double value, int decimals)
{
    // QString::number rounds the exact binary value, an exact half away from zero.
    QString text = QString::number(value, 'f', decimals < 0 ? 0 : decimals);
    if (text.startsWith(QLatin1Char('-')) && std::isfinite(value)) {
        bool allZero = true;
        for (qsizetype i = 1; i < text.size() && allZero; ++i)
            allZero = text.at(i) == QLatin1Char('0') || text.at(i) == QLatin1Char('.');
        if (allZero)
            text.remove(0, 1);
    }
    return text;
}

} // namespace NumberText
