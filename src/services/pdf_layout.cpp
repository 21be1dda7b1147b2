#include "services/pdf_layout.h"

#include "core/errors.h"

#include <QPainter>

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// Line box of a text line as a multiple of the font size: the part above the baseline
// (Helvetica's tallest accented capitals reach 0.93 em) and the rest below it.
constexpr double kLineHeight = 1.2;
constexpr double kAscent = 0.93;
// A text may overflow its width by this much before it wraps: bold "CANT" at 7.5 pt is
// 20.8 pt wide in the 20.3 pt quantity column, and breaking it would look worse.
constexpr double kFitSlack = 1.0;
// Least free space between the label and the value of a two-sided row.
constexpr double kTwoSidedGap = 4;
// Images are stored at no more than 300 dpi of their drawn size.
constexpr double kMaxPixelsPerPoint = 300.0 / 72.0;

// Windows-1252 in 0x80..0x9F; 0 where the code is unassigned.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

int cp1252Byte(char32_t c)
{
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == c)
            return 0x80 + i;
    }
    return -1;
}

// Text as the WinAnsiEncoding of the standard PDF fonts holds it (Windows-1252), one byte per
// character.
QByteArray toWinAnsi(const QString &text)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QByteArray out;
    out.reserve(composed.size());
    for (const char32_t c : composed.toUcs4()) {
        if (c == '\t') {
            out.append(' ');
            continue;
        }
        int byte = cp1252Byte(c);
        if (byte < 0 && c >= 0x80) {
            // "ő" has no place in Windows-1252 but its base letter "o" has.
            const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
            if (!decomposed.isEmpty() && decomposed.at(0).unicode() != c)
                byte = cp1252Byte(decomposed.at(0).unicode());
        }
        out.append(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return out;
}

// A character that Windows-1252 holds at its own code, as Latin-1 does: printable ASCII and
// U+00A0..U+00FF. A text of these alone is already in normal form C (nothing below U+0300
// composes or decomposes), so its bytes are its Latin-1.
bool isPlainLatin1(char16_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF); }

// Writes the n characters at `in` as one byte each to `out`; whether they were all plain Latin-1
// (the bytes are then their Windows-1252). One pass, without a branch for each character.
bool narrowPlain(const char16_t *in, qsizetype n, char *out)
{
    unsigned notPlain = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned c = in[i];
        notPlain |= static_cast<unsigned>(c - 0x20U > 0x7EU - 0x20U) & static_cast<unsigned>(c - 0xA0U > 0xFFU - 0xA0U);
        out[i] = static_cast<char>(c);
    }
    return notPlain == 0;
}

// The text as WinAnsi bytes; plain Latin-1, the common case, needs no normalising.
QByteArray winAnsi(const QString &text)
{
    for (const QChar c : text) {
        if (!isPlainLatin1(c.unicode()))
            return toWinAnsi(text);
    }
    return text.toLatin1();
}

// Advance widths of the 256 WinAnsi codes in thousandths of an em, as the PDF library measures
// a text: the width of a text is the sum of its characters' (it kerns none). They are the
// standard fonts' own metrics, the same in every document, so they are read once.
struct FontWidths {
    std::array<HPDF_UINT, 256> regular{};
    std::array<HPDF_UINT, 256> bold{};
};

const FontWidths &fontWidths()
{
    static const FontWidths widths = [] {
        FontWidths w;
        std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> pdf(HPDF_New(nullptr, nullptr),
                                                                                   &HPDF_Free);
        HPDF_Font regular = pdf ? HPDF_GetFont(pdf.get(), "Helvetica", "WinAnsiEncoding") : nullptr;
        HPDF_Font bold = pdf ? HPDF_GetFont(pdf.get(), "Helvetica-Bold", "WinAnsiEncoding") : nullptr;
        if (!regular || !bold)
            throw Exception(QStringLiteral("cannot read the metrics of the standard PDF fonts"));
        for (int c = 0; c < 256; ++c) {
            const HPDF_BYTE byte = static_cast<HPDF_BYTE>(c);
            w.regular[c] = HPDF_Font_TextWidth(regular, &byte, 1).width;
            w.bold[c] = HPDF_Font_TextWidth(bold, &byte, 1).width;
        }
        return w;
    }();
    return widths;
}

} // namespace

