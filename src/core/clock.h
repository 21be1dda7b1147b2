#pragma once

#include <cstdint>
#include <functional>

class DateTime;

// The one source of "now". Tests replace it; the rest of the code never reads the system clock.
namespace Clock {
// Microseconds since the Unix epoch.
int64_t nowMicros();
// A monotonic millisecond count for idle and gap timing.
int64_t monotonicMs();

// Test seam: replaces the wall clock (and, optionally, the monotonic one) until reset.
void setNowForTests(std::function<int64_t()> micros);
void setMonotonicForTests(std::function<int64_t()> ms);
void resetForTests();
} // namespace Clock
