/*
 * Returns the application-data folder, a test override when set or the platform location
 * otherwise, creating it on every call.
 */
#include "core/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {
namespace {
QString g_override;
}

QString appDataDir()
{
    const QString dir =
        g_override.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : g_override;
    QDir().mkpath(dir);
    return dir;
}

void setAppDataDirForTests(const QString &dir) { g_override = dir; }
} // namespace AppPaths