// The measuring pass: lays each block out, as it is added, into the marks of a page.
class PdfPlacer {
public:
    PdfPlacer(double pageWidth, PdfLayout::Margins margins)
        : _pageWidth(pageWidth), _margins(margins), _widths(fontWidths()), _y(margins.top)
    {
        // Room for a receipt's blocks other than its table, and their lines' bytes.
        _page.marks.reserve(64);
        _downs.reserve(64);
        _page.texts.resize(2048);
    }

    double contentWidth() const { return _pageWidth - _margins.left - _margins.right; }

    // Lays out a block below the ones before it.
    template <typename Block> void block(const Block &b)
    {
        endTable();
        const double height = lay(b, _y);
        _contentHeight += height;
        _y += height;
    }

    void beginTable(const QList<double> &weights, double paddingV, qsizetype rows)
    {
        endTable();
        _table = Table{};
        _table->widths = columnWidths(weights);
        _table->paddingV = paddingV;
        _table->rowTop = _y;
        _table->left = _margins.left;
        const auto cells = static_cast<std::size_t>(rows * _table->widths.size());
        _page.marks.reserve(_page.marks.size() + cells);
        _downs.reserve(_downs.size() + cells);
        _page.texts.resize(std::max(_page.texts.size(), _used + 24 * static_cast<qsizetype>(cells)));
    }
    // The cell goes into the next column of the row; its top is the row's.
    void cell(QStringView text, const PdfLayout::Style &style, PdfLayout::Align align)
    {
        if (!_table || _table->column >= _table->widths.size())
            return;
        Table &t = *_table;
        const double width = t.widths[t.column];
        _lines.clear();
        const qsizetype lines = wrap(text, style, width, _lines);
        t.rowHeight = std::max(t.rowHeight, 2 * t.paddingV + linesHeight(lines, style));
        placeLines(_lines.data(), lines, style, align, t.left, width, t.rowTop + t.paddingV);
        t.left += width;
        ++t.column;
    }
    void endRow()
    {
        if (!_table)
            return;
        Table &t = *_table;
        t.rowTop += t.rowHeight;
        t.height += t.rowHeight;
        t.rowHeight = 0;
        t.column = 0;
        t.left = _margins.left;
    }
    void endTable()
    {
        if (!_table)
            return;
        if (_table->column > 0)
            endRow();
        _contentHeight += _table->height;
        _y += _table->height;
        _table.reset();
    }

