/*
 * Asks the user to confirm a deletion in a modal card, and in confirmAndDelete runs the caller's
 * removal coroutine only after a yes. confirmDeletion turns the dialog's close result into a bool,
 * and only the Eliminar button's result counts as yes. confirmAndDelete awaits that answer, then
 * awaits remove, and reports a removal error as an error snackbar on page. Both awaits can outlive
 * page, so the QPointer is checked after each one.
 */
#include "screens/directory/dialogs/confirm_deletion_dialog.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/app_services.h"
#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
using UiKit::label;

namespace {
// The close result tied to the Eliminar button; only a dialog that closes with this value counts
// as confirmed.
constexpr int kConfirmYes = 1;
constexpr int kToastMs = 3000;
} // namespace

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
    card->closesWith(yes, kConfirmYes);
    card->addButtonRow({no, yes});
    // A deletion cannot be undone: Enter alone never confirms it.
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .initialFocus = no});
    const int answer = co_await std::move(showing);
    co_return answer == kConfirmYes;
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
    // The page may have been destroyed while the dialog was open; then nothing is removed and the
    // result is false.
    if (!page || !confirmed)
        co_return false;
    try {
        auto deleting = remove();
        co_await std::move(deleting);
    } catch (...) {
        if (page)
            desktop->showMessage(page, failure + errorText(std::current_exception()), Snackbar::Kind::Error, kToastMs);
        co_return false;
    }
    // True only when the removal finished and the page still exists; a page closed during the
    // removal yields false even though remove completed.
    co_return page != nullptr;
}
