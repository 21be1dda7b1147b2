#include "platform/data_folder_lock.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

DataFolderLock::DataFolderLock(QString folder) : _path(QDir(folder).filePath(QString::fromLatin1(kFileName))) {}

DataFolderLock::~DataFolderLock() { release(); }

#ifdef Q_OS_WIN

bool DataFolderLock::isHeld() const { return _handle != nullptr; }

DataFolderLock::Result DataFolderLock::acquire()
{
    if (isHeld())
        return {Status::acquired, {}};
    // No security attributes: the handle is not inherited by started programs.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(_path).utf16()), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {Status::failed, _path + QStringLiteral(": ") + qt_error_string(int(GetLastError()))};
    OVERLAPPED whole = {};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        if (error == ERROR_LOCK_VIOLATION)
            return {Status::heldElsewhere, {}};
        return {Status::failed, _path + QStringLiteral(": ") + qt_error_string(int(error))};
    }
    _handle = h;
    return {Status::acquired, {}};
}

void DataFolderLock::release()
{
    if (!isHeld())
        return;
    // Closing the handle drops the lock.
    CloseHandle(static_cast<HANDLE>(_handle));
    _handle = nullptr;
}

#else

bool DataFolderLock::isHeld() const { return _fd >= 0; }

DataFolderLock::Result DataFolderLock::acquire()
{
    if (isHeld())
        return {Status::acquired, {}};
    const QByteArray path = QFile::encodeName(_path);
    int fd;
    do
        fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {Status::failed, _path + QStringLiteral(": ") + qt_error_string(errno)};
    // flock, not fcntl: its lock belongs to this open file, so a second DataFolderLock in the same
    // process is refused too, and closing another descriptor of the file does not drop it.
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return {Status::heldElsewhere, {}};
        return {Status::failed, _path + QStringLiteral(": ") + qt_error_string(error)};
    }
    _fd = fd;
    return {Status::acquired, {}};
}

void DataFolderLock::release()
{
    if (!isHeld())
        return;
    // Closing the only descriptor of this open file drops the lock.
    ::close(_fd);
    _fd = -1;
}

#endif