    // The page as laid out so far: its height fixed, and every mark counted from its bottom.
    PdfLayout::Page finish()
    {
        endTable();
        PdfLayout::Page page = std::move(_page);
        page.texts.truncate(_used);
        page.width = _pageWidth;
        page.height = _margins.top + _contentHeight + _margins.bottom;
        // Marks were placed from the top of the page; PDF counts from its bottom.
        for (std::size_t i = 0; i < page.marks.size(); ++i) {
            const double height = page.height - _downs[i].top - _downs[i].below;
            std::visit([height](auto &mark) { setHeight(mark, height); }, page.marks[i]);
        }
        _page = {};
        _downs.clear();
        _used = 0;
        return page;
    }

private:
    // A line's bytes are kept in the page's texts from where it was wrapped; an empty line has none.
    struct Line {
        qsizetype at;
        qsizetype length;
        double width;
    };
    // How far below the page's top edge a mark lies: `top`, then `below` further.
    struct Down {
        double top;
        double below;
    };
    template <typename Placed> void add(Placed mark, double top, double below)
    {
        _page.marks.emplace_back(std::in_place_type<Placed>, std::move(mark));
        _downs.push_back({top, below});
    }
    // Room for `length` more bytes at the end of the page's texts (which hold `_used` bytes so far;
    // the buffer is sized ahead and cut to them at the end).
    char *room(qsizetype length)
    {
        if (_used + length > _page.texts.size())
            _page.texts.resize(std::max(2 * _page.texts.size(), _used + length));
        return _page.texts.data() + _used;
    }
    // Keeps `length` bytes in the page's texts, ended by a NUL; gives where they start.
    qsizetype keep(const char *bytes, qsizetype length)
    {
        char *out = room(length + 1);
        std::copy_n(bytes, length, out);
        out[length] = '\0';
        const qsizetype at = _used;
        _used += length + 1;
        return at;
    }
    // The text as WinAnsi bytes, written into `scratch`, a buffer kept for that use.
    static const QByteArray &bytesOf(const QString &text, QByteArray &scratch)
    {
        scratch.resize(text.size());
        if (!narrowPlain(QStringView(text).utf16(), text.size(), scratch.data()))
            scratch = winAnsi(text);
        return scratch;
    }
    Line keepLine(const QByteArray &bytes, double width)
    {
        return bytes.isEmpty() ? Line{0, 0, width} : Line{keep(bytes.constData(), bytes.size()), bytes.size(), width};
    }

    static void setHeight(PdfLayout::PlacedText &t, double y) { t.baseline = y; }
    static void setHeight(PdfLayout::PlacedRule &r, double y) { r.y = y; }
    static void setHeight(PdfLayout::PlacedBar &b, double y) { b.y = y; }
    static void setHeight(PdfLayout::PlacedImage &i, double y) { i.y = y; }

    static double lineHeight(const PdfLayout::Style &style) { return style.size * kLineHeight; }
    const std::array<HPDF_UINT, 256> &widthsOf(const PdfLayout::Style &style) const
    {
        return style.bold ? _widths.bold : _widths.regular;
    }
    static double points(qint64 units, const PdfLayout::Style &style)
    {
        return static_cast<double>(units) * style.size / 1000.0;
    }
    double width(const QByteArray &text, const PdfLayout::Style &style) const
    {
        if (text.isEmpty())
            return 0;
        const auto &w = widthsOf(style);
        qint64 units = 0;
        for (const char c : text)
            units += w[static_cast<uchar>(c)];
        return points(units, style);
    }

    // Wraps at blanks within `maxWidth`; a word wider than a line is broken between characters.
    // The lines are appended to `lines`; gives how many there are.
    qsizetype wrap(QStringView text, const PdfLayout::Style &style, double maxWidth, std::vector<Line> &lines)
    {
        const qsizetype before = static_cast<qsizetype>(lines.size());
        const auto count = [&] { return static_cast<qsizetype>(lines.size()) - before; };

        // Most texts are one line of plain Latin-1 that fits: written into the page's texts as they
        // are, measured there, nothing split. (Every word then fits where the general pass below
        // tries it, and only the blanks at its end are dropped.)
        char *out = room(text.size() + 1);
        const bool plain = narrowPlain(text.utf16(), text.size(), out);
        if (plain) {
            const OneLine one = oneLine(out, text.size(), style, maxWidth);
            if (one.length == 0) {
                lines.push_back(Line{0, 0, 0});
                return count();
            }
            if (one.fits) {
                out[one.length] = '\0';
                lines.push_back(Line{_used, one.length, one.width});
                _used += one.length + 1;
                return count();
            }
            // Wrapped from a copy of its bytes: its lines are kept where the bytes were written.
            _wrapped.resize(text.size());
            std::copy_n(out, text.size(), _wrapped.data());
        }

        if (plain) {
            paragraph(_wrapped.constData(), _wrapped.size(), style, maxWidth, lines);
        } else {
            QString normalised = text.toString();
            normalised.remove(QLatin1Char('\r'));
            for (const QString &part : normalised.split(QLatin1Char('\n'))) {
                const QByteArray bytes = toWinAnsi(part);
                paragraph(bytes.constData(), bytes.size(), style, maxWidth, lines);
            }
        }
        return count();
    }

