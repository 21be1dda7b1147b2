#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

struct DesktopServices;

namespace DirectoryUi {
// The deletion confirmation: `title`, `text`, "Cancelar" and a red "Eliminar". True only for
// "Eliminar"; a tap outside counts as no.
QCoro::Task<bool> confirmDeletion(QString title, QString text);

// The deletion of a record named `nombre`: the confirmation titled `title`, then `remove`; a
// failure shows `failure` and the error text on `page`. True once the record is deleted.
QCoro::Task<bool> confirmAndDelete(QString title, QString nombre, std::function<QCoro::Task<void>()> remove,
                                   QPointer<QWidget> page, DesktopServices *desktop, QString failure);
} // namespace DirectoryUi
