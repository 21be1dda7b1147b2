/*
 * Tests the arithmetic behind the cashier assistant. CashierChange::of turns a total, the dollars
 * and bolívares paid and a rate into the panel's tone, covered flag and shown figures.
 * CashierCalculator is a key-driven calculator whose display follows each press. Both are checked
 * against tables of cases, and describe() renders a CashierChange with two decimals, the way the
 * panel shows it. The last test reads resultText and parse directly on values beyond the usual
 * range.
 */
#include "widgets/cashier_assistant_math.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
// Used both as an unusable rate and as a calculator result that must show as 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The panel as one line: tone, title choice and the two figures, rounded as shown.
std::string describe(const CashierChange &c)
{
    const char *tone = c.tone == CashierChange::Tone::change    ? "change"
                       : c.tone == CashierChange::Tone::missing ? "missing"
                                                                : "neutral";
    // The covered flag prints as "covered" or "short". Both figures are rounded to two decimals
    // here, so cases compare what the cashier would see.
    return std::string(tone) + (c.covered ? " covered " : " short ") +
           QString::number(c.shownDolar, 'f', 2).toStdString() + " / " +
           QString::number(c.shownBs, 'f', 2).toStdString();
}
} // namespace

TEST(CashierChangeTest, PanelForPaymentsInBothCurrencies)
{
    struct Case {
        const char *name;
        double total, paidDolar, paidBs, tasa;
        std::string expected;
    } cases[] = {
        {"nothing to collect", 0, 0, 0, 40, "neutral covered 0.00 / 0.00"},
        {"exact in both currencies", 10, 5, 200, 40, "neutral covered 0.00 / 0.00"},
        {"short in both currencies", 10, 5, 100, 40, "missing short 2.50 / 100.00"},
        {"change to hand over", 10, 20, 0, 40, "change covered 10.00 / 400.00"},
        // Within half a cent either way nothing is owed nor handed over.
        {"0.004 short", 10, 9.996, 0, 40, "neutral covered 0.00 / 0.00"},
        {"0.004 over", 10, 10.004, 0, 40, "neutral covered 0.00 / 0.00"},
        // Beyond half a cent short the cent is owed, not handed over.
        {"0.008 short", 10, 9.992, 0, 40, "missing short 0.01 / 0.32"},
        {"0.006 over", 10, 10.006, 0, 40, "change covered 0.01 / 0.24"},
        // An unusable rate: bolívares paid settle nothing and every bolívar figure is 0.
        {"rate NaN", 10, 5, 200, kNaN, "missing short 5.00 / 0.00"},
        {"rate 0", 10, 5, 200, 0, "missing short 5.00 / 0.00"},
        {"rate negative", 10, 5, 200, -40, "missing short 5.00 / 0.00"},
        {"rate infinite", 10, 12, 200, std::numeric_limits<double>::infinity(), "change covered 2.00 / 0.00"},
    };
    // Example: for "short in both currencies", 5 dollars plus 100/40 = 2.5 is 7.5 against 10, so
    // 2.50 short, which is 100.00 Bs. With an infinite rate the bolívares are ignored too: 12
    // against 10 leaves 2.00 of change and 0.00 Bs.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(CashierChange::of(c.total, c.paidDolar, c.paidBs, c.tasa)), c.expected);
    }
    // totalBs is the total times the rate, 10 × 40 = 400. Under a NaN rate it is 0.
    EXPECT_DOUBLE_EQ(CashierChange::of(10, 0, 0, 40).totalBs, 400.0);
    EXPECT_DOUBLE_EQ(CashierChange::of(10, 0, 0, kNaN).totalBs, 0.0);
}

TEST(CashierCalculatorTest, KeySequences)
{
    struct Case {
        const char *name;
        std::vector<const char *> keys;
        const char *display;
    } cases[] = {
        {"chained additions finish each pending one", {"5", "+", "3", "+", "2", "="}, "10"},
        {"chain shows the running result", {"5", "+", "3", "×"}, "8"},
        {"chain without precedence", {"2", "+", "3", "×", "4", "="}, "20"},
        {"a second operator only replaces the first", {"5", "+", "-", "2", "="}, "3"},
        {"equals right after an operator uses the display twice", {"5", "+", "="}, "10"},
        {"division by zero shows 0", {"7", "÷", "0", "="}, "0"},
        {"division by zero in a chain shows 0", {"7", "÷", "0", "+", "3", "="}, "3"},
        {"division keeps four decimals", {"1", "0", "÷", "3", "="}, "3.3333"},
        {"trailing zeros dropped", {"1", "0", "÷", "4", "="}, "2.5"},
        {"rounded on the fourth decimal", {"2", "÷", "3", "="}, "0.6667"},
        {"binary fractions come out clean", {".", "1", "+", ".", "2", "="}, "0.3"},
        {"tiny fraction rounds to a whole", {"1", ".", "0", "0", "0", "0", "1", "×", "1", "="}, "1"},
        {"negative result", {"3", "-", "5", "="}, "-2"},
        {"C forgets the pending operation", {"5", "+", "3", "C", "2", "="}, "2"},
        {"backspace on one digit shows 0", {"7", "⌫"}, "0"},
        {"backspace drops the last character", {"1", "2", "3", "⌫"}, "12"},
        {"a point first shows alone", {"."}, "."},
        {"a point then a digit", {".", "5"}, ".5"},
        {"a second point is ignored", {"1", ".", "5", ".", "2"}, "1.52"},
        {"a lone point as operand is no operand", {".", "+", "3", "="}, "3"},
        {"a lone point as right operand counts 0", {"4", "+", ".", "="}, "4"},
        {"equals with nothing pending does nothing", {"4", "2", "="}, "42"},
        {"a digit after a result starts anew", {"2", "+", "2", "=", "7"}, "7"},
        {"leading zero replaced", {"0", "0", "8"}, "8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new calculator, so no state carries over between sequences.
        CashierCalculator calculator;
        // Keys are given as UTF-8 because "×", "÷" and "⌫" are not ASCII.
        for (const char *key : c.keys)
            calculator.press(QString::fromUtf8(key));
        EXPECT_EQ(calculator.display(), QString::fromUtf8(c.display));
    }
}

TEST(CashierCalculatorTest, ResultTextOutsideTheUsualRange)
{
    // Negative zero, a tiny negative that rounds to zero on four decimals, and NaN all show as
    // "0".
    EXPECT_EQ(CashierCalculator::resultText(-0.0), QStringLiteral("0"));
    EXPECT_EQ(CashierCalculator::resultText(-0.00001), QStringLiteral("0"));
    EXPECT_EQ(CashierCalculator::resultText(kNaN), QStringLiteral("0"));
    // 1e20 is written out in full, but 2.5e21 switches to exponent form, which parse reads back to
    // the same value.
    EXPECT_EQ(CashierCalculator::resultText(1e20), QStringLiteral("100000000000000000000"));
    EXPECT_EQ(CashierCalculator::resultText(2.5e21), QStringLiteral("2.5e+21"));
    EXPECT_EQ(CashierCalculator::parse(CashierCalculator::resultText(2.5e21)), 2.5e21);
    // A lone minus sign is not a number: parse yields no value.
    EXPECT_EQ(CashierCalculator::parse(QStringLiteral("-")), std::nullopt);
}
