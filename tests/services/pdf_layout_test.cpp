/*
 * Tests PdfLayout by building small receipts, rendering them to PDF bytes and reading them back
 * through PdfTools, which wraps the poppler command-line tools. Each test checks one property of
 * the output: page size, fonts and encoding, text placement, wrapping, table columns, image
 * scaling, colours and spacing. A final test also inflates the page's content stream and counts
 * the font and colour operators to see that a setting is written only when it changes. Positions
 * are compared in points from the page's top left, with a tolerance of about half a point.
 */
#include "services/pdf_layout.h"

#include "core/errors.h"
#include "pdf_tools.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

constexpr double kWidth = 226.77;
// The expected sizes below use 12 pt horizontal margins and 8 pt vertical ones.
const PdfLayout::Margins kMargins{12, 8, 12, 8};
// The left and right content edges that aligned text must reach.
constexpr double kLeft = 12;
constexpr double kRight = kWidth - 12;

// Style fields are size, bold and an ARGB colour; 0xFF000000 is opaque black.
PdfLayout::Style regular(double size) { return {size, false, 0xFF000000}; }
PdfLayout::Style bold(double size) { return {size, true, 0xFF000000}; }

// Horizontal midpoint of a word's box, for checking centring.
double centre(const PdfTools::Word &w) { return (w.xMin + w.xMax) / 2; }

} // namespace

TEST(PdfLayoutTest, PageIsAsWideAsAskedAndAsTallAsItsContentAndMargins)
{
    PdfLayout doc(kWidth, kMargins);
    doc.gap(30);
    doc.divider();
    auto size = PdfTools::pageSize(doc.toPdf());
    EXPECT_EQ(size.pages, 1);
    EXPECT_NEAR(size.width, kWidth, 0.01);
    // The two 8 pt vertical margins plus the 30 pt gap make 46, so the divider takes the remaining
    // 16 pt of the expected 62.
    EXPECT_NEAR(size.height, 8 + 30 + 16 + 8, 0.01);

    // The height of a page holding one 10 pt line, minus the 16 pt of the two vertical margins,
    // gives one line's height.
    const double oneLine = PdfTools::pageSize([&] {
                               PdfLayout d(kWidth, kMargins);
                               d.text(QStringLiteral("Una"), regular(10));
                               return d.toPdf();
                           }())
                               .height -
                           16;
    // A line is taller than its font size, so some leading is added.
    EXPECT_GT(oneLine, 10);

    QString many;
    for (int i = 0; i < 60; ++i)
        many += QStringLiteral("palabra ");
    doc.text(many, regular(10));
    size = PdfTools::pageSize(doc.toPdf());
    EXPECT_EQ(size.pages, 1);
    // The 62 pt of margins, gap and divider are removed, and the rest is divided by one line's
    // height. The quotient must be a whole number, so every wrapped line is exactly as tall as a
    // single line.
    const double lines = (size.height - 62) / oneLine;
    EXPECT_NEAR(lines, std::round(lines), 1e-6);
    // The content width is 226.77 − 24 ≈ 203 pt.
    EXPECT_GE(lines, 10) << "sixty words of 10 pt do not fit on a few lines of 203 pt";
}

TEST(PdfLayoutTest, StandardHelveticaFontsAreNotEmbeddedAndUseWinAnsi)
{
    PdfLayout doc(kWidth, kMargins);
    doc.text(QStringLiteral("Regular"), regular(7));
    doc.text(QStringLiteral("Negrita"), bold(7));
    // Only the pdffonts rows naming Helvetica are kept; the regular and bold styles must give
    // exactly two fonts.
    const QStringList fonts = PdfTools::fonts(doc.toPdf()).split(QLatin1Char('\n')).filter(QStringLiteral("Helvetica"));
    ASSERT_EQ(fonts.size(), 2);
    // After the name come the pdffonts columns for type and encoding, then emb, sub and uni, all
    // three "no".
    static const QRegularExpression row(QStringLiteral("^(Helvetica(-Bold)?)\\s+Type 1\\s+WinAnsi\\s+no\\s+no\\s+no"));
    QStringList names;
    for (const QString &line : fonts) {
        const auto m = row.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        names << m.captured(1);
    }
    // The order of the font rows is not fixed, so both names are sorted before comparing.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Helvetica", "Helvetica-Bold"}));
}

