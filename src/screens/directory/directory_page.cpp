/*
 * Gathers the directory screens' shared building blocks in one unit: the detail card pieces, the
 * deletion confirmation, the form dialog builders and the save runner. Widgets are created with a
 * parent and returned as raw pointers, so Qt's parent tree owns them. The two coroutines,
 * confirmAndDelete and runSave, await a dialog or a store call and re-check their QPointer
 * arguments afterwards, because the page or the dialog can be destroyed during the wait. With the
 * page gone, they return without showing anything.
 */
#include "screens/directory/directory_page.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/app_services.h"
#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using UiKit::label;

namespace {
constexpr int kConfirmYes = 1;
constexpr int kToastMs = 3000;
} // namespace

// ---- cards and dialogs ----

QWidget *DirectoryUi::iconLine(char16_t icon, const QString &text, const QString &objectName, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Aligned to the top so that a wrapped text keeps the icon next to its first line.
    row->addWidget(UiKit::iconLabel(icon, 18, Colors::caption, line), 0, Qt::AlignTop);
    QLabel *l = label(text, 14, 400, Colors::body, line);
    l->setObjectName(objectName);
    l->setWordWrap(true);
    row->addWidget(l, 1);
    return line;
}

QPushButton *DirectoryUi::roundIconButton(char16_t icon, QRgb color, const QString &tooltip, const QString &objectName,
                                          QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(tooltip);
    // Auto-default off stops the button from becoming the default button when focused, so Enter in
    // a dialog does not fire it.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(UiKit::icon(icon, color, 22, parent));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(40, 40);
    b->setStyleSheet(Sheets::ghostButton(color, QStringLiteral("6px"), 20, Colors::muted));
    return b;
}

DirectoryUi::DataCard DirectoryUi::dataCard(const QString &nombre, const QString &deleteTooltip, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("dataCard"));
    card->setStyleSheet(Sheets::frame(card->objectName(), Colors::surface, Colors::border, 16));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    auto *name = new UiKit::ElidedLabel(card);
    name->setObjectName(QStringLiteral("detailName"));
    name->setFont(AppTheme::font(22, 700));
    name->setStyleSheet(Sheets::bare(Colors::heading));
    name->setText(nombre);
    // The name takes all leftover width, while the two buttons keep their fixed 40 px each.
    head->addWidget(name, 1);
    auto *edit = roundIconButton(Icons::edit, Colors::primary, QStringLiteral("Editar Datos"),
                                 QStringLiteral("editDetail"), card);
    auto *remove =
        roundIconButton(Icons::deleteIcon, Colors::danger, deleteTooltip, QStringLiteral("deleteDetail"), card);
    head->addWidget(edit);
    head->addWidget(remove);
    column->addLayout(head);
    column->addWidget(UiKit::divider(card));
    auto *body = new QVBoxLayout;
    body->setSpacing(10);
    // The body is returned empty, and the caller fills it with its own rows.
    column->addLayout(body);
    return {card, body, edit, remove};
}

QCoro::Task<bool> DirectoryUi::confirmDeletion(QString title, QString text)
{
    auto *card = new DialogCard(QStringLiteral("confirmDeleteDialog"),
                                {.margins = {24, 24, 24, 20}, .spacing = 12, .width = 400});
    card->addHeader({.title = label(title, 20, 700, Colors::heading, card)});
    QLabel *body = label(text, 14, 400, Colors::body, card);
    body->setObjectName(QStringLiteral("confirmDeleteText"));
    body->setWordWrap(true);
    card->column()->addWidget(body);
    auto *no = UiKit::textButton(QStringLiteral("Cancelar"), Colors::caption, 8, 16, Colors::muted, card);
    no->setObjectName(QStringLiteral("confirmDeleteNo"));
    auto *yes = UiKit::textButton(QStringLiteral("Eliminar"), Colors::danger, 8, 16, Colors::dangerLight, card);
    yes->setObjectName(QStringLiteral("confirmDeleteYes"));
    card->closesWith(no, 0);
    // Only this result means yes; any other value the dialog closes with, including 0 from
    // Cancelar, reads as no.
    card->closesWith(yes, kConfirmYes);
    card->addButtonRow({no, yes});
    // A deletion cannot be undone: Enter alone never confirms it.
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .initialFocus = no});
    const int answer = co_await std::move(showing);
    co_return answer == kConfirmYes;
}