    // A plain text as one line: its bytes without the blanks at its end, their width, and whether
    // they fit in `maxWidth`.
    struct OneLine {
        qsizetype length;
        double width;
        bool fits;
    };
    OneLine oneLine(const char *p, qsizetype n, const PdfLayout::Style &style, double maxWidth) const
    {
        qsizetype length = n;
        while (length > 0 && p[length - 1] == ' ')
            --length;
        const auto &w = widthsOf(style);
        qint64 units = 0;
        for (qsizetype i = 0; i < length; ++i)
            units += w[static_cast<uchar>(p[i])];
        const double width = points(units, style);
        return {length, width, width <= maxWidth + kFitSlack};
    }

    // One paragraph's bytes wrapped into `lines`; the line being filled is always one run of them.
    void paragraph(const char *p, qsizetype n, const PdfLayout::Style &style, double maxWidth, std::vector<Line> &lines)
    {
        const auto &w = widthsOf(style);
        const double limit = maxWidth + kFitSlack;
        const auto fits = [&](qint64 units) { return points(units, style) <= limit; };
        const std::size_t firstLine = lines.size();
        qsizetype start = 0, end = 0; // the line being filled
        qint64 units = 0;
        bool ink = false; // it holds more than blanks
        const auto append = [&](qsizetype from, qsizetype to, qint64 u, bool inked) {
            if (start == end)
                start = from;
            end = to;
            units += u;
            ink = ink || inked;
        };
        const auto push = [&] {
            qsizetype last = end;
            qint64 u = units;
            while (last > start && p[last - 1] == ' ') {
                --last;
                u -= w[' '];
            }
            lines.push_back(last == start ? Line{0, 0, 0}
                                          : Line{keep(p + start, last - start), last - start, points(u, style)});
            start = end;
            units = 0;
            ink = false;
        };
        qsizetype i = 0;
        while (i < n) {
            const bool blank = p[i] == ' ';
            const qsizetype from = i;
            qint64 tokenUnits = 0;
            while (i < n && (p[i] == ' ') == blank)
                tokenUnits += w[static_cast<uchar>(p[i++])];
            if (blank) {
                // Blanks at the start of a wrapped line are dropped; those that open the
                // text are kept (indented labels).
                if (start != end || lines.size() == firstLine)
                    append(from, i, tokenUnits, false);
                continue;
            }
            if (fits(units + tokenUnits)) {
                append(from, i, tokenUnits, true);
                continue;
            }
            if (ink) {
                push();
                if (fits(tokenUnits)) {
                    append(from, i, tokenUnits, true);
                    continue;
                }
            }
            for (qsizetype k = from; k < i; ++k) {
                const qint64 u = w[static_cast<uchar>(p[k])];
                if (ink && !fits(units + u))
                    push();
                append(k, k + 1, u, true);
            }
        }
        push();
    }

    static double linesHeight(qsizetype lines, const PdfLayout::Style &style) { return lines * lineHeight(style); }

    // Places one line in a box `boxWidth` wide from `left`, its top at `top`.
    void placeLine(const Line &line, const PdfLayout::Style &style, PdfLayout::Align align, double left,
                   double boxWidth, double top)
    {
        if (line.length == 0)
            return;
        double x = left;
        if (align == PdfLayout::Align::Center)
            x = left + (boxWidth - line.width) / 2;
        else if (align == PdfLayout::Align::Right)
            x = left + boxWidth - line.width;
        add(PdfLayout::PlacedText{line.at, line.length, style, x, 0}, top, style.size * kAscent);
    }

    void placeLines(const Line *lines, qsizetype count, const PdfLayout::Style &style, PdfLayout::Align align,
                    double left, double boxWidth, double top)
    {
        for (qsizetype i = 0; i < count; ++i) {
            placeLine(lines[i], style, align, left, boxWidth, top);
            top += lineHeight(style);
        }
    }

