#pragma once

#include "core/log.h"

// For programmer mistakes: logs the condition with file and line and runs the recovery
// (`return`, `return {}`, ...). Tests turn the log line into a failure.
#define VELNOR_ASSERT(cond, recovery)                                                                                  \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            ::Log::line(QStringLiteral("SOFT ASSERT: %1 (%2:%3)")                                                      \
                            .arg(QStringLiteral(#cond), QStringLiteral(__FILE__))                                      \
                            .arg(__LINE__));                                                                           \
            recovery;                                                                                                  \
        }                                                                                                              \
    } while (false)
