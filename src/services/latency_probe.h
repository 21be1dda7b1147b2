#pragma once

#include <QCoroTask>
#include <QUrl>

#include <cstdint>

// One GET that measures how long a service takes to answer.
namespace LatencyProbe {

struct Result {
    bool replied = false; // any reply came within the time limit
    int status = 0;       // its HTTP status
    int64_t elapsedMs = 0;
};

// GETs `url`, waiting at most `timeoutMs` in total. Never raises: a transport failure is logged
// and reads as no reply.
QCoro::Task<Result> get(QUrl url, int timeoutMs);

} // namespace LatencyProbe
