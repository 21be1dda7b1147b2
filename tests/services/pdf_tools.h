#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reads PDF bytes back with the poppler command-line tools.
namespace PdfTools {

// `tool` run on a temporary file holding `pdf`, with `args` before the file name; its stdout.
// A failed run fails the current test and returns the empty text.
QString run(const QString &tool, const QByteArray &pdf, const QStringList &args = {});

inline QString text(const QByteArray &pdf) { return run(QStringLiteral("pdftotext"), pdf, {"-layout"}); }
// Text lines with runs of blanks squeezed to one and the ends trimmed, empty lines dropped.
QStringList lines(const QByteArray &pdf);
inline QString fonts(const QByteArray &pdf) { return run(QStringLiteral("pdffonts"), pdf); }
inline QString info(const QByteArray &pdf) { return run(QStringLiteral("pdfinfo"), pdf); }

struct PageSize {
    double width = 0;
    double height = 0;
    int pages = 0;
};
PageSize pageSize(const QByteArray &pdf);

// One word of page 1 with its box in points from the top left of the page.
struct Word {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
QList<Word> words(const QByteArray &pdf);
// The first word equal to `text` after `skip` others, or an empty word (and a test failure).
Word word(const QByteArray &pdf, const QString &text, int skip = 0);

enum class Ink { None, Black, Red, Green, Other };
const char *inkName(Ink ink);
// The colour in which the box of `w` is printed, from a rendering of page 1.
Ink inkOf(const QByteArray &pdf, const Word &w);

} // namespace PdfTools
