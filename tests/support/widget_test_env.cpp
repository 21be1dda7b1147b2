/*
 * Screenshot saving and dialog cleanup for widget tests, built on settle, screenshotDir and
 * waitUntil.
 */
#include "widget_test_env.h"

#include "widgets/dialog_host.h"

#include <QWidget>

bool saveScreenshot(QWidget *widget, const QString &name, int settleMs)
{
    settle(settleMs);
    return widget->grab().save(screenshotDir() + QLatin1Char('/') + name);
}

void closeDialogs(QWidget *host)
{
    if (!host)
        return;
    auto overlays = [host] { return host->findChildren<DialogOverlay *>(Qt::FindDirectChildrenOnly); };
    // Every direct-child overlay is finished as dismissed; the list is fetched again inside the
    // wait because overlays delete themselves later.
    for (DialogOverlay *overlay : overlays())
        overlay->finish(DialogHost::kDismissed);
    // Each dialog deletes its overlay once its coroutine has resumed.
    waitUntil([&] { return overlays().isEmpty(); });
}
