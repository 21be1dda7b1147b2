/*
 * Tests NumberText in both directions: read accepts finite decimal text with optional sign,
 * exponent and surrounding blanks and returns the fallback for everything else, while fixed writes
 * a double to a set count of decimals, rounding its exact binary value with halves away from zero
 * and writing nan and inf as words.
 */
#include "utils/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// A fallback no case parses to, so a refused text cannot pass for a parsed one.
constexpr double kFallback = -7.25;

TEST(NumberTextRead, AcceptsFiniteDecimalTextsAndFallsBackOnEverythingElse)
{
    struct Case {
        const char *name;
        const char *typed;
        std::optional<double> expected; // nothing: the fallback
    };
    // Texts past the largest double or below the smallest are refused like malformed ones instead
    // of becoming infinity or zero, and so are the spelled-out non-finite words.
    const Case cases[] = {
        {"plain", "12", 12},
        {"leading plus", "+12", 12},
        {"negative", "-3.5", -3.5},
        {"whole with decimals", "12.0", 12},
        {"exponent", "1e3", 1000},
        {"upper-case exponent with sign", "2.5E-2", 0.025},
        {"no integer digits", ".5", 0.5},
        {"no decimal digits", "12.", 12},
        {"blanks around", " 7 ", 7},
        {"tab and newline around", "\t42.5\n", 42.5},
        {"largest double", "1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"empty", "", std::nullopt},
        {"blanks only", "   ", std::nullopt},
        {"decimal comma", "12,5", std::nullopt},
        {"grouped thousands", "1,234.5", std::nullopt},
        {"hex", "0x1A", std::nullopt},
        {"blank inside", "1 2", std::nullopt},
        {"two signs", "+-1", std::nullopt},
        {"trailing unit", "12$", std::nullopt},
        {"nan", "nan", std::nullopt},
        {"inf", "inf", std::nullopt},
        {"negative inf", "-inf", std::nullopt},
        {"infinity spelled out", "Infinity", std::nullopt},
        {"overflow", "1e400", std::nullopt},
        {"negative overflow", "-1e400", std::nullopt},
        {"underflow", "1e-400", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double got = NumberText::read(QString::fromUtf8(c.typed), kFallback);
        // The comparison is exact, so each accepted text must give the same double as the C++
        // literal in its row.
        EXPECT_EQ(got, c.expected.value_or(kFallback));
    }
    EXPECT_EQ(NumberText::read(QStringLiteral("abc")), 0.0) << "the fallback defaults to 0";
}

TEST(NumberTextFixed, RoundsTheExactBinaryValueWithHalvesAwayFromZero)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        double value;
        int decimals;
        const char *expected;
    };
    // The rows pin rounding of the stored value: 4.5 gives 5, not the even 4; 1.005 sits just
    // under the half and gives 1.00; 0.1 at 20 decimals shows its binary digits. A negative
    // decimals count acts as 0, and a negative that rounds to zero loses its sign.
    const Case cases[] = {
        {"exact half up", 0.125, 2, "0.13"},
        {"exact negative half away from zero", -0.125, 2, "-0.13"},
        {"exact half at 0 decimals", 2.5, 0, "3"},
        {"exact negative half at 0 decimals", -2.5, 0, "-3"},
        {"even neighbour does not win", 4.5, 0, "5"},
        {"another exact half", 0.375, 2, "0.38"},
        {"stored just below the half", 2.675, 2, "2.67"},
        {"stored just below the half, near 1", 1.005, 2, "1.00"},
        {"stored just above the half", 1234.565, 2, "1234.57"},
        {"stored just above the half, near 10", 10.005, 2, "10.01"},
        {"exact half of a large number", 1e15 + 0.5, 0, "1000000000000001"},
        {"exact half past 2^50", 1125899906842624.5, 0, "1125899906842625"},
        {"no grouping", 1234567.891, 2, "1234567.89"},
        {"large, digits as stored", 1e22, 1, "10000000000000000000000.0"},
        {"padding zeros", 16, 1, "16.0"},
        {"more digits than the shortest text", 0.1, 20, "0.10000000000000000555"},
        {"negative count as 0", 2.5, -3, "3"},
        {"negative rounding to zero", -0.001, 2, "0.00"},
        {"negative zero", -0.0, 2, "0.00"},
        {"tiny negative at 0 decimals", -1e-7, 0, "0"},
        {"negative that does not round to zero", -0.005, 2, "-0.01"},
        {"nan", std::nan(""), 2, "nan"},
        {"infinity", kInf, 2, "inf"},
        {"negative infinity", -kInf, 2, "-inf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NumberText::fixed(c.value, c.decimals), QString::fromLatin1(c.expected));
    }
}

} // namespace
