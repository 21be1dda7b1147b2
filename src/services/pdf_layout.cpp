#include "services/pdf_layout.h"

#include "core/errors.h"

#include <QPainter>

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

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
// (the bytes are then their Windows-1252). One pass without branches, which the compiler vectorises.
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

// The measuring pass: lays the blocks out once into the marks of a page.
class PdfPlacer {
public:
    explicit PdfPlacer(const PdfLayout &layout) : _layout(layout), _widths(fontWidths()) {}

    PdfLayout::Page place()
    {
        const PdfLayout::Margins &m = _layout._margins;
        // Room for about a mark per text block and per table cell, and their lines' bytes.
        std::size_t expected = 0;
        qsizetype textBytes = 0;
        for (const auto &block : _layout._blocks) {
            if (const auto *table = std::get_if<PdfLayout::TableBlock>(&block)) {
                expected += table->rows._cells.size();
                textBytes += table->rows._bytes.size() + 2 * table->rows._wide.size() +
                             static_cast<qsizetype>(table->rows._cells.size());
            } else {
                expected += 2;
                textBytes += 64;
            }
        }
        _page.marks.reserve(expected);
        _downs.reserve(expected);
        _page.texts.resize(textBytes);
        double contentHeight = 0;
        double y = m.top;
        for (const auto &block : _layout._blocks) {
            const double height = std::visit([this, y](const auto &b) { return lay(b, y); }, block);
            contentHeight += height;
            y += height;
        }
        _page.texts.truncate(_used);
        _page.width = _layout._pageWidth;
        _page.height = m.top + contentHeight + m.bottom;
        // Marks were placed from the top of the page; PDF counts from its bottom.
        for (std::size_t i = 0; i < _page.marks.size(); ++i) {
            const double height = _page.height - _downs[i].top - _downs[i].below;
            std::visit([height](auto &mark) { setHeight(mark, height); }, _page.marks[i]);
        }
        return std::move(_page);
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
            // Split from its bytes moved aside: the lines are kept where they were.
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

    // A text of plain Latin-1 given as its bytes (a table cell's), wrapped as `wrap` wraps it.
    qsizetype wrapPlain(const char *p, qsizetype n, const PdfLayout::Style &style, double maxWidth,
                        std::vector<Line> &lines)
    {
        const OneLine one = oneLine(p, n, style, maxWidth);
        if (one.length == 0) {
            lines.push_back(Line{0, 0, 0});
            return 1;
        }
        if (one.fits) {
            lines.push_back(Line{keep(p, one.length), one.length, one.width});
            return 1;
        }
        const std::size_t before = lines.size();
        paragraph(p, n, style, maxWidth, lines);
        return static_cast<qsizetype>(lines.size() - before);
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
        const double content = _layout.contentWidth();
        _lines.clear();
        const qsizetype lines = wrap(b.text, b.style, content, _lines);
        placeLines(_lines.data(), lines, b.style, b.align, _layout._margins.left, content, top);
        return linesHeight(lines, b.style);
    }

    double lay(const PdfLayout::TwoSidedBlock &b, double top)
    {
        const double left = _layout._margins.left;
        const double content = _layout.contentWidth();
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
        const double left = _layout._margins.left;
        const PdfLayout::PlacedRule rule{left,
                                         left + _layout.contentWidth(),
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
        image.x = _layout._margins.left + (_layout.contentWidth() - size.width) / 2;
        image.width = size.width;
        image.height = size.height;
        add(std::move(image), top, size.height);
        return size.height;
    }

    QList<double> columnWidths(const PdfLayout::TableBlock &b) const
    {
        double total = 0;
        for (const double w : b.weights)
            total += std::max(w, 0.0);
        QList<double> widths;
        for (const double w : b.weights)
            widths.append(total > 0 ? _layout.contentWidth() * std::max(w, 0.0) / total : 0);
        return widths;
    }

    double lay(const PdfLayout::TableBlock &b, double top)
    {
        const QList<double> widths = columnWidths(b);
        const PdfLayout::TableRows &rows = b.rows;
        const QStringView wide(rows._wide);
        const auto cellCount = static_cast<qsizetype>(rows._cells.size());
        double height = 0;
        std::vector<qsizetype> counts; // each cell's lines, one after the other in _lines
        counts.reserve(static_cast<std::size_t>(widths.size()));
        for (std::size_t r = 0; r < rows._rowStarts.size(); ++r) {
            const qsizetype first = rows._rowStarts[r];
            const qsizetype end = r + 1 < rows._rowStarts.size() ? rows._rowStarts[r + 1] : cellCount;
            const PdfLayout::TableRows::CellText *row = rows._cells.data() + first;
            const qsizetype columns = std::min(end - first, widths.size());
            _lines.clear();
            counts.clear();
            double rowHeight = 0;
            for (qsizetype c = 0; c < columns; ++c) {
                const PdfLayout::TableRows::CellText &cell = row[c];
                counts.push_back(cell.wide ? wrap(wide.sliced(cell.at, cell.length), cell.style, widths[c], _lines)
                                           : wrapPlain(rows._bytes.constData() + cell.at, cell.length, cell.style,
                                                       widths[c], _lines));
                rowHeight = std::max(rowHeight, 2 * b.paddingV + linesHeight(counts.back(), row[c].style));
            }
            double left = _layout._margins.left;
            const Line *lines = _lines.data();
            for (qsizetype c = 0; c < columns; ++c) {
                placeLines(lines, counts[c], row[c].style, row[c].align, left, widths[c], top + b.paddingV);
                lines += counts[c];
                left += widths[c];
            }
            top += rowHeight;
            height += rowHeight;
        }
        return height;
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
        const double side = std::max(0.0, _layout.contentWidth() - used) / (2.0 * b.columns.size());
        double left = _layout._margins.left;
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

    const PdfLayout &_layout;
    const FontWidths &_widths;
    PdfLayout::Page _page;
    qsizetype _used = 0;      // bytes of the page's texts in use
    std::vector<Down> _downs; // one for each of the page's marks
    std::vector<Line> _lines; // the lines of the block or table row being placed
    QByteArray _wrapped;      // the bytes of the plain text being wrapped
    QByteArray _value;        // the bytes of a two-sided row's value
};

PdfLayout::Page PdfLayout::place() const { return PdfPlacer(*this).place(); }

PdfLayout::PdfLayout(double pageWidth, Margins margins) : _pageWidth(pageWidth), _margins(margins)
{
    _blocks.reserve(64); // a receipt's blocks, without growing
}

void PdfLayout::text(const QString &text, Style style, Align align) { _blocks.append(TextBlock{text, style, align}); }

void PdfLayout::twoSided(const QString &label, Style labelStyle, const QString &value, Style valueStyle)
{
    _blocks.append(TwoSidedBlock{label, labelStyle, value, valueStyle});
}

void PdfLayout::gap(double height) { _blocks.append(GapBlock{height}); }

void PdfLayout::divider(double height, double lineWidth, double dash, double space)
{
    _blocks.append(DividerBlock{height, lineWidth, dash, space});
}

void PdfLayout::image(const QImage &image, double boxWidth, double boxHeight)
{
    if (!image.isNull())
        _blocks.append(ImageBlock{image, boxWidth, boxHeight});
}

void PdfLayout::TableRows::reserve(qsizetype rows, qsizetype cells, qsizetype textLength)
{
    _rowStarts.reserve(static_cast<std::size_t>(rows));
    _cells.reserve(static_cast<std::size_t>(cells));
    _bytes.reserve(textLength);
}

void PdfLayout::TableRows::cell(QStringView text, Style style, Align align)
{
    startFirstRow();
    const qsizetype at = _bytes.size();
    _bytes.resize(at + text.size());
    if (narrowPlain(text.utf16(), text.size(), _bytes.data() + at)) {
        _cells.push_back(CellText{at, text.size(), false, style, align});
        return;
    }
    _bytes.resize(at);
    _cells.push_back(CellText{_wide.size(), text.size(), true, style, align});
    _wide.append(text);
}

void PdfLayout::TableRows::cell(QLatin1String text, Style style, Align align)
{
    startFirstRow();
    if (std::all_of(text.begin(), text.end(), [](char c) { return isPlainLatin1(static_cast<uchar>(c)); })) {
        _cells.push_back(CellText{_bytes.size(), text.size(), false, style, align});
        _bytes.append(text.data(), text.size());
        return;
    }
    _cells.push_back(CellText{_wide.size(), text.size(), true, style, align});
    _wide.append(text);
}

void PdfLayout::table(const QList<double> &weights, const QList<QList<Cell>> &rows, double paddingV)
{
    TableRows cells;
    qsizetype count = 0, length = 0;
    for (const auto &row : rows) {
        count += row.size();
        for (const Cell &cell : row)
            length += cell.text.size();
    }
    cells.reserve(rows.size(), count, length);
    for (const auto &row : rows) {
        cells.newRow();
        for (const Cell &cell : row)
            cells.cell(cell.text, cell.style, cell.align);
    }
    table(weights, std::move(cells), paddingV);
}

void PdfLayout::table(const QList<double> &weights, TableRows rows, double paddingV)
{
    _blocks.append(TableBlock{weights, std::move(rows), paddingV});
}

void PdfLayout::spacedColumns(const QList<QList<ColumnPart>> &columns) { _blocks.append(ColumnsBlock{columns}); }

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
