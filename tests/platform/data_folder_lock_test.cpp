#include "platform/data_folder_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

namespace {
using Status = DataFolderLock::Status;

// What the probe, a second process, gets when it asks for the lock of `folder` and lets it go.
QString probe(const QString &folder)
{
    QProcess p;
    p.start(QStringLiteral(LOCK_PROBE_BINARY), {folder});
    if (!p.waitForFinished(60000))
        return QStringLiteral("<probe did not finish>");
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// A second process that takes the lock of `folder` and holds it until its input closes.
class Holder {
public:
    explicit Holder(const QString &folder)
    {
        _p.start(QStringLiteral(LOCK_PROBE_BINARY), {folder, QStringLiteral("hold")});
        while (_p.state() != QProcess::NotRunning && !_p.canReadLine())
            _p.waitForReadyRead(1000);
        _first = QString::fromLocal8Bit(_p.readLine()).trimmed();
    }
    ~Holder()
    {
        _p.closeWriteChannel();
        if (!_p.waitForFinished(60000))
            _p.kill();
        _p.waitForFinished(60000);
    }
    QString firstLine() const { return _first; }
    void kill()
    {
        ::kill(pid_t(_p.processId()), SIGKILL);
        _p.waitForFinished(60000);
    }

private:
    QProcess _p;
    QString _first;
};

class DataFolderLockTest : public ::testing::Test {
protected:
    QString folder() const { return _dir.path(); }
    QTemporaryDir _dir;
};
} // namespace

TEST_F(DataFolderLockTest, HeldLockIsRefusedToASecondProcessUntilReleased)
{
    DataFolderLock lock(folder());
    EXPECT_EQ(lock.filePath(), folder() + QStringLiteral("/velnorpos.lock"));
    ASSERT_EQ(lock.acquire().status, Status::acquired);
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(lock.acquire().status, Status::acquired); // asking again while held
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(lock.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(probe(folder()), QStringLiteral("heldElsewhere"));
    DataFolderLock sameProcess(folder()); // a set-up step in this process waits its turn too
    EXPECT_EQ(sameProcess.acquire().status, Status::heldElsewhere);
    EXPECT_FALSE(sameProcess.isHeld());
    EXPECT_TRUE(lock.isHeld()); // the refused attempt did not drop it

    lock.release();
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(probe(folder()), QStringLiteral("acquired"));
    EXPECT_EQ(lock.acquire().status, Status::acquired); // the probe ended, so free again
}

// A till that crashes or is killed never runs its clean-up: the lock must go with the process.
TEST_F(DataFolderLockTest, AHolderThatIsKilledLeavesNothingHeld)
{
    Holder holder(folder());
    ASSERT_EQ(holder.firstLine(), QStringLiteral("acquired"));
    DataFolderLock lock(folder());
    EXPECT_EQ(lock.acquire().status, Status::heldElsewhere);
    holder.kill();
    EXPECT_EQ(lock.acquire().status, Status::acquired);
    EXPECT_TRUE(QFileInfo::exists(lock.filePath())); // the file stays; only the lock went
}

// Programs the till starts (the installer, a signature check) would otherwise inherit the locked
// file and keep the folder locked after the till has ended.
TEST_F(DataFolderLockTest, AProgramStartedByTheHolderDoesNotKeepTheLock)
{
    DataFolderLock lock(folder());
    ASSERT_EQ(lock.acquire().status, Status::acquired);
    QProcess child;
    child.start(QStringLiteral("cat"), {}); // runs until its input closes
    ASSERT_TRUE(child.waitForStarted(60000));
    lock.release();
    EXPECT_EQ(probe(folder()), QStringLiteral("acquired"));
    child.closeWriteChannel();
    child.waitForFinished(60000);
}

TEST_F(DataFolderLockTest, ALockFileThatCannotBeOpenedFailsWithItsReason)
{
    struct Case {
        const char *name;
        std::function<QString(const QString &tmp)> prepare; // returns the folder to lock
        QString reasonEnds;
    };
    const Case cases[] = {
        {"no such folder", [](const QString &tmp) { return tmp + QStringLiteral("/missing"); },
         QStringLiteral("No such file or directory")},
        {"a folder in the lock file's place",
         [](const QString &tmp) {
             QDir(tmp).mkpath(QStringLiteral("velnorpos.lock"));
             return tmp;
         },
         QStringLiteral("Is a directory")},
        {"a symbolic link in the lock file's place",
         [](const QString &tmp) {
             QFile::link(tmp + QStringLiteral("/elsewhere"), tmp + QStringLiteral("/velnorpos.lock"));
             return tmp;
         },
         QStringLiteral("Too many levels of symbolic links")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString dir = c.prepare(tmp.path());
        DataFolderLock lock(dir);
        const DataFolderLock::Result r = lock.acquire();
        EXPECT_EQ(r.status, Status::failed);
        EXPECT_FALSE(lock.isHeld());
        EXPECT_TRUE(r.reason.startsWith(dir + QStringLiteral("/velnorpos.lock: "))) << r.reason.toStdString();
        EXPECT_TRUE(r.reason.endsWith(c.reasonEnds)) << r.reason.toStdString();
        EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/elsewhere"))); // no link followed
    }
}
