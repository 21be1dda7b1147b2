#pragma once

#include <sys/resource.h>

#include <csignal>

// A full disk for the length of a scope: lowers this process's soft limit on the size of the files
// it writes, so a write past `bytes` fails (EFBIG) as it would with no space left. SIGXFSZ, which
// would end the process, is ignored meanwhile. No privilege is needed: only the soft limit moves,
// and the old limit and handler come back when the scope ends. Pipes (the test's output) are not
// files and are not limited.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &_oldAction);
        getrlimit(RLIMIT_FSIZE, &_old);
        const rlimit lowered{bytes, _old.rlim_max};
        _active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_old);
        sigaction(SIGXFSZ, &_oldAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // False when the limit could not be lowered (the test should then fail, not pass vacuously).
    bool active() const { return _active; }

private:
    rlimit _old{};
    struct sigaction _oldAction {};
    bool _active = false;
};
