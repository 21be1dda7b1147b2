#pragma once

#include <QString>

// The exclusive lock of one data folder: while a process holds it, no other process that asks
// for it gets it, so only one till (or one set-up command) works on that folder's store and
// preferences at a time. The lock is the operating system's lock on the file `kFileName` in the
// folder; the system drops it when its holder ends in any way (a crash or a kill included), so a
// till that died leaves nothing held. The file itself stays and carries no content.
//
// The handle is not inherited by programs the holder starts, so a helper left running after the
// till ends does not keep the folder locked.
class DataFolderLock final {
public:
    static constexpr char kFileName[] = "velnorpos.lock";

    enum class Status {
        acquired,      // this object holds the lock now
        heldElsewhere, // another process (or another DataFolderLock) holds it
        failed,        // the lock file could not be opened or locked: see `reason`
    };
    struct Result {
        Status status = Status::failed;
        QString reason; // empty unless `failed`: the system's words, with the file's path
    };

    // The lock of `folder`, not taken yet. The folder must exist: acquire creates no folder.
    explicit DataFolderLock(QString folder);
    // Releases the lock if held.
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Takes the lock without waiting. Creates the lock file (mode 0600) when it is missing and
    // (on POSIX systems) never follows a symbolic link in its place. Acquiring again while held
    // yields `acquired`.
    Result acquire();
    // Gives the lock up; a later acquire may take it again. Nothing happens when it is not held.
    void release();
    bool isHeld() const;

    QString filePath() const { return _path; }

private:
    QString _path;
#ifdef Q_OS_WIN
    void *_handle = nullptr;
#else
    int _fd = -1;
#endif
};
