#pragma once

#include <QString>

// Where the application keeps its files.
namespace AppPaths {
// The application-support folder (QStandardPaths::AppDataLocation), created when missing.
QString appDataDir();
// Test seam: every later call returns `dir` (empty restores the platform's folder).
void setAppDataDirForTests(const QString &dir);
} // namespace AppPaths
