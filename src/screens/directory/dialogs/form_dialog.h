#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
struct DesktopServices;

namespace DirectoryUi {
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
