#include "widgets/print_dialog_sink.h"

#include "core/errors.h"

#include <QCoroSignal>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace {
// Receipt printers print at 203 dpi and office printers gain nothing visible above 300 dpi; a
// high-resolution printer device (1200 dpi) would otherwise need images of 100 MB and more.
constexpr double kMaxRenderDpi = 300;
} // namespace

PrintDialogSink &PrintDialogSink::instance()
{
    static PrintDialogSink sink;
    return sink;
}

QCoro::Task<void> PrintDialogSink::print(QString jobName, QString fileName, std::function<QByteArray()> document)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The dialog proposes its print-to-file path from the document name.
    printer->setDocName(fileName);
    printer->setPageSize(QPageSize(QPageSize::A4));
    // No parent: the dialog belongs to this call alone, so nothing else can delete it while
    // the call waits for it.
    auto dialog = std::make_unique<QPrintDialog>(printer.get());
    dialog->setWindowModality(Qt::ApplicationModal);
    _dialog = dialog.get();
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    dialog.reset();
    if (result == QDialog::Accepted) {
        printer->setDocName(jobName);
        renderPdf(document(), *printer);
    }
}

void PrintDialogSink::renderPdf(const QByteArray &pdf, QPrinter &printer)
{
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(pdf);
    if (!doc || doc->isLocked() || doc->numPages() < 1)
        throw Exception(QStringLiteral("the document to print is no readable PDF"));
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);

    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("cannot print on \"%1\"").arg(printer.printerName()));
    const QRectF area = printer.pageRect(QPrinter::DevicePixel);
    const double deviceDpi = printer.resolution();
    for (int i = 0; i < doc->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = doc->page(i);
        if (!page)
            throw Exception(QStringLiteral("cannot read page %1 of the document to print").arg(i + 1));
        if (i > 0 && !printer.newPage())
            throw Exception(QStringLiteral("cannot start page %1 on the printer").arg(i + 1));
        const QSizeF points = page->pageSizeF();
        QSizeF target(points.width() / 72 * deviceDpi, points.height() / 72 * deviceDpi);
        const double fit = std::min({1.0, area.width() / target.width(), area.height() / target.height()});
        target *= fit;
        const double renderDpi = std::min(deviceDpi * fit, kMaxRenderDpi);
        const QImage image = page->renderToImage(renderDpi, renderDpi);
        if (image.isNull())
            throw Exception(QStringLiteral("cannot render page %1 of the document to print").arg(i + 1));
        painter.drawImage(QRectF(QPointF(0, 0), target), image);
    }
    if (!painter.end())
        throw Exception(QStringLiteral("the printer did not take the document"));
}