    // Each block is placed with its top at `top` and gives its height.
    double lay(const PdfLayout::TextBlock &b, double top)
    {
        const double content = contentWidth();
        _lines.clear();
        const qsizetype lines = wrap(b.text, b.style, content, _lines);
        placeLines(_lines.data(), lines, b.style, b.align, _margins.left, content, top);
        return linesHeight(lines, b.style);
    }

    double lay(const PdfLayout::TwoSidedBlock &b, double top)
    {
        const double left = _margins.left;
        const double content = contentWidth();
        const QByteArray &value = bytesOf(b.value, _value);
        const double valueWidth = width(value, b.valueStyle);
        const double labelWidth = std::max(content - valueWidth - kTwoSidedGap, content / 3);
        _lines.clear();
        const qsizetype label = wrap(b.label, b.labelStyle, labelWidth, _lines);
        placeLines(_lines.data(), label, b.labelStyle, PdfLayout::Align::Left, left, content, top);
        placeLine(keepLine(value, valueWidth), b.valueStyle, PdfLayout::Align::Right, left, content, top);
        return std::max(linesHeight(label, b.labelStyle), lineHeight(b.valueStyle));
    }

    static double lay(const PdfLayout::GapBlock &b, double) { return b.height; }

    double lay(const PdfLayout::DividerBlock &b, double top)
    {
        const double left = _margins.left;
        const PdfLayout::PlacedRule rule{left,
                                         left + contentWidth(),
                                         0,
                                         b.lineWidth,
                                         static_cast<std::uint16_t>(std::lround(b.dash)),
                                         static_cast<std::uint16_t>(std::lround(b.space))};
        add(rule, top, b.height / 2);
        return b.height;
    }

    struct ScaledImage {
        double width = 0;
        double height = 0;
    };
    static ScaledImage scaled(const PdfLayout::ImageBlock &b)
    {
        const double w = b.image.width();
        const double h = b.image.height();
        if (w <= 0 || h <= 0)
            return {};
        const double scale = std::min(b.boxWidth / w, b.boxHeight / h);
        return {w * scale, h * scale};
    }

