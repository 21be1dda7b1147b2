#pragma once

#include "models/cliente.h"
#include "models/proveedor.h"
#include "screens/directory/directory_list_model.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QFrame>
#include <QString>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class LoadingStack;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
struct DesktopServices;

// What the clients and suppliers pages share: the search rule, the list pane with its debounced
// search, and the pieces of their cards and dialogs.

namespace DirectoryUi {
// A line with an icon and a text that wraps.
QWidget *iconLine(char16_t icon, const QString &text, const QString &objectName, QWidget *parent);
// A round icon button with a tooltip.
QPushButton *roundIconButton(char16_t icon, QRgb color, const QString &tooltip, const QString &objectName,
                             QWidget *parent);

// The data card at the top of a detail pane: the name and the edit and delete buttons, a
// divider, then `body` for the chips and lines.
struct DataCard {
    QFrame *card;
    QVBoxLayout *body;
    QPushButton *edit;
    QPushButton *remove;
};
DataCard dataCard(const QString &nombre, const QString &deleteTooltip, QWidget *parent);

// The deletion confirmation: `title`, `text`, "Cancelar" and a red "Eliminar". True only for
// "Eliminar"; a tap outside counts as no.
QCoro::Task<bool> confirmDeletion(QString title, QString text);

// The deletion of a record named `nombre`: the confirmation titled `title`, then `remove`; a
// failure shows `failure` and the error text on `page`. True once the record is deleted.
QCoro::Task<bool> confirmAndDelete(QString title, QString nombre, std::function<QCoro::Task<void>()> remove,
                                   QPointer<QWidget> page, DesktopServices *desktop, QString failure);

// What the store's part of a dialog's save ended in: the message to show and whether it stored.
struct SaveOutcome {
    QString text;
    bool saved = false;
};
// A form dialog's save around `store`: its message (green once stored, red when refused), or
// `failure` and the error text when the store fails, the dialog then staying open; after a save,
// when the dialog is still open, it closes and `reload` runs. Nothing runs once `page` is gone.
QCoro::Task<void> runSave(QPointer<QWidget> page, QPointer<QWidget> dialog, DesktopServices *desktop, QString failure,
                          std::function<QCoro::Task<SaveOutcome>()> store, std::function<void()> reload);

// A form dialog's card: the title with its icon, a column for the fields, and "Cancelar" and
// the save button under them.
struct FormDialog {
    QFrame *card;
    QVBoxLayout *fields;
    QPushButton *cancel;
    QPushButton *save;
};
FormDialog formDialog(const QString &objectName, const QString &title, char16_t icon, int width,
                      const QString &saveText);
// A captioned one-line field of a form dialog.
QLineEdit *formField(const FormDialog &dialog, const QString &caption, const QString &hint, const QString &objectName,
                     const QString &text);
// A captioned two-line field of a form dialog.
QPlainTextEdit *formArea(const FormDialog &dialog, const QString &caption, const QString &objectName,
                         const QString &text);
} // namespace DirectoryUi
