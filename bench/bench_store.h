#pragma once

// What the benchmarks share: a store of a real shop's size, generated once per day and schema
// into the benchmark build folder and copied for each run, and the rounds that set an operation
// beside its floor.

#include <QString>

class QStringMatcher;
struct TextColumn;

struct sqlite3;

#include <functional>
#include <vector>

namespace BenchStore {

constexpr int kProducts = 50'000;
constexpr int kSales = 200'000;
constexpr int kDays = 400; // sales spread over this many days up to today, about 500 a day

QString productId(int i);
QString barcode(int i);

// A fresh application-support folder with the fingerprint settled, the demonstration-product
// cleanup done for `tenant`, and the tenant's store file copied from the cached big store (or
// left absent when `big` is false). The folder lives until the process ends.
QString prepareAppDir(const QString &tenant, bool big);
// The same in the folder `appDir` (created when missing), which the caller keeps.
void prepareAppDirAt(const QString &appDir, const QString &tenant, bool big);
// A fresh temporary folder that lives until the process ends.
QString temporaryDir();

// prepareAppDir(tenant, true), the database service opened on that tenant, and a second
// connection to the same store file for the bare SQL a read is set beside, opened as the store
// opens its own (one thread, no SQLite mutexes). Once per process: later calls return the same
// connection.
sqlite3 *openBigStore(const QString &tenant);
// Moves the write-ahead log into the database file and has the next writer start it again;
// returns how many pages the log held. A failure ends the benchmark.
constexpr int kAutoCheckpointPages = 1000; // SQLite's automatic checkpoint, the store's too
int checkpointLog(sqlite3 *connection);

// The bare scan a search is set beside: how many of `texts` (one buffer, each text ended by a
// NUL) hold the matcher's pattern, each text counted once.
size_t textsHolding(const QStringMatcher &matcher, const TextColumn &texts);

// Drops the offscreen platform's note at every window shown, which says nothing about the figures.
void quietOffscreenNotes();

// A till without a network: the update check and the rate sources go to a closed local port and
// the cloud sync counts itself offline, so nothing timed waits on the outside.
void keepTheTillOffline();

// Runs `rounds` alternating rounds of `operation` and `floor` (operation first in even rounds,
// floor first in odd ones), each timed on the steady clock; returns the median of the ratios
// operation time / floor time and writes the medians of the two times (microseconds). `prepare`,
// when given, runs untimed at the start of each round (what puts the operation back where it starts).
// With Memory::Fresh, the heap's free memory is handed back to the system (malloc_trim) before
// each side is timed: glibc keeps or returns freed memory after where its live blocks happen to
// lie, and a read that leaves one block high in the heap keeps its pages for the next call while
// one that does not faults them in again. Each side then starts from the same heap.
// `beforeEachSide`, when given, runs untimed before each of the two is timed.
enum class Memory { AsLeft, Fresh };
double medianRatio(int rounds, const std::function<void()> &operation, const std::function<void()> &floor,
                   double *operationUs = nullptr, double *floorUs = nullptr,
                   const std::function<void()> &prepare = nullptr, Memory memory = Memory::AsLeft,
                   const std::function<void()> &beforeEachSide = nullptr);

// Names the application as the till does and runs the registered benchmarks; the caller has
// made the application object.
int runBenchmarks(int argc, char **argv);

// The median of `rounds` timings of `operation`, in microseconds.
double medianUs(int rounds, const std::function<void()> &operation);

// One run of `fn` on the steady clock, in microseconds.
double timeUs(const std::function<void()> &fn);
double median(std::vector<double> values);

} // namespace BenchStore
