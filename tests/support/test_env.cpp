#include "test_env.h"

#include "core/app_paths.h"
#include "core/clock.h"
#include "platform/preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

void AppDirTest::SetUp()
{
    ASSERT_TRUE(_dir.isValid());
    AppPaths::setAppDataDirForTests(_dir.path());
    PreferenceStore::reloadForTests();
}

void AppDirTest::TearDown()
{
    Clock::resetForTests();
    PreferenceStore::reloadForTests();
    AppPaths::setAppDataDirForTests({});
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("VELNOR_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    return dir;
}

bool saveScreenshot(QWidget *widget, const QString &name, int settleMs)
{
    settle(settleMs);
    return widget->grab().save(screenshotDir() + QLatin1Char('/') + name);
}
