#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

class PdfPlacer;

// A small layout engine for one-page documents of fixed width whose height follows the
// content: the till's receipt and its cash-closing report. Blocks are stacked top to bottom
// with no space between them other than explicit gaps, each laid out as it is added; `toPdf`
// sizes the page to the content plus the top and bottom margins, then draws.
//
// Texts use the standard PDF fonts Helvetica and Helvetica-Bold (not embedded) with
// WinAnsiEncoding; text is converted to Windows-1252, and a character that encoding cannot
// hold prints as its unaccented base letter where there is one, else as "?". Texts wrap at
// blanks within the width they get ("\n" starts a new line); a word wider than a whole line
// is broken between characters. Leading blanks of a text are kept.
class PdfLayout final {
public:
    enum class Align { Left, Center, Right };

    struct Style {
        double size = 7;
        bool bold = false;
        QRgb color = 0xFF000000; // ARGB; alpha is ignored
    };

    struct Margins {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
    };

    struct Cell {
        QString text;
        Style style;
        Align align = Align::Left;
    };

    // A filled bar of a fixed size, centred in its column.
    struct Bar {
        double width = 0;
        double height = 0;
        QRgb color = 0xFF000000;
    };
    // A text centred in its column, not wrapped.
    struct Caption {
        QString text;
        Style style;
    };
    using ColumnPart = std::variant<Bar, Caption>;

    // Throws Exception when the PDF library cannot give the fonts' metrics.
    PdfLayout(double pageWidth, Margins margins);
    PdfLayout(PdfLayout &&) noexcept;
    PdfLayout &operator=(PdfLayout &&) noexcept;
    ~PdfLayout();

    double contentWidth() const { return _pageWidth - _margins.left - _margins.right; }

    // A text across the content width; every wrapped line is placed by `align`.
    void text(const QString &text, Style style, Align align = Align::Left);
    // The label at the left edge and the value at the right edge of one row. The value keeps
    // one line; the label wraps in the width left beside it.
    void twoSided(const QString &label, Style labelStyle, const QString &value, Style valueStyle);
    void gap(double height);
    // A band `height` tall across the content width with a dashed line through its middle.
    void divider(double height = 16, double lineWidth = 0.5, double dash = 3, double space = 3);
    // The image scaled to fit a box of `boxWidth` x `boxHeight` with its proportions kept,
    // centred across the content width; the block is as tall as the scaled image.
    void image(const QImage &image, double boxWidth, double boxHeight);
    // A table across the content width. Column widths are in the proportion of `weights`;
    // each row holds one cell per column; every cell has `paddingV` above and below its text,
    // cells align to the top of their row, and texts wrap within their column. No borders.
    void table(const QList<double> &weights, const QList<QList<Cell>> &rows, double paddingV);
    // The same table given cell by cell: `beginTable`, then each row's cells in order, each row
    // closed by `endRow`, and `endTable` (the next block closes it too). A row holds at most one
    // cell per column; `rows` is how many are expected, if known.
    void beginTable(const QList<double> &weights, double paddingV, qsizetype rows = 0);
    void cell(QStringView text, Style style, Align align = Align::Left);
    void endRow();
    void endTable();
    // Columns spaced with equal free space on both sides of each; a column is as wide as its
    // widest part, and its parts are stacked top to bottom, each centred in the column.
    void spacedColumns(const QList<QList<ColumnPart>> &columns);

    // The document laid out: every mark at its place on a page of the measured height, in points
    // from the bottom left corner as PDF counts them, in drawing order. Each block is laid out as it
    // is added (each text measured and wrapped once); the page's height is known at the end.
    // One line of text, never empty: its bytes are Page::texts from `at`, `length` of them.
    struct PlacedText {
        qsizetype at = 0;
        qsizetype length = 0;
        Style style;
        double x = 0;
        double baseline = 0;
    };
    // A dashed horizontal line in black from `left` to `right` at height `y`.
    struct PlacedRule {
        double left = 0, right = 0, y = 0, lineWidth = 0;
        std::uint16_t dash = 0, space = 0;
    };
    // A filled rectangle whose bottom left corner is at (x, y).
    struct PlacedBar {
        double x = 0, y = 0, width = 0, height = 0;
        QRgb color = 0xFF000000;
    };
    // An image flattened onto white as rows of 8-bit RGB, drawn into the box at (x, y).
    struct PlacedImage {
        QByteArray rgb;
        int pixelsWide = 0, pixelsHigh = 0;
        double x = 0, y = 0, width = 0, height = 0;
    };
    using Mark = std::variant<PlacedText, PlacedRule, PlacedBar, PlacedImage>;
    struct Page {
        double width = 0;
        double height = 0;
        std::vector<Mark> marks;
        QByteArray texts; // every line placed, in Windows-1252, each followed by a NUL

        // The line of `t`, ended by a NUL.
        const char *text(const PlacedText &t) const { return texts.constData() + t.at; }
    };
    Page place() const &;
    // The same without copying the marks; the document is spent.
    Page place() &&;

    // Lays out and serialises the document. `title` goes into the document information.
    // Throws Exception when the PDF library fails (for instance a page taller than PDF allows).
    QByteArray toPdf(const QString &title = {}) const;
    // Serialises a page laid out by `place`, as toPdf does. A caller done with the document may
    // let it go first, so that its working buffers are not held while the PDF library writes.
    static QByteArray write(const Page &page, const QString &title = {});

private:
    struct TextBlock {
        QString text;
        Style style;
        Align align;
    };
    struct TwoSidedBlock {
        QString label;
        Style labelStyle;
        QString value;
        Style valueStyle;
    };
    struct GapBlock {
        double height;
    };
    struct DividerBlock {
        double height, lineWidth, dash, space;
    };
    struct ImageBlock {
        QImage image;
        double boxWidth, boxHeight;
    };
    struct ColumnsBlock {
        QList<QList<ColumnPart>> columns;
    };

    friend class PdfPlacer;

    double _pageWidth;
    Margins _margins;
    std::unique_ptr<PdfPlacer> _placer; // the page as laid out so far
};
