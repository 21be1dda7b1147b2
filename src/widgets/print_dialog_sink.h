#pragma once

#include "services/print_sink.h"

#include <QByteArray>
#include <QPointer>

#include <QPrintDialog>
class QPrinter;

// The application's PrintSink: the system print dialog, then the PDF rendered page by page
// with poppler onto the printer the user chose. Install it at start-up with
// `PrintSink::setCurrent(&PrintDialogSink::instance())`.
class PrintDialogSink final : public PrintSink {
public:
    static PrintDialogSink &instance();

    // Opens an application-modal print dialog for an A4 printer and waits for it to close (never
    // a nested event loop). While it is open the document name is `fileName`, which the dialog
    // turns into the path it proposes for a print to file; the job itself is named `jobName`.
    // When the user prints,
    // `document()` is asked for the bytes and they are rendered onto the chosen printer; a
    // cancelled dialog asks for nothing. Throws when the document cannot be built, read or
    // painted.
    QCoro::Task<void> print(QString jobName, QString fileName, std::function<QByteArray()> document) override;

    // Paints every page of `pdf` onto `printer`, each at its own size from the top left of the
    // printable area, scaled down only where it would not fit, rasterised at no more than
    // 300 dpi. Throws Exception when the bytes are no readable PDF or the printer cannot be
    // painted on.
    static void renderPdf(const QByteArray &pdf, QPrinter &printer);

    // The dialog while one is open (tests find and close it through this).
    QPrintDialog *openDialog() const { return _dialog; }

private:
    PrintDialogSink() = default;
    QPointer<QPrintDialog> _dialog;
};