    double lay(const PdfLayout::ImageBlock &b, double top)
    {
        const ScaledImage size = scaled(b);
        if (size.width <= 0 || size.height <= 0)
            return size.height;
        // Flatten onto white (receipt paper) and store no more pixels than the printer can use.
        QImage source = b.image;
        const int maxW = std::max(1, static_cast<int>(std::ceil(size.width * kMaxPixelsPerPoint)));
        const int maxH = std::max(1, static_cast<int>(std::ceil(size.height * kMaxPixelsPerPoint)));
        if (source.width() > maxW || source.height() > maxH)
            source = source.scaled(maxW, maxH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QImage flat(source.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            QPainter painter(&flat);
            painter.drawImage(0, 0, source);
        }
        const QImage rgb = flat.convertToFormat(QImage::Format_RGB888);
        const qsizetype rowBytes = qsizetype(rgb.width()) * 3;
        PdfLayout::PlacedImage image;
        image.rgb = QByteArray(rowBytes * rgb.height(), Qt::Uninitialized);
        for (int y = 0; y < rgb.height(); ++y)
            std::copy_n(reinterpret_cast<const char *>(rgb.constScanLine(y)), rowBytes,
                        image.rgb.data() + y * rowBytes);
        image.pixelsWide = rgb.width();
        image.pixelsHigh = rgb.height();
        image.x = _margins.left + (contentWidth() - size.width) / 2;
        image.width = size.width;
        image.height = size.height;
        add(std::move(image), top, size.height);
        return size.height;
    }

    QList<double> columnWidths(const QList<double> &weights) const
    {
        double total = 0;
        for (const double w : weights)
            total += std::max(w, 0.0);
        QList<double> widths;
        for (const double w : weights)
            widths.append(total > 0 ? contentWidth() * std::max(w, 0.0) / total : 0);
        return widths;
    }

    double partWidth(const PdfLayout::ColumnPart &part) const
    {
        if (const auto *bar = std::get_if<PdfLayout::Bar>(&part))
            return bar->width;
        const auto &caption = std::get<PdfLayout::Caption>(part);
        return width(winAnsi(caption.text), caption.style);
    }
    static double partHeight(const PdfLayout::ColumnPart &part)
    {
        if (const auto *bar = std::get_if<PdfLayout::Bar>(&part))
            return bar->height;
        return lineHeight(std::get<PdfLayout::Caption>(part).style);
    }

    double lay(const PdfLayout::ColumnsBlock &b, double top)
    {
        double height = 0;
        QList<double> widths;
        double used = 0;
        for (const auto &column : b.columns) {
            double h = 0;
            double w = 0;
            for (const auto &part : column) {
                h += partHeight(part);
                w = std::max(w, partWidth(part));
            }
            height = std::max(height, h);
            widths.append(w);
            used += w;
        }
        if (b.columns.isEmpty())
            return height;
        const double side = std::max(0.0, contentWidth() - used) / (2.0 * b.columns.size());
        double left = _margins.left;
        for (qsizetype c = 0; c < b.columns.size(); ++c) {
            left += side;
            double y = top;
            for (const auto &part : b.columns[c]) {
                if (const auto *bar = std::get_if<PdfLayout::Bar>(&part)) {
                    const PdfLayout::PlacedBar placed{left + (widths[c] - bar->width) / 2, 0, bar->width, bar->height,
                                                      bar->color};
                    add(placed, y, bar->height);
                } else {
                    const auto &caption = std::get<PdfLayout::Caption>(part);
                    const QByteArray text = winAnsi(caption.text);
                    placeLine(keepLine(text, width(text, caption.style)), caption.style, PdfLayout::Align::Center, left,
                              widths[c], y);
                }
                y += partHeight(part);
            }
            left += widths[c] + side;
        }
        return height;
    }

    // A table being filled: its columns, the row being filled and the height of the rows before it.
    struct Table {
        QList<double> widths;
        double paddingV = 0;
        double rowTop = 0;    // where the row's cells begin
        double rowHeight = 0; // the tallest of its cells so far
        double left = 0;      // where its next cell begins
        qsizetype column = 0; // which column that is
        double height = 0;    // of the rows before it
    };

    double _pageWidth;
    PdfLayout::Margins _margins;
    const FontWidths &_widths;
    double _y;                 // the top of the next block
    double _contentHeight = 0; // of the blocks so far
    std::optional<Table> _table;
    PdfLayout::Page _page;
    qsizetype _used = 0;      // bytes of the page's texts in use
    std::vector<Down> _downs; // one for each of the page's marks
    std::vector<Line> _lines; // the lines of the block or table cell being placed
    QByteArray _wrapped;      // the bytes of the plain text being wrapped
    QByteArray _value;        // the bytes of a two-sided row's value
};

PdfLayout::PdfLayout(double pageWidth, Margins margins)
    : _pageWidth(pageWidth), _margins(margins), _placer(std::make_unique<PdfPlacer>(pageWidth, margins))
{
}

PdfLayout::PdfLayout(PdfLayout &&) noexcept = default;
PdfLayout &PdfLayout::operator=(PdfLayout &&) noexcept = default;
PdfLayout::~PdfLayout() = default;

PdfLayout::Page PdfLayout::place() const &
{
    PdfPlacer copy = *_placer;
    return copy.finish();
}

PdfLayout::Page PdfLayout::place() && { return _placer->finish(); }

void PdfLayout::text(const QString &text, Style style, Align align) { _placer->block(TextBlock{text, style, align}); }

void PdfLayout::twoSided(const QString &label, Style labelStyle, const QString &value, Style valueStyle)
{
    _placer->block(TwoSidedBlock{label, labelStyle, value, valueStyle});
}

void PdfLayout::gap(double height) { _placer->block(GapBlock{height}); }

void PdfLayout::divider(double height, double lineWidth, double dash, double space)
{
    _placer->block(DividerBlock{height, lineWidth, dash, space});
}

void PdfLayout::image(const QImage &image, double boxWidth, double boxHeight)
{
    if (!image.isNull())
        _placer->block(ImageBlock{image, boxWidth, boxHeight});
}

void PdfLayout::table(const QList<double> &weights, const QList<QList<Cell>> &rows, double paddingV)
{
    beginTable(weights, paddingV, rows.size());
    for (const auto &row : rows) {
        for (const Cell &cell : row)
            _placer->cell(cell.text, cell.style, cell.align);
        endRow();
    }
    endTable();
}

void PdfLayout::beginTable(const QList<double> &weights, double paddingV, qsizetype rows)
{
    _placer->beginTable(weights, paddingV, rows);
}

void PdfLayout::cell(QStringView text, Style style, Align align) { _placer->cell(text, style, align); }

void PdfLayout::endRow() { _placer->endRow(); }

void PdfLayout::endTable() { _placer->endTable(); }

void PdfLayout::spacedColumns(const QList<QList<ColumnPart>> &columns) { _placer->block(ColumnsBlock{columns}); }

// One libharu document: writes the marks of a laid-out page. The font and the fill colour are
// part of the page's graphics state, which outlives each text object: each is set only when it
// changes.
class PdfRenderer {
public:
    PdfRenderer()
    {
        _pdf.reset(HPDF_New(&PdfRenderer::onError, this));
        if (!_pdf)
            throw Exception(QStringLiteral("cannot create a PDF document"));
        HPDF_SetCompressionMode(_pdf.get(), HPDF_COMP_ALL);
        _regular = HPDF_GetFont(_pdf.get(), "Helvetica", "WinAnsiEncoding");
        _bold = HPDF_GetFont(_pdf.get(), "Helvetica-Bold", "WinAnsiEncoding");
        check();
    }

