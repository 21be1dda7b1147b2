#pragma once

#include "platform/http_client.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThreadPool>

#include <gtest/gtest.h>

// The body of a test program's main: its tests run inside an application object of type App
// (QGuiApplication for the tests below the widgets, QApplication for the widgets and pages).
template <typename App> int runTestProgram(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    App app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnor"));
    QCoreApplication::setApplicationName(QStringLiteral("VelnorPOS"));
    // Tests talk to servers on 127.0.0.1 only; a request anywhere else fails at once.
    HttpClient::setLoopbackOnlyForTests(true);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Let Qt's pooled threads end before the program exits: LeakSanitizer's check at exit can
    // deadlock with threads that are ending at the same moment (GCC 12's sanitizer runtime).
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
