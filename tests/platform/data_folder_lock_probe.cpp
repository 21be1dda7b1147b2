// A second process for the data-folder lock's tests: takes the lock of the folder given and
// prints what it got ("acquired", "heldElsewhere" or "failed: <reason>") as one line. With
// "hold", it then keeps the lock until its standard input closes (or it is killed).

#include "platform/data_folder_lock.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    DataFolderLock lock(QString::fromLocal8Bit(argv[1]));
    const DataFolderLock::Result result = lock.acquire();
    switch (result.status) {
    case DataFolderLock::Status::acquired: std::puts("acquired"); break;
    case DataFolderLock::Status::heldElsewhere: std::puts("heldElsewhere"); break;
    case DataFolderLock::Status::failed: std::printf("failed: %s\n", result.reason.toLocal8Bit().constData()); break;
    }
    std::fflush(stdout);
    if (argc > 2 && std::strcmp(argv[2], "hold") == 0)
        while (std::getchar() != EOF) {
        }
    return 0;
}
