#include "theme/app_theme.h"
#include "widgets/painted_text.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

const QChar kEllipsis(0x2026);

QString repeated(const QString &piece, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

QString withoutBlanks(QString text) { return text.remove(QLatin1Char(' ')); }

// Every line within the width, and the lines (without the ellipsis, blanks aside) the text's start
// in order.
void expectFitted(const UiKit::FittedLines &fitted, const QString &text, const QFont &font, qreal width)
{
    const QFontMetricsF metrics(font);
    QString shown;
    for (const QString &line : fitted.lines) {
        EXPECT_LE(metrics.horizontalAdvance(line), width + 0.5) << line.toStdString();
        shown += line;
    }
    if (fitted.cut) {
        ASSERT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
        shown.chop(1);
    }
    EXPECT_TRUE(withoutBlanks(text).startsWith(withoutBlanks(shown))) << shown.left(200).toStdString();
}

TEST(PaintedText, LinesBreakBetweenWordsAndTheLastIsCutWithAnEllipsis)
{
    const QFont font = AppTheme::font(13, 600);
    const qreal width = 180;
    const QFontMetricsF metrics(font);
    const struct {
        const char *name;
        QString text;
        bool breakLongWords;
        int lines;
        bool cut;
    } cases[] = {
        {"fits whole", QStringLiteral("Harina PAN"), true, 1, false},
        {"two lines, whole", QStringLiteral("Harina de maíz precocida blanca PAN 1 kg"), true, 2, false},
        {"three lines' worth, cut", repeated(QStringLiteral("Harina de maíz "), 120), true, 2, true},
        {"one long word, cut across the lines", repeated(QStringLiteral("x"), 200), true, 2, true},
        {"one long word, cut on the first line", repeated(QStringLiteral("x"), 200), false, 1, true},
        {"10,000 characters of words", repeated(QStringLiteral("Malta Polar "), 10000), true, 2, true},
        {"10,000 characters, no blank", repeated(QStringLiteral("abcdefghij"), 10000), true, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UiKit::FittedLines fitted = UiKit::fitLines(c.text, font, width, 2, c.breakLongWords);
        EXPECT_EQ(fitted.lines.size(), c.lines) << fitted.lines.join(QLatin1Char('|')).left(300).toStdString();
        EXPECT_EQ(fitted.cut, c.cut);
        expectFitted(fitted, c.text, font, width);
        // A broken line ends at a word's end, and nearly fills the line when words are short.
        if (fitted.lines.size() == 2 && c.text.contains(QLatin1Char(' '))) {
            EXPECT_TRUE(c.text.mid(fitted.lines[0].size()).startsWith(QLatin1Char(' ')));
            EXPECT_GT(metrics.horizontalAdvance(fitted.lines[0]),
                      width - metrics.horizontalAdvance(c.text.section(' ', 0, 2)));
        }
    }
}

// A long product name froze the till: its card cut the name one character at a time and measured
// the rest again, so a paint grew with the square of the name's length. What is measured now
// does not grow with the text at all.
TEST(PaintedText, FittingMeasuresALineWorthWhateverTheTextsLength)
{
    const QFont font = AppTheme::font(13, 600);
    const auto measured = [&font](const QString &text) {
        const qint64 before = UiKit::measuredCharacters();
        UiKit::fitLines(text, font, 180, 2, true);
        return UiKit::measuredCharacters() - before;
    };
    for (const QString &piece : {QStringLiteral("Malta Polar "), QStringLiteral("abcdefghij")}) {
        SCOPED_TRACE(piece.toStdString());
        const qint64 tenThousand = measured(repeated(piece, 10000));
        EXPECT_EQ(measured(repeated(piece, 1000000)), tenThousand);
        EXPECT_GT(tenThousand, 0);
        EXPECT_LE(tenThousand, 3 * (180 + 16)); // at most a line's worth for each of the two lines
    }
    // A single line is elided the same way.
    const qint64 before = UiKit::measuredCharacters();
    const QString elided = UiKit::elideRight(repeated(QStringLiteral("a"), 1000000), font, 120);
    EXPECT_LE(UiKit::measuredCharacters() - before, 120 + 16);
    EXPECT_TRUE(elided.endsWith(kEllipsis));
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(elided), 120.5);
}

TEST(PaintedText, AFittingLengthNeverSplitsACharacterNorReportsTooMuch)
{
    const QFont font = AppTheme::font(14);
    const QFontMetricsF metrics(font);
    const QString pair = QString::fromUcs4(U"\U0001F600"); // one character, two UTF-16 units
    for (const QString &text :
         {repeated(QStringLiteral("ab"), 500), repeated(pair, 500), repeated(QStringLiteral("W i "), 500)}) {
        const qsizetype fits = UiKit::fittingLength(text, font, 100);
        ASSERT_GT(fits, 0);
        EXPECT_FALSE(text.at(fits - 1).isHighSurrogate());
        EXPECT_LE(metrics.horizontalAdvance(text.left(fits).trimmed()), 100.5);
        EXPECT_GT(metrics.horizontalAdvance(text.left(fits + 2)), 100); // and the next character does not fit
    }
    EXPECT_EQ(UiKit::fittingLength(QStringLiteral("W"), font, 2), 0);
    EXPECT_EQ(UiKit::fittingLength(QString(), font, 100), 0);
}

} // namespace
