#pragma once

#include <QString>
#include <QStringView>

#include <array>

// Bolívar amounts and exchange rates in the Venezuelan style: "." between thousands, "," before
// the decimals. Dollar figures are not written here.
namespace CurrencyFormatter {

// `prefix` + the absolute value with `decimals` decimals (the exact binary value rounded, an exact
// half away from zero), integer digits grouped by three with "."; a value below zero gets "-" in
// front of the prefix. A value that is NaN or infinite gives `prefix` + "0,00", whatever
// `decimals` is. A negative `decimals` counts as 0.
QString formatVe(double value, int decimals, const QString &prefix);

// formatVe's text held in place, without a string of its own: for the many amounts of one page.
class VeText {
public:
    VeText(double value, int decimals, QStringView prefix);
    QStringView view() const { return _long.isNull() ? QStringView(_chars.data() + _at, _chars.end()) : _long; }

private:
    std::array<char16_t, 64> _chars; // the text fills its end; only what is written is read
    std::size_t _at = _chars.size();
    QString _long; // a text the exact path cannot write, or a long prefix
};

// An amount in bolívares: "Bs. 1.234,50" (two decimals), or "1.234,50" without the symbol.
QString toBs(double value, bool showSymbol = true);

// An exchange rate: four decimals, no prefix ("36,1200").
QString toTasa(double value);

} // namespace CurrencyFormatter
