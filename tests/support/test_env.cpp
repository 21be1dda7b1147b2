/*
 * Implements the shared test scaffolding: a per-test temporary data folder for AppDirTest,
 * event-loop pumping for waitUntil and settle, a one-shot timer awaitable, and the screenshot
 * folder taken from the environment.
 */
#include "test_env.h"

#include "core/app_paths.h"
#include "core/clock.h"
#include "platform/preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <memory>

void AppDirTest::SetUp()
{
    ASSERT_TRUE(_dir.isValid());
    AppPaths::setAppDataDirForTests(_dir.path());
    // Reloaded after the folder is switched so preferences come from the new folder and not from
    // an earlier test's.
    PreferenceStore::reloadForTests();
}

void AppDirTest::TearDown()
{
    // The clock override is cleared first so a test that faked the time cannot leak it into the
    // next one.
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
        // The short sleep keeps the loop from spinning at full CPU while no events are pending.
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

void NextTimeout::await_suspend(std::coroutine_handle<> awaiting)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(timer, &QTimer::timeout, timer, [connection, awaiting] {
        // Disconnecting first makes the handler run only once; the shared_ptr lets the lambda
        // reach its own connection.
        QObject::disconnect(*connection);
        awaiting.resume();
    });
}

QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("VELNOR_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    return dir;
}
