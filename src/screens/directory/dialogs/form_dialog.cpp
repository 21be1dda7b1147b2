/*
 * Builds the directory's form dialogs and runs their save. formDialog creates a card with a titled
 * header, an empty fields column, and Cancelar and save buttons. formField and formArea each
 * append one captioned input and move the buttons to the end of the tab chain, so fields should be
 * added in display order. The save button has no close result of its own: runSave, wired by the
 * caller, closes the dialog with result 1 only after store reports success, then calls reload.
 */
#include "screens/directory/dialogs/form_dialog.h"

#include "core/errors.h"
#include "screens/common/app_services.h"
#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Sheets = AppTheme::Sheets;
using UiKit::label;

namespace {
constexpr int kToastMs = 3000;
} // namespace

DirectoryUi::FormDialog DirectoryUi::formDialog(const QString &objectName, const QString &title, char16_t icon,
                                                int width, const QString &saveText)
{
    auto *card = new DialogCard(objectName, {.margins = {24, 22, 24, 20}, .spacing = 14, .width = width});
    QLabel *t = label(title, 20, 700, Colors::heading, card);
    t->setObjectName(QStringLiteral("dialogTitle"));
    card->addHeader({.icon = UiKit::iconLabel(icon, 26, Colors::primary, card), .title = t, .spacing = 10});
    auto *fields = new QVBoxLayout;
    fields->setSpacing(12);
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
    // Only Cancelar closes the card by itself, with result 0; the save button leaves the dialog
    // open until runSave closes it after a successful store.
    card->closesWith(cancel, 0);
    return {card, fields, cancel, save};
}

namespace {
// Tab goes through the fields in order, then to the buttons.
void keepButtonsLast(const DirectoryUi::FormDialog &dialog, QWidget *field)
{
    // Placing both buttons right after the newest field each time keeps them behind every field
    // added so far.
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
    // With Tab changing focus, Tab leaves the area instead of inserting a tab character, so the
    // order set by keepButtonsLast applies here as well.
    area->setTabChangesFocus(true);
    area->setFixedHeight(64);
    area->setStyleSheet(Sheets::textArea());
    area->setPlainText(text);
    dialog.fields->addWidget(UiKit::labelled(caption, area, dialog.card));
    keepButtonsLast(dialog, area);
    return area;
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
        // A thrown store is turned into a refused outcome, so the shared message path below
        // handles it and the dialog is not closed.
        outcome = {failure + errorText(std::current_exception()), false};
    }
    // Checked after the await because the page may be destroyed while storing; with it gone,
    // neither the snackbar nor reload runs.
    if (!page)
        co_return;
    desktop->showMessage(page, outcome.text, outcome.saved ? Snackbar::Kind::Success : Snackbar::Kind::Error, kToastMs);
    // A dialog cancelled while the save ran leaves the list as it was.
    if (!outcome.saved || !dialog)
        co_return;
    DialogHost::close(dialog, 1);
    reload();
}
