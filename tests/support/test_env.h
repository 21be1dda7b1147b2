#pragma once

#include <QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A fresh application-support folder (and so a fresh preference file) for each test.
class AppDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString appDir() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
};

// Runs a task to completion on the event loop (tests only).
template <typename T>
T runTask(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
inline void runTask(QCoro::Task<void> &&task) { QCoro::waitFor(std::move(task)); }

// Spins the event loop until `condition` holds or `timeoutMs` passes; returns the condition.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