TEST(PdfLayoutTest, TextIsPrintedInWindows1252)
{
    // Each case pairs the input text with what pdftotext reads back. A decomposed é must come out
    // composed. A letter missing from the code page must drop its accent to its base letter, and a
    // character with no base letter must become "?".
    struct Case {
        const char *name;
        QString text;
        QString printed;
    } cases[] = {
        {"Spanish letters", QStringLiteral("OBLIGACIÓN Año N° ¡Gracias! ¿Qué?"),
         QStringLiteral("OBLIGACIÓN Año N° ¡Gracias! ¿Qué?")},
        {"typographic signs of 0x80-0x9F", QStringLiteral("€ “citas” — …"), QStringLiteral("€ “citas” — …")},
        {"decomposed accent", QStringLiteral("Jose\u0301"), QStringLiteral("José")},
        {"accent outside the code page", QStringLiteral("Erdős"), QStringLiteral("Erdos")},
        {"no base letter", QStringLiteral("漢字 ok"), QStringLiteral("?? ok")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfLayout doc(kWidth, kMargins);
        doc.text(c.text, regular(7));
        // Each text must come back as exactly one line.
        EXPECT_EQ(PdfTools::lines(doc.toPdf()), QStringList{c.printed});
    }
}

TEST(PdfLayoutTest, RowsArePlacedAtTheEdgesOrCentred)
{
    PdfLayout doc(kWidth, kMargins);
    doc.text(QStringLiteral("IZQUIERDA"), regular(7));
    doc.text(QStringLiteral("CENTRO"), bold(10), PdfLayout::Align::Center);
    doc.twoSided(QStringLiteral("ETIQUETA:"), regular(7), QStringLiteral("VALOR"), bold(7));
    doc.twoSided(QStringLiteral("  Sangrado:"), regular(7), QStringLiteral("$1.00"), regular(7));
    const QByteArray pdf = doc.toPdf();

    EXPECT_NEAR(PdfTools::word(pdf, "IZQUIERDA").xMin, kLeft, 0.5);
    EXPECT_NEAR(centre(PdfTools::word(pdf, "CENTRO")), kWidth / 2, 0.5);
    EXPECT_NEAR(PdfTools::word(pdf, "ETIQUETA:").xMin, kLeft, 0.5);
    // Right-aligned values end at the right content edge.
    EXPECT_NEAR(PdfTools::word(pdf, "VALOR").xMax, kRight, 0.5);
    // Two blanks of Helvetica 7 are 3.9 pt.
    EXPECT_NEAR(PdfTools::word(pdf, "Sangrado:").xMin, kLeft + 3.9, 0.5);
    EXPECT_NEAR(PdfTools::word(pdf, "$1.00").xMax, kRight, 0.5);
    // Stacked in order, without overlap.
    EXPECT_LT(PdfTools::word(pdf, "IZQUIERDA").yMax, PdfTools::word(pdf, "CENTRO").yMin + 0.5);
    EXPECT_LT(PdfTools::word(pdf, "CENTRO").yMax, PdfTools::word(pdf, "ETIQUETA:").yMin + 0.5);
    EXPECT_LT(PdfTools::word(pdf, "VALOR").yMax, PdfTools::word(pdf, "$1.00").yMin + 0.5);
}

TEST(PdfLayoutTest, LongTextsWrapWithinTheWidthAndCentredLinesStayCentred)
{
    PdfLayout doc(kWidth, kMargins);
    doc.text(QStringLiteral("Avenida Principal de Turvelo, edificio Las Acacias, piso 3, local 12, frente a la plaza"),
             regular(6.5), PdfLayout::Align::Center);
    // Seventy-one characters without a space are wider than a 7 pt line, so the text has to break
    // inside the word.
    doc.text(QStringLiteral("SINESPACIOS") + QString(60, QLatin1Char('X')), regular(7));
    const QList<PdfTools::Word> words = PdfTools::words(doc.toPdf());
    ASSERT_FALSE(words.isEmpty());

    QMap<int, QPair<double, double>> lineExtents; // yMin -> (xMin, xMax) of each printed line
    for (const auto &w : words) {
        EXPECT_GE(w.xMin, kLeft - 0.5) << w.text.toStdString();
        // The right bound is looser than the left by half a point.
        EXPECT_LE(w.xMax, kRight + 1.0) << w.text.toStdString();
        // Words whose tops agree to within 0.05 pt share a key, so they count as one line. The
        // QMap keeps the keys ascending, which orders the lines from top to bottom.
        auto &extent = lineExtents[int(std::round(w.yMin * 10))];
        // A new entry holds (0, 0), and no real word starts at x = 0 because of the left margin,
        // so this marks the first word of a line.
        if (extent.first == 0 && extent.second == 0)
            extent = {w.xMin, w.xMax};
        extent.first = std::min(extent.first, w.xMin);
        extent.second = std::max(extent.second, w.xMax);
    }
    ASSERT_GE(lineExtents.size(), 4) << "two wrapped texts";
    // The address is laid out first, so the two topmost lines belong to it.
    const auto addressLines = lineExtents.values();
    // The address wraps over at least two lines, each centred.
    EXPECT_NEAR((addressLines[0].first + addressLines[0].second) / 2, kWidth / 2, 0.5);
    EXPECT_NEAR((addressLines[1].first + addressLines[1].second) / 2, kWidth / 2, 0.5);
    // The word too long for a line is broken between characters, and nothing is lost.
    QString joined;
    for (const auto &w : words) {
        // pdftotext may split the broken word into several pieces, so every piece starting with
        // its letters is collected.
        if (w.text.startsWith(QLatin1String("SIN")) || w.text.startsWith(QLatin1Char('X')))
            joined += w.text;
    }
    EXPECT_EQ(joined, QStringLiteral("SINESPACIOS") + QString(60, QLatin1Char('X')));
}

TEST(PdfLayoutTest, TableColumnsFollowTheirWeights)
{
    PdfLayout doc(kWidth, kMargins);
    using A = PdfLayout::Align;
    // The weights sum to 10, giving the fractions 0.45, 0.10, 0.22 and 0.23 of the content width.
    // The columns therefore end at 0.45, 0.55, 0.77 and 1.0 of that width.
    doc.table({4.5, 1.0, 2.2, 2.3},
              {{{"DESCRIPCION", bold(7.5), A::Left},
                {"CANT", bold(7.5), A::Right},
                {"UNIT", bold(7.5), A::Right},
                {"TOTAL", bold(7.5), A::Right}},
               {{"Harina de maiz precocida blanca marca muy conocida de un kilo", regular(7.5), A::Left},
                {"2", regular(7.5), A::Right},
                {"10,00", regular(7.5), A::Right},
                {"20,00", regular(7.5), A::Right}},
               {{"Queso", regular(7.5), A::Left},
                {"1", regular(7.5), A::Right},
                {"5,00", regular(7.5), A::Right},
                {"5,00", regular(7.5), A::Right}}},
              2);
    const QByteArray pdf = doc.toPdf();
    // The width between the margins is 202.77 pt.
    const double content = kWidth - 24;
    EXPECT_NEAR(PdfTools::word(pdf, "DESCRIPCION").xMin, kLeft, 0.5);
    // CANT is right-aligned in the second column, which ends at 12 + 0.55 × 202.77 ≈ 123.5.
    EXPECT_NEAR(PdfTools::word(pdf, "CANT").xMax, kLeft + content * 0.55, 0.5);
    EXPECT_NEAR(PdfTools::word(pdf, "UNIT").xMax, kLeft + content * 0.77, 0.5);
    EXPECT_NEAR(PdfTools::word(pdf, "TOTAL").xMax, kRight, 0.5);
    EXPECT_NEAR(PdfTools::word(pdf, "20,00").xMax, kRight, 0.5);
    // The description wraps within its column; its row is as tall as the wrapped cell, and
    // the next row starts below it; the other cells of the row align to its top.
    const double descriptionEdge = kLeft + content * 0.45;
    const double headerBottom = PdfTools::word(pdf, "DESCRIPCION").yMax;
    for (const auto &w : PdfTools::words(pdf)) {
        // Words below the header that start left of that edge belong to the description column.
        if (w.yMin > headerBottom && w.xMin < descriptionEdge) {
            EXPECT_LE(w.xMax, descriptionEdge + 1) << w.text.toStdString();
        }
    }
    // The cells of a row share the top of its first line.
    EXPECT_NEAR(PdfTools::word(pdf, "Harina").yMin, PdfTools::word(pdf, "20,00").yMin, 0.1);
    // "kilo" is the last word of the wrapped description, so Queso's row must start below it.
    EXPECT_GT(PdfTools::word(pdf, "Queso").yMin, PdfTools::word(pdf, "kilo").yMax);
}

TEST(PdfLayoutTest, ImageIsScaledIntoItsBoxKeepingItsProportions)
{
    // The image is twice as wide as it is tall.
    QImage image(100, 50, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    PdfLayout doc(kWidth, kMargins);
    doc.image(image, 40, 40);
    const QByteArray pdf = doc.toPdf();
    // Fitting 100×50 pixels into a 40×40 box keeps the 2:1 ratio, so the image is 40 pt wide and
    // 20 pt tall, and the page is 8 + 20 + 8 pt tall.
    EXPECT_NEAR(PdfTools::pageSize(pdf).height, 8 + 20 + 8, 0.01);
    // 100 pixels across 40 pt is 180 pixels per inch.
    const QStringList list = PdfTools::run("pdfimages", pdf, {"-list"}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(list.size(), 3) << "header, rule and one image";
    // In a pdfimages -list row, fields 3 to 5 are width, height and colour space, and fields 12
    // and 13 are the horizontal and vertical resolutions.
    const QStringList fields = list[2].simplified().split(QLatin1Char(' '));
    ASSERT_GE(fields.size(), 14);
    EXPECT_EQ(fields[3], "100");
    EXPECT_EQ(fields[4], "50");
    EXPECT_EQ(fields[5], "rgb");
    EXPECT_EQ(fields[12], "180");
    EXPECT_EQ(fields[13], "180");
}

TEST(PdfLayoutTest, TextsCarryTheirColour)
{
    PdfLayout doc(kWidth, kMargins);
    // Size 7, bold, in two opaque ARGB colours.
    doc.twoSided(QStringLiteral("NEGRO"), regular(7), QStringLiteral("ROJO"), {7, true, 0xFFF44336});
    doc.text(QStringLiteral("VERDE"), {7, true, 0xFF4CAF50});
    const QByteArray pdf = doc.toPdf();
    // inkOf renders the page and classifies the average colour of the dark pixels in the word's
    // box.
    EXPECT_STREQ(PdfTools::inkName(PdfTools::inkOf(pdf, PdfTools::word(pdf, "NEGRO"))), "black");
    EXPECT_STREQ(PdfTools::inkName(PdfTools::inkOf(pdf, PdfTools::word(pdf, "ROJO"))), "red");
    EXPECT_STREQ(PdfTools::inkName(PdfTools::inkOf(pdf, PdfTools::word(pdf, "VERDE"))), "green");
}

TEST(PdfLayoutTest, SpacedColumnsHaveEqualFreeSpaceOnBothSidesOfEach)
{
    PdfLayout doc(kWidth, kMargins);
    // The bar is 50 pt wide.
    const PdfLayout::Bar bar{50, 0.5, 0xFF000000};
    doc.spacedColumns({{bar, PdfLayout::Caption{"CAJERO", regular(6)}},
                       {bar, PdfLayout::Caption{"SUPERVISORA-GENERAL-DE-TURNO", regular(6)}}});
    const QByteArray pdf = doc.toPdf();
    const auto left = PdfTools::word(pdf, "CAJERO");
    const auto right = PdfTools::word(pdf, "SUPERVISORA-GENERAL-DE-TURNO");
    const double w1 = 50;                            // the bar is wider than its caption
    const double w2 = right.xMax - right.xMin;       // the caption is wider than its bar
    // Each column is as wide as its wider part. The free width is split into four equal parts, one
    // on each side of each column.
    const double side = (kWidth - 24 - w1 - w2) / 4; // free space on each side of each column
    // The caption is centred under its bar, so the left column's centre is one side space plus
    // half the bar from the left edge.
    EXPECT_NEAR(centre(left), kLeft + side + w1 / 2, 0.5);
    // The right column starts after side, bar, side and side. Its caption is its widest part, so
    // the caption's left edge is the column's start.
    EXPECT_NEAR(right.xMin, kLeft + 3 * side + w1, 0.5);
}

TEST(PdfLayoutTest, AFailureOfThePdfLibraryIsAnException)
{
    PdfLayout doc(kWidth, kMargins);
    doc.gap(20000); // taller than a PDF page may be
    // The library's failure must reach the caller as the Exception type of core/errors.h.
    EXPECT_THROW(doc.toPdf(), Exception);
}

namespace {

// The page's content stream, inflated: libharu compresses each stream with zlib.
QByteArray pageContent(const QByteArray &pdf)
{
    QByteArray content;
    // Each search starts past the last stream read, and the 8 skips the keyword and its CRLF.
    for (qsizetype at = pdf.indexOf("stream\r\n"); at >= 0; at = pdf.indexOf("stream\r\n", at)) {
        at += 8;
        const qsizetype end = pdf.indexOf("endstream", at);
        if (end < 0)
            break;
        // qUncompress wants the inflated size ahead of the zlib data; it grows a guess too small.
        const QByteArray inflated = qUncompress(QByteArray("\x00\x01\x00\x00", 4) + pdf.mid(at, end - at));
        // Only a stream that shows text is the page's content; font and image streams are left
        // out.
        if (inflated.contains(" Tj"))
            content += inflated;
        at = end;
    }
    return content;
}

// PDF operators follow their operands, so a line ending in " name" counts one use of that
// operator. This assumes each operator ends its own line.
int operators(const QByteArray &content, const char *name)
{
    int n = 0;
    for (const QByteArray &line : content.split('\n'))
        n += line.endsWith(QByteArray(" ") + name) ? 1 : 0;
    return n;
}

} // namespace

// Each line of text once set its font and fill colour again, though a receipt's cells mostly
// share both: the page's state holds them across text objects, so they are set when they change.
TEST(PdfLayoutTest, FontAndColourAreSetOnlyWhenTheyChange)
{
    using A = PdfLayout::Align;
    // Red and bold, so this value changes both the font and the colour.
    const PdfLayout::Style red{7, true, 0xFFF44336};
    PdfLayout doc(kWidth, kMargins);
    doc.text(QStringLiteral("CABECERA"), bold(8), A::Center);  // bold 8, black
    doc.text(QStringLiteral("Una línea\nY otra"), regular(7)); // regular 7
    QList<QList<PdfLayout::Cell>> rows;
    for (int i = 0; i < 5; ++i)
        rows.append({{QStringLiteral("Artículo %1").arg(i), regular(7), A::Left}, {"1,00", regular(7), A::Right}});
    doc.table({3, 1}, rows, 2);
    doc.twoSided(QStringLiteral("DIFERENCIA:"), regular(7), QStringLiteral("-1,00"), red);  // bold 7, red
    doc.twoSided(QStringLiteral("TOTAL:"), regular(7), QStringLiteral("9,00"), regular(7)); // regular 7, black
    const QByteArray pdf = doc.toPdf();
    const QByteArray content = pageContent(pdf);
    ASSERT_FALSE(content.isEmpty());

    // There is one Tj for the header, two for the two text lines, two per table row for five rows
    // and two per two-sided row for two rows: 17 in all.
    EXPECT_EQ(operators(content, "Tj"), 1 + 2 + 2 * 5 + 2 * 2) << "every line is still drawn";
    // The font changes four times: bold 8, then regular 7 for the lines and the table, then bold 7
    // and regular 7 for the last two rows.
    EXPECT_EQ(operators(content, "Tf"), 4) << content.toStdString();
    // Black is set at the start, red for DIFERENCIA's value and black again after it.
    EXPECT_EQ(operators(content, "rg"), 3) << content.toStdString();
    // What the reader sees stays as it was.
    EXPECT_EQ(PdfTools::lines(pdf),
              (QStringList{"CABECERA", "Una línea", "Y otra", "Artículo 0 1,00", "Artículo 1 1,00", "Artículo 2 1,00",
                           "Artículo 3 1,00", "Artículo 4 1,00", "DIFERENCIA: -1,00", "TOTAL: 9,00"}));
    // Even with fewer settings written, each value still shows in its own colour.
    EXPECT_STREQ(PdfTools::inkName(PdfTools::inkOf(pdf, PdfTools::word(pdf, "-1,00"))), "red");
    EXPECT_STREQ(PdfTools::inkName(PdfTools::inkOf(pdf, PdfTools::word(pdf, "9,00"))), "black");
}
