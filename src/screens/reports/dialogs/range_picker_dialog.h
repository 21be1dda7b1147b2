#pragma once

#include "screens/reports/report_figures.h"

#include <QCoroTask>

#include <optional>

// The date-range picker of "Personalizado", "Select range": two month calendars, "Start date" and
// "End date", within `bounds`, opened on `start`; the end calendar starts no earlier than the
// start day picked. "Save" (Enter) answers the picked days, the end no earlier than the start;
// "Cancel", Escape or a tap outside answer none.
QCoro::Task<std::optional<ReportRange>> pickRange(ReportRange start, ReportRange bounds);
