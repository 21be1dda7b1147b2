#include "utils/currency_formatter.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace CurrencyFormatter {

namespace {

constexpr int kMaxExactDecimals = 15;

// |value| times 10^decimals rounded to a whole number, the exact binary value's exact half away
// from zero; none where the product reaches 2^52, whose doubles hold no halves. The product is
// hi + lo exactly (lo, from the fused multiply-add, is what rounding hi dropped); only when hi lies
// on a half does lo decide which way it goes.
std::optional<uint64_t> scaledRounded(double magnitude, int decimals)
{
    static constexpr std::array<double, kMaxExactDecimals + 1> powers = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (decimals > kMaxExactDecimals)
        return std::nullopt;
    const double scale = powers[static_cast<std::size_t>(decimals)];
    const double hi = magnitude * scale;
    if (!(hi < 0x1p52))
        return std::nullopt;
    const double lo = std::fma(magnitude, scale, -hi);
    double whole = std::floor(hi);
    const double fraction = hi - whole;
    if (fraction > 0.5 || (fraction == 0.5 && lo >= 0))
        whole += 1;
    return static_cast<uint64_t>(whole);
}

// What QString::number writes, grouped afterwards: for values the exact path cannot hold.
QString formatDigits(double magnitude, int decimals, const QString &prefix, bool negative)
{
    const QString fixed = QString::number(magnitude, 'f', decimals);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    const QString integerDigits = point < 0 ? fixed : fixed.left(point);
    const QString decimalDigits = point < 0 ? QString() : fixed.mid(point + 1);

    QString result;
    result.reserve(prefix.size() + integerDigits.size() * 4 / 3 + decimalDigits.size() + 2);
    if (negative)
        result += QLatin1Char('-');
    result += prefix;
    for (qsizetype i = 0; i < integerDigits.size(); ++i) {
        if (i > 0 && (integerDigits.size() - i) % 3 == 0)
            result += QLatin1Char('.');
        result += integerDigits[i];
    }
    if (decimals > 0) {
        result += QLatin1Char(',');
        result += decimalDigits;
    }
    return result;
}

} // namespace

VeText::VeText(double value, int decimals, QStringView prefix)
{
    // The longest text of the exact path: 16 integer digits and their 5 dots, a comma, 15 decimals.
    static constexpr std::size_t kDigits = 16 + 5 + 1 + kMaxExactDecimals;
    if (!std::isfinite(value)) {
        _long = prefix.toString() + QStringLiteral("0,00");
        return;
    }
    if (decimals < 0)
        decimals = 0;
    const bool negative = value < 0;
    const std::optional<uint64_t> scaled = scaledRounded(std::fabs(value), decimals);
    if (!scaled || std::size_t(prefix.size()) + 1 + kDigits > _chars.size()) {
        _long = formatDigits(std::fabs(value), decimals, prefix.toString(), negative);
        return;
    }

    // The digits from the last: the decimals, then the integer digits in groups of three; then
    // the prefix and the sign.
    uint64_t rest = *scaled;
    for (int i = 0; i < decimals; ++i) {
        _chars[--_at] = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
    }
    if (decimals > 0)
        _chars[--_at] = u',';
    int inGroup = 0;
    do {
        if (inGroup == 3) {
            _chars[--_at] = u'.';
            inGroup = 0;
        }
        _chars[--_at] = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
        ++inGroup;
    } while (rest > 0);
    _at -= std::size_t(prefix.size());
    std::copy(prefix.utf16(), prefix.utf16() + prefix.size(), _chars.begin() + std::ptrdiff_t(_at));
    if (negative)
        _chars[--_at] = u'-';
}

QString formatVe(double value, int decimals, const QString &prefix)
{
    return VeText(value, decimals, prefix).view().toString();
}

QString toBs(double value, bool showSymbol)
{
    return formatVe(value, 2, showSymbol ? QStringLiteral("Bs. ") : QString());
}

QString toTasa(double value) { return formatVe(value, 4, QString()); }

} // namespace CurrencyFormatter
