/*
 * Checks three Identifiers helpers against fixed expectations: invoice numbers padded to eight
 * characters, new record ids in lower-case version-4 UUID form and distinct, and fiscal ids
 * trimmed and upper-cased.
 */
#include "utils/identifiers.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Identifiers, InvoiceNumberIsPaddedToEightCharacters)
{
    struct Case {
        const char *name;
        qint64 number;
        const char *expected;
    };
    // Zeros fill the left up to eight characters counting the sign, so -5 becomes 000000-5; longer
    // numbers, both qint64 extremes included, are kept whole.
    const Case cases[] = {
        {"one", 1, "00000001"},
        {"zero", 0, "00000000"},
        {"negative: zeros before the sign", -5, "000000-5"},
        {"exactly eight digits", 12345678, "12345678"},
        {"longer kept whole", 123456789, "123456789"},
        {"largest", std::numeric_limits<qint64>::max(), "9223372036854775807"},
        {"smallest", std::numeric_limits<qint64>::min(), "-9223372036854775808"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Identifiers::invoiceNumberText(c.number), QString::fromLatin1(c.expected));
    }
}

TEST(Identifiers, RecordIdsAreDistinctLowerCaseVersion4Uuids)
{
    // The pattern pins the version digit to 4 and the variant digit to 8, 9, a or b, and admits
    // only lower-case hex.
    static const QRegularExpression canonical(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = Identifiers::newRecordId();
        ASSERT_TRUE(canonical.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set of 200 means no two of the generated ids were equal.
    EXPECT_EQ(seen.size(), 200);
}

TEST(Identifiers, FiscalIdNormalFormIsTrimmedAndUpperCase)
{
    struct Case {
        const char *name;
        const char *id;
        const char *expected;
    };
    const Case cases[] = {
        {"already normal", "J-12345678-9", "J-12345678-9"},
        {"lower case and blanks", "  j-12345678-9 ", "J-12345678-9"},
        {"cédula", "v12345678", "V12345678"},
        {"inner blanks kept", "v 123", "V 123"},
        {"accented letter", "é-1", "É-1"},
        {"blanks only", " \t ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Identifiers::fiscalIdNormalForm(QString::fromUtf8(c.id)), QString::fromUtf8(c.expected));
    }
}

} // namespace