    QByteArray render(const PdfLayout::Page &page, const QString &title)
    {
        HPDF_SetInfoAttr(_pdf.get(), HPDF_INFO_CREATOR, "VelnorPOS");
        if (!title.isEmpty())
            HPDF_SetInfoAttr(_pdf.get(), HPDF_INFO_TITLE, winAnsi(title).constData());
        _page = HPDF_AddPage(_pdf.get());
        check();
        HPDF_Page_SetWidth(_page, static_cast<HPDF_REAL>(page.width));
        HPDF_Page_SetHeight(_page, static_cast<HPDF_REAL>(page.height));
        check();
        _placed = &page;
        for (const PdfLayout::Mark &mark : page.marks)
            std::visit([this](const auto &m) { draw(m); }, mark);
        check();

        HPDF_SaveToStream(_pdf.get());
        check();
        HPDF_UINT32 size = HPDF_GetStreamSize(_pdf.get());
        QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (size > 0)
            HPDF_ReadFromStream(_pdf.get(), reinterpret_cast<HPDF_BYTE *>(bytes.data()), &size);
        check();
        bytes.truncate(static_cast<qsizetype>(size));
        if (!bytes.startsWith("%PDF"))
            throw Exception(QStringLiteral("the PDF library wrote no document"));
        return bytes;
    }

private:
    static void HPDF_STDCALL onError(HPDF_STATUS error, HPDF_STATUS detail, void *self)
    {
        auto *renderer = static_cast<PdfRenderer *>(self);
        if (renderer->_error == 0) {
            renderer->_error = error;
            renderer->_detail = detail;
        }
    }

    void check() const
    {
        if (_error != 0)
            throw Exception(QStringLiteral("PDF library error 0x%1 (detail %2)")
                                .arg(static_cast<qulonglong>(_error), 4, 16, QLatin1Char('0'))
                                .arg(static_cast<qulonglong>(_detail)));
    }

