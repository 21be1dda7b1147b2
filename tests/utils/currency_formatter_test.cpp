/*
 * Tests CurrencyFormatter's Venezuelan-style text: a table of hand-checked cases covers dot
 * grouping, the decimal comma, the sign before the prefix, rounding of the stored binary value
 * with halves away from zero, and non-finite inputs shown as zero; a second test compares formatVe
 * with a reference built from QString::number over tens of thousands of generated values.
 */
#include "utils/currency_formatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

enum class Form { Bs, BsNoSymbol, Tasa, Ve };

struct Case {
    const char *name;
    double value;
    Form form;
    const char *expected;
    int decimals = 2;        // Form::Ve only
    const char *prefix = ""; // Form::Ve only
};

// Dispatches a case to its formatter; toBs with false drops the symbol, and only the Ve form reads
// the case's decimals and prefix.
QString format(const Case &c)
{
    switch (c.form) {
    case Form::Bs: return CurrencyFormatter::toBs(c.value);
    case Form::BsNoSymbol: return CurrencyFormatter::toBs(c.value, false);
    case Form::Tasa: return CurrencyFormatter::toTasa(c.value);
    case Form::Ve: return CurrencyFormatter::formatVe(c.value, c.decimals, QString::fromUtf8(c.prefix));
    }
    return {};
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(CurrencyFormatter, FormatsAmountsAndRatesInTheVenezuelanStyle)
{
    // Ve rows give decimals and prefix explicitly; the others take 2 and an empty prefix from the
    // defaults. Example: 0.125 is exact, so it rounds up to 0,13, while 2.675 is stored slightly
    // below and gives 2,67.
    const Case cases[] = {
        {"grouped amount", 1234567.891, Form::Bs, "Bs. 1.234.567,89"},
        {"grouped amount without symbol", 1234567.891, Form::BsNoSymbol, "1.234.567,89"},
        {"negative: sign before the prefix", -1234.5, Form::Bs, "-Bs. 1.234,50"},
        {"zero", 0.0, Form::Bs, "Bs. 0,00"},
        {"minus zero has no sign", -0.0, Form::Bs, "Bs. 0,00"},
        {"sign follows the value, not the digits", -0.001, Form::Bs, "-Bs. 0,00"},
        {"exact half goes up", 0.125, Form::Bs, "Bs. 0,13"},
        {"exact negative half goes away from zero", -0.125, Form::Bs, "-Bs. 0,13"},
        // 2.675 and 1.005 are stored just below the half: the binary value decides.
        {"binary value just below a half", 2.675, Form::Bs, "Bs. 2,67"},
        {"binary value just below a half (1.005)", 1.005, Form::Bs, "Bs. 1,00"},
        {"carry into a new group", 999.999, Form::Bs, "Bs. 1.000,00"},
        {"three digits stay ungrouped", 123.0, Form::Bs, "Bs. 123,00"},
        {"exactly four digits", 1000.0, Form::BsNoSymbol, "1.000,00"},
        {"large amount", 1e15, Form::Bs, "Bs. 1.000.000.000.000.000,00"},
        {"rate", 36.12, Form::Tasa, "36,1200"},
        {"grouped rate", 1234.5, Form::Tasa, "1.234,5000"},
        {"negative rate", -36.12, Form::Tasa, "-36,1200"},
        {"NaN amount", kNaN, Form::Bs, "Bs. 0,00"},
        {"infinite amount", kInf, Form::Bs, "Bs. 0,00"},
        {"minus infinity has no sign", -kInf, Form::Bs, "Bs. 0,00"},
        {"NaN without symbol", kNaN, Form::BsNoSymbol, "0,00"},
        {"NaN rate has two decimals", kNaN, Form::Tasa, "0,00"},
        {"infinite rate", kInf, Form::Tasa, "0,00"},
        {"no decimals, no comma", 1234.6, Form::Ve, "1.235", 0, ""},
        {"no decimals, half goes up", 2.5, Form::Ve, "3", 0, ""},
        {"no decimals, NaN still 0,00", kNaN, Form::Ve, "$0,00", 0, "$"},
        {"other prefix and decimals", -9876543.21, Form::Ve, "-USD 9.876.543,2", 1, "USD "},
        {"the most decimals of the exact path", -0.5, Form::Ve, "-0,500000000000000", 15, ""},
        {"a prefix longer than the text's room", -1234.5, Form::Ve, "-Importe total en bolívares de la venta: 1.234,50",
         2, "Importe total en bolívares de la venta: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format(c), QString::fromUtf8(c.expected));
    }
}

// The digits are worked out from the exact binary value without QString::number for every amount
// a till meets; they must be the ones QString::number writes (its exact rounding, halves away from
// zero), grouped. Exact halves (eighths), values a hair either side of a half, and amounts from
// cents to the largest the exact path holds, at 0 to 6 decimals.
TEST(CurrencyFormatter, DigitsAreQStringNumbersExactRounding)
{
    // Builds the expected text: QString::number with 'f' on the absolute value gives the digits,
    // the integer part is grouped in threes from the right, and the sign, the 'Bs ' prefix and a
    // comma for the point are added; 1234567.891 at 2 decimals gives 1.234.567,89.
    const auto reference = [](double value, int decimals) {
        const QString fixed = QString::number(std::fabs(value), 'f', decimals);
        const qsizetype point = fixed.indexOf(QLatin1Char('.'));
        const QString integerDigits = point < 0 ? fixed : fixed.left(point);
        QString grouped;
        for (qsizetype i = 0; i < integerDigits.size(); ++i) {
            // A dot goes before digit i when the digits after it number a multiple of three; with
            // 7 digits that is before i = 1 and i = 4.
            if (i > 0 && (integerDigits.size() - i) % 3 == 0)
                grouped += QLatin1Char('.');
            grouped += integerDigits[i];
        }
        return (value < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("Bs ") + grouped +
               (point < 0 ? QString() : QLatin1Char(',') + fixed.mid(point + 1));
    };
    std::vector<double> values = {0.005,
                                  0.015,
                                  0.045,
                                  1.005,
                                  2.675,
                                  1e-300,
                                  4503599627370.495,
                                  45035996273704.95,
                                  45035996273704.96,
                                  9007199254740991.0,
                                  1e17};
    // Each step takes a multiple of 1/8, shifted by 0 to 4 million, and its two neighbouring
    // doubles; for eighths = 7 that is 2000000.875, so rounding is checked on, just below and just
    // above exact halves.
    for (int eighths = 0; eighths < 4000; ++eighths) {
        const double half = eighths / 8.0 + 1e6 * (eighths % 5);
        values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)});
    }
    uint64_t state = 88172645463325252ull; // xorshift: the same values every run
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The top 53 bits of the xorshift state become a fraction in [0, 1), which ldexp scales by
        // 2 to a power from -10 to 49, giving magnitudes below about 5.6e14.
        const double unit = static_cast<double>(state >> 11) / 0x1p53;
        values.push_back(std::ldexp(unit, static_cast<int>(state % 60) - 10));
    }
    // Each value is tried at 0 to 6 decimals and with both signs; ASSERT_EQ ends the test at the
    // first mismatch, so one fault does not flood the log.
    for (const double v : values) {
        for (int decimals = 0; decimals <= 6; ++decimals) {
            for (const double signedValue : {v, -v}) {
                ASSERT_EQ(CurrencyFormatter::formatVe(signedValue, decimals, QStringLiteral("Bs ")),
                          reference(signedValue, decimals))
                    << qPrintable(QString::number(signedValue, 'g', 17)) << " at " << decimals << " decimals";
            }
        }
    }
}
