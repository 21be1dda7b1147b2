/*
 * Renders PDFs through PrintDialogSink::renderPdf onto a PDF-file printer and inspects the result
 * with the external pdfinfo and pdfimages tools: page count, page size and one raster image per
 * source page. Bytes that do not parse as a PDF must throw Exception. The print coroutine must
 * open a dialog carrying the safe name, wait on it, and, when cancelled, never call the callback
 * that builds the PDF.
 */
#include "widgets/print_dialog_sink.h"

#include "core/errors.h"
#include "services/pdf_invoice_service.h"
#include "test_env.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs an external program for up to 30 s; a timeout or a non-zero exit records a non-fatal
// failure and returns an empty string, so the parsing that follows yields zero pages and no images
// instead of crashing.
QString tool(const QString &name, const QStringList &args)
{
    QProcess process;
    process.start(name, args);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << name.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A one-item receipt built by PdfInvoiceService, the same bytes the print flow would send.
QByteArray sampleReceipt()
{
    const Venta venta{.id = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000000"),
                      .totalDolar = 10,
                      .fechaVenta = DateTime::local(2025, 3, 5, 9, 7, 3),
                      .pagoEfectivoDolar = 10,
                      .pagoMobileBs = 0,
                      .vueltoBs = 0,
                      .tasaBcvUsada = 40};
    PdfReceiptSettings settings;
    settings.business = {QStringLiteral("BODEGA"), QStringLiteral("J-1"), QStringLiteral("Calle 1"),
                         QStringLiteral("0414-0000000")};
    settings.modoIva = QStringLiteral("incluido");
    return PdfInvoiceService::buildReceiptPdf(venta, {{QStringLiteral("Harina"), 1, 10, 10}}, 1, QStringLiteral("A"),
                                              QStringLiteral("B"), settings, {});
}

// A two-page PDF drawn in memory with one word per page.
QByteArray twoPagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), QStringLiteral("uno"));
    writer.newPage();
    painter.drawText(QPointF(100, 100), QStringLiteral("dos"));
    // Ending the painter finishes the PDF into the buffer; returning before this would give
    // incomplete bytes.
    painter.end();
    return bytes;
}

struct Printed {
    int pages = 0;
    QString pageSize;
    QStringList images; // "width x height" of each image
};

// The inner scope destroys the QPrinter so the output file is complete before pdfinfo reads it;
// the temporary directory removes it on return.
Printed printToFile(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        PrintDialogSink::renderPdf(pdf, printer);
    }
    Printed printed;
    const QString info = tool(QStringLiteral("pdfinfo"), {path});
    // When a pattern does not match, captured() is empty, so pages becomes 0 and pageSize empty.
    printed.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    printed.pageSize = QRegularExpression(QStringLiteral("Page size:\\s+([^\\n]*) pts")).match(info).captured(1);
    // pdfimages -list prints two header lines, dropped by mid(2); after simplified() splits a row
    // on single spaces, fields 3 and 4 are the image's width and height.
    const QStringList list = tool(QStringLiteral("pdfimages"), {"-list", path}).split('\n', Qt::SkipEmptyParts).mid(2);
    for (const QString &line : list) {
        const QStringList f = line.simplified().split(' ');
        printed.images << f.value(3) + " x " + f.value(4);
    }
    return printed;
}

} // namespace

TEST(PrintDialogSinkTest, EveryPageIsPaintedOntoThePrinterAtItsOwnSize)
{
    const Printed receipt = printToFile(sampleReceipt());
    EXPECT_EQ(receipt.pages, 1);
    // pdfinfo reports A4 as 595 x 842 points, so the receipt is placed on the printer's page
    // rather than keeping its own.
    EXPECT_EQ(receipt.pageSize, "595 x 842") << "the printer's A4 page";
    // The 226.77 pt roll page, rasterised at 300 dpi: 945 pixels across.
    ASSERT_EQ(receipt.images.size(), 1);
    EXPECT_TRUE(receipt.images[0].startsWith("945 x ")) << receipt.images[0].toStdString();

    const Printed two = printToFile(twoPagePdf());
    EXPECT_EQ(two.pages, 2);
    // One image per page shows that every page was rasterised, not just the first.
    EXPECT_EQ(two.images.size(), 2);
}

TEST(PrintDialogSinkTest, BytesThatAreNoPdfAreRefused)
{
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    // A header with nothing after it and an empty array both fail to load as PDFs.
    EXPECT_THROW(PrintDialogSink::renderPdf(QByteArrayLiteral("%PDF-1.4 no more"), printer), Exception);
    EXPECT_THROW(PrintDialogSink::renderPdf(QByteArray(), printer), Exception);
}

TEST(PrintDialogSinkTest, DialogProposesTheSafeFileNameAndACancelPrintsNothing)
{
    bool asked = false;
    // The first name holds path separators; the second is the name the dialog should carry.
    QCoro::Task<void> printing = PrintDialogSink::instance().print(QStringLiteral("Ticket_../../AB.pdf"),
                                                                   QStringLiteral("Ticket______AB.pdf"), [&asked] {
                                                                       asked = true;
                                                                       return sampleReceipt();
                                                                   });
    // The dialog opens asynchronously inside the coroutine, so the test polls until it exists.
    ASSERT_TRUE(waitUntil([] { return PrintDialogSink::instance().openDialog() != nullptr; }));
    QPrintDialog *dialog = PrintDialogSink::instance().openDialog();
    EXPECT_TRUE(dialog->isVisible());
    // The name the dialog turns into its print-to-file path.
    EXPECT_EQ(dialog->printer()->docName(), "Ticket______AB.pdf");
    EXPECT_EQ(dialog->printer()->pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_FALSE(printing.isReady()) << "the call waits for the dialog";
    dialog->reject();
    // Drives the coroutine to completion after the rejection.
    runTask(std::move(printing));
    // A cancelled dialog must never build the PDF.
    EXPECT_FALSE(asked);
    // The sink forgets the dialog once it closes, so another print can open a new one.
    EXPECT_EQ(PrintDialogSink::instance().openDialog(), nullptr);
}
