#pragma once

#include <QString>

#include <functional>

class BarcodeScannerListener;
class QWidget;

// The scanner set-up a page with a barcode road repeats: the page's `content` wrapped in a
// listener that `page` owns, collecting from the start while `enabled`, each code handed to
// `onCode` for as long as `page` exists. The caller puts the listener in its layout in place of
// `content` and keeps setScannerEnabled in step with whether its page is the one shown.
BarcodeScannerListener *hookScanner(QWidget *page, QWidget *content, bool enabled,
                                    std::function<void(const QString &code)> onCode);
