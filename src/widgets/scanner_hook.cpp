#include "widgets/scanner_hook.h"

#include "widgets/barcode_scanner_listener.h"

#include <QPointer>

BarcodeScannerListener *hookScanner(QWidget *page, QWidget *content, bool enabled,
                                    std::function<void(const QString &code)> onCode)
{
    // Codes arrive from the event loop; one that comes while the page is being torn down is dropped.
    QPointer<QWidget> guard(page);
    return new BarcodeScannerListener(
        content,
        [guard, onCode = std::move(onCode)](const QString &code) {
            if (guard && onCode)
                onCode(code);
        },
        enabled, page);
}
