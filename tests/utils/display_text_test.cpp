#include "utils/display_text.h"

#include "core/date_time.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// "An exact half" means the double itself lies exactly halfway between two cents, as 0.125 does;
// a decimal text such as 2.675 is judged by the binary value it is stored as, which lies on one
// side of the half or the other, and that side decides.
TEST(DisplayTextMoney, RoundsTheStoredValueToCentsWithExactHalvesAwayFromZero)
{
    struct Case {
        const char *name;
        double value;
        const char *expected;
    };
    const Case cases[] = {
        {"0.005 is stored just above the half", 0.005, "0.01"},
        {"0.015 is stored just below the half", 0.015, "0.01"},
        {"1.005 is stored just below the half", 1.005, "1.00"},
        {"2.675 is stored just below the half", 2.675, "2.67"},
        {"1234.565 is stored just above the half", 1234.565, "1234.57"},
        {"exact half", 0.125, "0.13"},
        {"another exact half", 0.375, "0.38"},
        {"exact negative half away from zero", -0.125, "-0.13"},
        {"negative, stored just below the half", -2.675, "-2.67"},
        {"negative, stored just above the half", -0.005, "-0.01"},
        {"negative rounding to zero carries no sign", -0.001, "0.00"},
        {"negative zero", -0.0, "0.00"},
        {"padding zeros", 12.5, "12.50"},
        {"no grouping", 1234567.891, "1234567.89"},
        {"exact half of a large amount", 1e12 + 0.125, "1000000000000.13"},
        {"large amount", 98765432109.87, "98765432109.87"},
        {"nan", std::nan(""), "nan"},
        {"infinity", HUGE_VAL, "inf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayText::money(c.value), QString::fromLatin1(c.expected));
    }
}

TEST(DisplayTextDay, WritesTheLocalDayWithoutLeadingZerosAndPadsTwoDigitFields)
{
    EXPECT_EQ(DisplayText::dayText(QDate(2024, 3, 5)), QStringLiteral("5/3/2024"));
    EXPECT_EQ(DisplayText::dayText(QDate(2024, 12, 31)), QStringLiteral("31/12/2024"));
    // 02:00 UTC on the 5th is still the 4th in Caracas (UTC-4, the tests' zone).
    EXPECT_EQ(DisplayText::dayText(DateTime::utc(2024, 3, 5, 2, 0)), QStringLiteral("4/3/2024"));
    EXPECT_EQ(DisplayText::dayText(DateTime::local(2024, 3, 5, 23, 59)), QStringLiteral("5/3/2024"));

    EXPECT_EQ(DisplayText::twoDigits(0), QStringLiteral("00"));
    EXPECT_EQ(DisplayText::twoDigits(7), QStringLiteral("07"));
    EXPECT_EQ(DisplayText::twoDigits(59), QStringLiteral("59"));
    EXPECT_EQ(DisplayText::twoDigits(2024), QStringLiteral("2024"));
}

} // namespace
