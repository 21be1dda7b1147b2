/*
 * Converts settings numbers between stored doubles and the text the page shows or reads. Shown
 * text is either fixed point or the shortest form that reads back as the same double. Parsing
 * first checks the whole trimmed text against a strict pattern and only then converts it, throwing
 * FormatException otherwise.
 */
#include "screens/settings/settings_format.h"

#include "core/errors.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace SettingsFormat {

QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

QString shortestDecimal(double value)
{
    char buffer[400];
    // Fixed format without a precision gives the shortest digits that read back exactly, and 400
    // characters hold any double written this way.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // A whole number such as 3 becomes "3.0". Infinities and NaN are left as to_chars wrote them.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString surcharge(double stored)
{
    // For example, 0.0125 is shown as 1.25, while 0 and 0.05 are shown unchanged.
    const double shown = (stored > 0 && stored < 0.05) ? stored * 100 : stored;
    return shortestDecimal(shown);
}

double parseDecimal(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = pattern.match(trimmed).hasMatch() ? trimmed.toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(value))
        throw FormatException(QStringLiteral("Número no válido: \"%1\"").arg(text));
    return value;
}

qint64 parseInteger(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?\d+$)"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    // Digits beyond the qint64 range still match the pattern, but toLongLong then fails and the
    // text is rejected.
    const qint64 value = pattern.match(trimmed).hasMatch() ? trimmed.toLongLong(&ok, 10) : 0;
    if (!ok)
        throw FormatException(QStringLiteral("Número entero no válido: \"%1\"").arg(text));
    return value;
}

} // namespace SettingsFormat
