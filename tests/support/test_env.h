#pragma once

#include "run_task.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>

// A fresh application-support folder (and so a fresh preference file) for each test.
class AppDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString appDir() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
};

// Spins the event loop until `condition` holds or `timeoutMs` passes; returns the condition.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Spins the event loop for `ms` (screenshot writers only: lets layouts and animations settle).
void settle(int ms);

// The screenshot writers' one mechanism: the folder VELNOR_SCREENSHOT_DIR names (created), or ""
// when it is not set (the writer then skips); saveScreenshot (widget_test_env.h) saves a grab
// there.
QString screenshotDir();

class QTimer;

// Awaitable: completes at the timer's next timeout. (qCoro(timer, &QTimer::timeout) binds the
// signal's private tag through a null pointer, which UndefinedBehaviorSanitizer reports.)
struct NextTimeout {
    QTimer *timer;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting);
    void await_resume() const noexcept {}
};
