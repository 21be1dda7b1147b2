#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The inventory's confirmation card named `name`: `title`, one label a paragraph, "Cancelar"
// and a red `action` button. True for `action`; false for "Cancelar", Escape or a tap outside.
QCoro::Task<bool> askInventoryConfirmation(QString name, QString title, QStringList paragraphs, QString action);