DirectoryUi::FormDialog DirectoryUi::formDialog(const QString &objectName, const QString &title, char16_t icon,
                                                int width, const QString &saveText)
{
    auto *card = new DialogCard(objectName, {.margins = {24, 22, 24, 20}, .spacing = 14, .width = width});
    QLabel *t = label(title, 20, 700, Colors::heading, card);
    t->setObjectName(QStringLiteral("dialogTitle"));
    card->addHeader({.icon = UiKit::iconLabel(icon, 26, Colors::primary, card), .title = t, .spacing = 10});
    auto *fields = new QVBoxLayout;
    fields->setSpacing(12);
    // The fields column is added before the button row, so every field appears above the buttons,
    // however many are added later.
    card->column()->addLayout(fields);
    auto *cancel = UiKit::textButton(QStringLiteral("Cancelar"), Colors::caption, 10, 16, Colors::muted, card);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    auto *save = new QPushButton(saveText, card);
    save->setObjectName(QStringLiteral("dialogSave"));
    save->setCursor(Qt::PointingHandCursor);
    save->setStyleSheet(Sheets::primaryButton());
    save->setMinimumHeight(40);
    save->setMinimumWidth(140);
    card->addButtonRow({cancel, save});
    // The save button gets no close result; runSave closes the dialog itself with 1 after a
    // successful store.
    card->closesWith(cancel, 0);
    return {card, fields, cancel, save};
}

namespace {
// Tab goes through the fields in order, then to the buttons.
void keepButtonsLast(const DirectoryUi::FormDialog &dialog, QWidget *field)
{
    // Called once per field, so the buttons move behind the newest field each time and end the
    // chain after the last one.
    QWidget::setTabOrder(field, dialog.cancel);
    QWidget::setTabOrder(dialog.cancel, dialog.save);
}
} // namespace

QLineEdit *DirectoryUi::formField(const FormDialog &dialog, const QString &caption, const QString &hint,
                                  const QString &objectName, const QString &text)
{
    auto *field = new QLineEdit(dialog.card);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setStyleSheet(Sheets::formField());
    field->setMinimumHeight(42);
    field->setText(text);
    dialog.fields->addWidget(UiKit::labelled(caption, field, dialog.card));
    keepButtonsLast(dialog, field);
    return field;
}

QPlainTextEdit *DirectoryUi::formArea(const FormDialog &dialog, const QString &caption, const QString &objectName,
                                      const QString &text)
{
    auto *area = new QPlainTextEdit(dialog.card);
    area->setObjectName(objectName);
    // Tab moves focus out of the area rather than typing a tab, so the order set by
    // keepButtonsLast holds here too.
    area->setTabChangesFocus(true);
    area->setFixedHeight(64);
    area->setStyleSheet(Sheets::textArea());
    area->setPlainText(text);
    dialog.fields->addWidget(UiKit::labelled(caption, area, dialog.card));
    keepButtonsLast(dialog, area);
    return area;
}

QCoro::Task<bool> DirectoryUi::confirmAndDelete(QString title, QString nombre,
                                                std::function<QCoro::Task<void>()> remove, QPointer<QWidget> page,
                                                DesktopServices *desktop, QString failure)
{
    bool confirmed = false;
    try {
        auto asking = confirmDeletion(std::move(title), QStringLiteral("¿Está seguro de eliminar a ") + nombre +
                                                            QStringLiteral("? Esta acción no se puede deshacer."));
        confirmed = co_await std::move(asking);
    } catch (...) {
        Log::line(QStringLiteral("Error en la confirmación: ") + errorText(std::current_exception()));
    }
    // Checked after the dialog: if the page was destroyed during the question, nothing is removed.
    if (!page || !confirmed)
        co_return false;
    try {
        auto deleting = remove();
        co_await std::move(deleting);
    } catch (...) {
        // The page can also vanish during the removal, so it is checked again before the snackbar
        // is shown.
        if (page)
            desktop->showMessage(page, failure + errorText(std::current_exception()), Snackbar::Kind::Error, kToastMs);
        co_return false;
    }
    // A removal that succeeded still returns false when the page was destroyed in the meantime.
    co_return page != nullptr;
}

QCoro::Task<void> DirectoryUi::runSave(QPointer<QWidget> page, QPointer<QWidget> dialog, DesktopServices *desktop,
                                       QString failure, std::function<QCoro::Task<SaveOutcome>()> store,
                                       std::function<void()> reload)
{
    SaveOutcome outcome;
    try {
        auto storing = store();
        outcome = co_await std::move(storing);
    } catch (...) {
        // Exceptions become a refused outcome, so the message step below is shared by both paths.
        outcome = {failure + errorText(std::current_exception()), false};
    }
    // Without the page there is nowhere to show the snackbar, and reload is skipped as well.
    if (!page)
        co_return;
    desktop->showMessage(page, outcome.text, outcome.saved ? Snackbar::Kind::Success : Snackbar::Kind::Error, kToastMs);
    // A dialog cancelled while the save ran leaves the list as it was.
    if (!outcome.saved || !dialog)
        co_return;
    // The dialog closes first, with result 1, and reload runs after it, so the list refreshes once
    // the dialog is gone.
    DialogHost::close(dialog, 1);
    reload();
}
