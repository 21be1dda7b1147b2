#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QString>

#include <optional>

// Replaces the file at `path` with `bytes` in one step: the new text goes to a temporary file
// beside it, which is renamed over the old one only when every byte of it is on disk. On any
// failure (no room, no permission, a failed rename) the old file stays as it was, nothing is left
// beside it, and the reason is returned; none on success. `permissions`, when given, are set on
// the new file.
std::optional<QString> replaceWholeFile(const QString &path, const QByteArray &bytes,
                                        std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Puts what was written into the open `file` on the disk (its data, as fdatasync does; on Windows
// the whole file). The reason on failure, none on success.
std::optional<QString> syncFileData(QFile &file);
