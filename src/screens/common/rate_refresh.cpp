#include "screens/common/rate_refresh.h"

#include "core/errors.h"

#include <exception>

namespace {
const QString kNoFreshRate =
    QStringLiteral("no se obtuvo una tasa nueva del servicio de tasas; se mantiene la tasa guardada");
} // namespace

QString noFreshRateText() { return kNoFreshRate; }

std::optional<QString> takeHeldBackText(RateServices &rates)
{
    const QStringList notices = rates.takeHeldBackNotices ? rates.takeHeldBackNotices() : QStringList();
    if (notices.isEmpty())
        return std::nullopt;
    return notices.join(u'\n');
}

QCoro::Task<void> forcedRateRefresh(RateServices &rates, QPointer<QWidget> page, ShowMessage show)
{
    show(QStringLiteral("Sincronizando tasa de cambio..."), Snackbar::Kind::Info, 1000);
    RateServices *services = &rates;
    try {
        auto fetch = services->fetchAndSaveTasa;
        auto fetching = fetch(true);
        const RateServices::Refresh result = co_await std::move(fetching);
        if (!page)
            co_return;
        // A rate held back is what the owner must hear of, once, whatever else the refresh got.
        // Only a rate obtained online is reported as synchronised; an offline till keeps its
        // stored rate and says so.
        if (const std::optional<QString> heldBack = takeHeldBackText(*services))
            show(*heldBack, Snackbar::Kind::Error, kHeldBackMessageMs);
        else if (result.refreshed)
            show(services->labelForType(services->tasaType->value()) + QStringLiteral(" sincronizada: ") +
                     QString::number(result.tasa, 'f', 2) + QStringLiteral(" Bs/Ref"),
                 Snackbar::Kind::Success, 4000);
        else
            show(QStringLiteral("Error al sincronizar: ") + kNoFreshRate, Snackbar::Kind::Error, 4000);
    } catch (...) {
        if (page)
            show(QStringLiteral("Error al sincronizar: ") + errorText(std::current_exception()), Snackbar::Kind::Error,
                 4000);
    }
}
