#pragma once

#include "screens/common/app_services.h"
#include "widgets/snackbar.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The forced rate refresh behind a rate row (the top bar's chip, the sales page's rate row).
// Shows "Sincronizando tasa de cambio..." for 1 s, waits for the refresh and then, while `page`
// still exists, shows the outcome: when fetched rates were held back as out of range and nobody
// was told yet, their messages (red, kHeldBackMessageMs); otherwise for 4 s the rate
// synchronised (green) only when the refresh obtained a fresh rate, else "Error al
// sincronizar: " with the reason. Never raises.
using ShowMessage = std::function<void(const QString &text, Snackbar::Kind kind, int durationMs)>;
QCoro::Task<void> forcedRateRefresh(RateServices &rates, QPointer<QWidget> page, ShowMessage show);

// Why a forced refresh reports no new rate when it obtained none: the text the top bar shows.
QString noFreshRateText();

// The messages about fetched rates held back as out of range that nobody was told of, one a
// line, taken from `rates` so that no other caller tells them again; nothing when none waits.
std::optional<QString> takeHeldBackText(RateServices &rates);
// They are told once: they stay long enough to be read.
inline constexpr int kHeldBackMessageMs = 10000;
