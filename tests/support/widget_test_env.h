#pragma once

#include "test_env.h"

#include <QString>

class QWidget;

// What the widget and page tests add to test_env.h.

// A grab of `widget` saved in screenshotDir() as `name` after the layouts have settled for
// `settleMs`.
bool saveScreenshot(QWidget *widget, const QString &name, int settleMs = 50);

// For a test's teardown: closes every dialog still open over `host` (dismissed) and spins the
// event loop until each has ended, so that no dialog's coroutine is left suspended (a leak) when
// the host window goes. A dialog's coroutine resumes when the dialog ends, which never happens
// once the host, and so the dialog, is deleted.
void closeDialogs(QWidget *host);
