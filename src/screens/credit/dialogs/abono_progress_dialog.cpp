/*
 * Runs a coroutine behind a spinner card that neither Escape nor a tap outside can dismiss, then
 * closes the card and awaits the show task, so the caller resumes only after the card is gone. A
 * failure of the work is held in an exception_ptr instead of escaping at once, so the card is
 * closed first and the failure is rethrown at the end.
 */
#include "screens/credit/dialogs/abono_progress_dialog.h"

#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace Colors = AppTheme::Colors;
using UiKit::label;

QCoro::Task<void> showAbonoProgress(std::function<QCoro::Task<void>()> work)
{
    auto *progress =
        new DialogCard(QStringLiteral("abonoProgressDialog"), {.margins = {24, 20, 28, 20}, .spacing = -1});
    auto *progressRow = new QHBoxLayout;
    progressRow->setSpacing(16);
    progress->column()->addLayout(progressRow);
    progressRow->addWidget(new UiKit::Spinner(28, 3, progress));
    progressRow->addWidget(label(QStringLiteral("Registrando abono..."), 15, 600, Colors::heading, progress));
    QPointer<QWidget> progressCard(progress);
    auto showing = DialogHost::show(progress, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = false});

    std::exception_ptr failure;
    try {
        auto working = work();
        co_await std::move(working);
    } catch (...) {
        failure = std::current_exception();
    }
    // The QPointer reads null if the card was destroyed meanwhile, and closing is then skipped.
    if (progressCard)
        DialogHost::close(progressCard, 0);
    co_await std::move(showing);
    if (failure)
        std::rethrow_exception(failure);
}