    void setFill(QRgb color)
    {
        color &= 0xFFFFFF; // alpha is ignored
        if (_fillSet && _fill == color)
            return;
        HPDF_Page_SetRGBFill(_page, static_cast<HPDF_REAL>(qRed(color) / 255.0),
                             static_cast<HPDF_REAL>(qGreen(color) / 255.0),
                             static_cast<HPDF_REAL>(qBlue(color) / 255.0));
        _fill = color;
        _fillSet = true;
    }

    void draw(const PdfLayout::PlacedText &t)
    {
        HPDF_Page_BeginText(_page);
        const HPDF_Font font = t.style.bold ? _bold : _regular;
        const auto size = static_cast<HPDF_REAL>(t.style.size);
        if (font != _font || size != _size) {
            HPDF_Page_SetFontAndSize(_page, font, size);
            _font = font;
            _size = size;
        }
        setFill(t.style.color);
        HPDF_Page_TextOut(_page, static_cast<HPDF_REAL>(t.x), static_cast<HPDF_REAL>(t.baseline), _placed->text(t));
        HPDF_Page_EndText(_page);
    }

    void draw(const PdfLayout::PlacedRule &r)
    {
        // The dash, the width and the stroke colour stay inside the saved state.
        const HPDF_UINT16 pattern[2] = {r.dash, r.space};
        HPDF_Page_GSave(_page);
        HPDF_Page_SetDash(_page, pattern, 2, 0);
        HPDF_Page_SetLineWidth(_page, static_cast<HPDF_REAL>(r.lineWidth));
        HPDF_Page_SetRGBStroke(_page, 0, 0, 0);
        HPDF_Page_MoveTo(_page, static_cast<HPDF_REAL>(r.left), static_cast<HPDF_REAL>(r.y));
        HPDF_Page_LineTo(_page, static_cast<HPDF_REAL>(r.right), static_cast<HPDF_REAL>(r.y));
        HPDF_Page_Stroke(_page);
        HPDF_Page_GRestore(_page);
    }

    void draw(const PdfLayout::PlacedBar &b)
    {
        setFill(b.color);
        HPDF_Page_Rectangle(_page, static_cast<HPDF_REAL>(b.x), static_cast<HPDF_REAL>(b.y),
                            static_cast<HPDF_REAL>(b.width), static_cast<HPDF_REAL>(b.height));
        HPDF_Page_Fill(_page);
    }

    void draw(const PdfLayout::PlacedImage &i)
    {
        HPDF_Image image = HPDF_LoadRawImageFromMem(_pdf.get(), reinterpret_cast<const HPDF_BYTE *>(i.rgb.constData()),
                                                    static_cast<HPDF_UINT>(i.pixelsWide),
                                                    static_cast<HPDF_UINT>(i.pixelsHigh), HPDF_CS_DEVICE_RGB, 8);
        if (!image)
            return;
        HPDF_Page_DrawImage(_page, image, static_cast<HPDF_REAL>(i.x), static_cast<HPDF_REAL>(i.y),
                            static_cast<HPDF_REAL>(i.width), static_cast<HPDF_REAL>(i.height));
    }

    struct DocFree {
        void operator()(HPDF_Doc pdf) const { HPDF_Free(pdf); }
    };

    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocFree> _pdf;
    HPDF_Font _regular = nullptr;
    HPDF_Font _bold = nullptr;
    HPDF_Page _page = nullptr;
    const PdfLayout::Page *_placed = nullptr;
    HPDF_STATUS _error = 0;
    HPDF_STATUS _detail = 0;
    // What the page's graphics state holds.
    HPDF_Font _font = nullptr;
    HPDF_REAL _size = 0;
    QRgb _fill = 0;
    bool _fillSet = false;
};

QByteArray PdfLayout::toPdf(const QString &title) const { return write(place(), title); }

QByteArray PdfLayout::write(const Page &page, const QString &title) { return PdfRenderer().render(page, title); }
