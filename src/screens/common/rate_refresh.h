#pragma once

#include "screens/common/app_services.h"
#include "widgets/snackbar.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// The forced rate refresh behind a rate row (the top bar's chip, the sales page's rate row).
// Shows "Sincronizando tasa de cambio..." for 1 s, waits for the refresh and then, while `page`
// still exists, shows the outcome for 4 s: the rate synchronised (green) only when the refresh
// obtained a fresh rate, otherwise "Error al sincronizar: " with the reason. Never raises.
using ShowMessage = std::function<void(const QString &text, Snackbar::Kind kind, int durationMs)>;
QCoro::Task<void> forcedRateRefresh(RateServices &rates, QPointer<QWidget> page, ShowMessage show);

// Why a forced refresh reports no new rate when it obtained none: the text the top bar shows.
QString noFreshRateText();
