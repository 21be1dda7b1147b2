// A second velnorpos started on a running till's folders (a double click too many on the icon),
// end to end: the real program, twice, as real processes. Two tills on one folder each count
// invoice numbers in memory and hand out the same ones, and each writes its settings over the
// other's; the second must say that the till is open and end before it reads or writes anything,
// and the first must go on as if nothing happened.

#include "till_session.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr char kAlreadyOpen[] = "VelnorPOS ya está abierto en este equipo.";
constexpr int kEndTimeoutMs = 90000; // a start and its end on a loaded machine

// Every file under `dir` as "path size mtime(ns)", and its bytes: what a look at the folder, or a
// read of it, would change.
struct FolderState {
    QMap<QString, QString> stamps;
    QMap<QString, QByteArray> bytes;
    bool operator==(const FolderState &) const = default;
};

FolderState folderState(const QString &dir)
{
    FolderState state;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        const QString name = QDir(dir).relativeFilePath(path);
        state.stamps[name] = QStringLiteral("%1 %2.%3")
                                 .arg(qint64(st.st_size))
                                 .arg(qint64(st.st_mtim.tv_sec))
                                 .arg(qint64(st.st_mtim.tv_nsec), 9, 10, QLatin1Char('0'));
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            state.bytes[name] = file.readAll();
    }
    return state;
}

QString describe(const FolderState &state)
{
    QStringList lines;
    for (auto it = state.stamps.cbegin(); it != state.stamps.cend(); ++it)
        lines << it.key() + u' ' + it.value();
    return lines.join(QLatin1Char('\n'));
}

// Waits for `other` to end by itself; returns its output.
QString waitForEnd(QProcess &other, const QString &what)
{
    if (!other.waitForFinished(kEndTimeoutMs))
        throw StepFailed(QStringLiteral("%1 still runs after %2 s; its output:\n%3")
                             .arg(what)
                             .arg(kEndTimeoutMs / 1000)
                             .arg(QString::fromUtf8(other.readAll()))
                             .toStdString());
    return QString::fromUtf8(other.readAll());
}

} // namespace

TEST(E2eTill, ASecondStartOnTheSameFolderSaysSoAndEndsWithoutTouchingIt)
{
    TillSession till(QStringLiteral("second_start"));
    try {
        till.start();
        const QString prefs = till.appDataDir() + QStringLiteral("/preferences.json");
        ASSERT_TRUE(QFileInfo::exists(prefs));
        const FolderState before = folderState(till.appDataDir());
        ASSERT_TRUE(before.stamps.contains(QStringLiteral("preferences.json")));
        ASSERT_GT(before.stamps.size(), 2) << describe(before).toStdString(); // the store is there too

        {
            SCOPED_TRACE("with no screen to show a message on: the text on stderr, at once");
            auto other = till.startAnotherApp(QStringLiteral("offscreen"));
            const QString output = waitForEnd(*other, QStringLiteral("the second start (offscreen)"));
            EXPECT_EQ(other->exitStatus(), QProcess::NormalExit);
            EXPECT_NE(other->exitCode(), 0);
            EXPECT_TRUE(output.contains(QString::fromUtf8(kAlreadyOpen))) << output.toStdString();
            EXPECT_FALSE(output.contains(QStringLiteral("Pantalla principal mostrada."))) << output.toStdString();
        }
        {
            SCOPED_TRACE("on the till's screen: a message box, closed with Enter");
            auto other = till.startAnotherApp(QStringLiteral("xcb"));
            const QString box = till.waitForWindow(QStringLiteral("VelnorPOS"));
            till.shot(QStringLiteral("second-start-message"));
            EXPECT_EQ(other->state(), QProcess::Running); // it waits for the cashier
            till.focusWindow(box);
            till.key(QStringLiteral("Return"));
            const QString output = waitForEnd(*other, QStringLiteral("the second start, after Enter on its message"));
            EXPECT_EQ(other->exitStatus(), QProcess::NormalExit);
            EXPECT_NE(other->exitCode(), 0);
            EXPECT_TRUE(output.contains(QString::fromUtf8(kAlreadyOpen))) << output.toStdString();
        }

        const FolderState after = folderState(till.appDataDir());
        EXPECT_EQ(describe(after).toStdString(), describe(before).toStdString());
        EXPECT_TRUE(after == before); // the bytes too

        // The first till goes on: its window takes the keys again and F2 opens the sales page.
        ASSERT_TRUE(till.appRunning());
        till.focusTill();
        till.key(QStringLiteral("F2"));
        till.shot(QStringLiteral("first-still-works"),
                  till.waitForScreen(QStringLiteral("the first till's sales page after F2"), [](const QImage &s) {
                      return TillScreen::plainMainLayout(s) && TillScreen::salesSearchFocused(s);
                  }));
        EXPECT_TRUE(till.appRunning());
        EXPECT_TRUE(till.quitAndReadStore().startsWith(QStringLiteral("next invoice: 100\n")));
    } catch (const StepFailed &failure) {
        FAIL() << failure.what() << "\nThe app's log ends:\n" << till.appLogTail().toStdString();
    }
}
