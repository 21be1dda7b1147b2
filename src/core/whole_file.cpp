#include "core/whole_file.h"

#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

std::optional<QString> replaceWholeFile(const QString &path, const QByteArray &bytes,
                                        std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (permissions)
        file.setPermissions(*permissions);
    // QSaveFile buffers what is written: on a full disk the write fails only when the buffer is
    // flushed, and Qt 6.4's commit() does not see that failure, so it would put the short file in
    // place of the old one. Every step is checked before the rename.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting(); // the temporary file goes with `file`
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> syncFileData(QFile &file)
{
#ifdef Q_OS_WIN
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))))
        return qt_error_string(int(GetLastError()));
#else
    if (::fdatasync(file.handle()) != 0)
        return qt_error_string(errno);
#endif
    return std::nullopt;
}
