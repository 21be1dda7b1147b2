#include "core/log.h"
#include "platform/http_client.h"

#include <QApplication>
#include <QStandardPaths>
#include <QThreadPool>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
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
