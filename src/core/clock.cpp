/*
 * Supplies wall-clock microseconds and monotonic milliseconds, each from an installed test
 * function when one is set and from std::chrono otherwise; resetForTests clears both overrides at
 * once.
 */
#include "core/clock.h"

#include <chrono>

namespace Clock {
namespace {
std::function<int64_t()> g_now;
std::function<int64_t()> g_monotonic;
} // namespace

int64_t nowMicros()
{
    // An empty std::function tests false, so after a reset the call falls through to the system
    // clock.
    if (g_now)
        return g_now();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t monotonicMs()
{
    if (g_monotonic)
        return g_monotonic();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void setNowForTests(std::function<int64_t()> micros) { g_now = std::move(micros); }
void setMonotonicForTests(std::function<int64_t()> ms) { g_monotonic = std::move(ms); }
void resetForTests()
{
    g_now = {};
    g_monotonic = {};
}
} // namespace Clock
