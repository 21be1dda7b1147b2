/*
 * Reads PDF bytes back by writing them to a temporary file and running a poppler tool on it,
 * taking either the tool's stdout or a PNG it renders. Higher-level helpers parse that output:
 * pdfinfo's text gives the page size and count, and pdftotext's -bbox word list gives word boxes.
 * inkOf renders the page and classifies the colour under a word's box. Any failure calls
 * ADD_FAILURE and returns an empty value, so the calling test fails and continues rather than
 * aborting.
 */
#include "pdf_tools.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace PdfTools {

static QByteArray runTool(const QString &tool, const QByteArray &pdf, const QStringList &args,
                          const QString &output = {})
{
    // The directory and the files in it are removed when dir goes out of scope, after the tool has
    // finished.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    QFile file(path);
    // A short write counts as a failure, the same as a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    // Closing flushes the bytes before the tool reads the file.
    file.close();
    QProcess process;
    QStringList arguments = args;
    arguments << path;
    // output names a base file inside the temporary directory for tools that write images.
    if (!output.isEmpty())
        arguments << dir.filePath(output);
    else if (tool == QLatin1String("pdftotext"))
        arguments << QStringLiteral("-");
    process.start(tool, arguments);
    // A tool that runs past 30 s, crashes or exits non-zero fails the test.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    if (!output.isEmpty()) {
        // With -singlefile, pdftoppm writes the rendering to the base name with ".png" appended.
        QFile rendered(dir.filePath(output + QStringLiteral(".png")));
        if (!rendered.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no rendering from " << tool.toStdString();
            return {};
        }
        return rendered.readAll();
    }
    return process.readAllStandardOutput();
}

QString run(const QString &tool, const QByteArray &pdf, const QStringList &args)
{
    return QString::fromUtf8(runTool(tool, pdf, args));
}

QStringList lines(const QByteArray &pdf)
{
    QStringList out;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (QString line : text(pdf).split(QLatin1Char('\n'))) {
        line = line.replace(blanks, QStringLiteral(" ")).trimmed();
        if (!line.isEmpty())
            out.append(line);
    }
    return out;
}

PageSize pageSize(const QByteArray &pdf)
{
    PageSize size;
    const QString text = info(pdf);
    // A missing line leaves the width and height at zero.
    const auto size_ = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(text);
    if (size_.hasMatch()) {
        size.width = size_.captured(1).toDouble();
        size.height = size_.captured(2).toDouble();
    }
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(text);
    if (pages.hasMatch())
        size.pages = pages.captured(1).toInt();
    return size;
}

QList<Word> words(const QByteArray &pdf)
{
    QList<Word> out;
    // The -bbox output wraps each word of the page in a word element carrying its box.
    const QString html = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), pdf, {"-bbox"}));
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        // &amp; is replaced last, so "&amp;lt;" becomes "&lt;" and not "<".
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out.append(Word{text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                        m.captured(4).toDouble()});
    }
    return out;
}

Word word(const QByteArray &pdf, const QString &text, int skip)
{
    for (const Word &w : words(pdf)) {
        // skip is decremented only on a matching word; with skip = 1, the second match is
        // returned.
        if (w.text == text && skip-- == 0)
            return w;
    }
    ADD_FAILURE() << "no word " << text.toStdString();
    return {};
}

const char *inkName(Ink ink)
{
    switch (ink) {
    case Ink::None: return "none";
    case Ink::Black: return "black";
    case Ink::Red: return "red";
    case Ink::Green: return "green";
    case Ink::Other: return "other";
    }
    return "?";
}

Ink inkOf(const QByteArray &pdf, const Word &w)
{
    // 288 dpi is four pixels per point, so point boxes map to pixels by multiplying by 4.
    constexpr int dpi = 288;
    const QByteArray png =
        runTool(QStringLiteral("pdftoppm"), pdf, {"-png", "-r", QString::number(dpi), "-singlefile"}, "page");
    const QImage image = QImage::fromData(png, "PNG");
    if (image.isNull()) {
        ADD_FAILURE() << "cannot decode the rendering";
        return Ink::None;
    }
    const double scale = dpi / 72.0;
    // Only the darkest pixels: anti-aliased edges are blends with the white paper.
    long r = 0, g = 0, b = 0, n = 0;
    // The scaled box is clipped to the image.
    for (int y = int(w.yMin * scale); y < int(w.yMax * scale) && y < image.height(); ++y) {
        for (int x = int(w.xMin * scale); x < int(w.xMax * scale) && x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Only pixels with a channel sum below 420 are counted, an average under 140 per
            // channel.
            if (qRed(p) + qGreen(p) + qBlue(p) < 420) {
                r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
            }
        }
    }
    if (n == 0)
        return Ink::None;
    r /= n, g /= n, b /= n;
    // For the red 0xF44336 (244, 67, 54), 244 exceeds both 67 + 80 and 54 + 80. For the green
    // 0x4CAF50 (76, 175, 80), 175 exceeds 126 and 130.
    if (r < 90 && g < 90 && b < 90)
        return Ink::Black;
    if (r > g + 80 && r > b + 80)
        return Ink::Red;
    if (g > r + 50 && g > b + 50)
        return Ink::Green;
    return Ink::Other;
}

} // namespace PdfTools
