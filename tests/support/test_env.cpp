#include "test_env.h"

#include "core/app_paths.h"
#include "core/clock.h"
#include "platform/preference_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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
