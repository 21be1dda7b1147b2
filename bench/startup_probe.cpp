// The till's own start, as src/main.cpp makes it, for bench_startup to run as a fresh process per
// round over an application-support folder it has prepared (HOME and XDG_DATA_HOME point at it).
// The only differences from the real program: the cloud and rate addresses point at a closed port
// on 127.0.0.1 and the sync counts itself offline, so nothing leaves the machine.
//
// It watches the application's events and writes what it measured to stdout, one "name value"
// per line, the instants in nanoseconds of the steady clock (shared by every process of the
// machine, so the parent subtracts the instant it started this process):
//   start    "shown" (the main layout's Show event, which comes with its showEvent) and "painted"
//            (its first paint), then exits.
//   memory   "rss_start" (kB, once the start-up has settled) and "rss_pages" (after every page
//            was shown and painted, in index order and back to Inicio), then exits.
//   switch   for Ventas, Inventario and Inicio: the median of alternating rounds of switchTab to
//            the page until its first paint, against a repaint of the same page already shown
//            ("<page>_us", "<page>_floor_us", "<page>_ratio"), then exits.

#include "bench_store.h"

#include "screens/shell/main_layout_screen.h"
#include "screens/shell/velnorpos_app.h"
#include "services/print_sink.h"
#include "widgets/print_dialog_sink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void report(const char *name, double value)
{
    std::printf("%s %.1f\n", name, value);
    std::fflush(stdout);
}

// The resident set of this process, in kB (VmRSS of /proc/self/status).
double rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Runs the event loop until `done` or `limitMs`; false when the limit came first.
bool processUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake; // WaitForMoreEvents sleeps until an event: the timer bounds the sleep
    wake.start(20);
    while (!done()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void settle(int ms)
{
    processUntil([] { return false; }, ms);
}

// Sees the main layout appear and the paints of the widget it is told to watch.
class Watch final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !layout)
            if (auto *l = qobject_cast<MainLayoutScreen *>(watched)) {
                layout = l;
                shownNs = steadyNs();
            }
        if (event->type() == QEvent::Paint) {
            if (watched == layout.data() && !paintedNs)
                paintedNs = steadyNs();
            if (watched == watchedPage)
                pagePainted = true;
        }
        return false;
    }

    QPointer<MainLayoutScreen> layout;
    int64_t shownNs = 0;
    int64_t paintedNs = 0;
    QObject *watchedPage = nullptr;
    bool pagePainted = false;
};

Watch *g_watch = nullptr;

// Shows `index` on the main layout and runs the events until that page has painted.
bool switchAndPaint(int index)
{
    MainLayoutScreen &layout = *g_watch->layout;
    g_watch->watchedPage = layout.page(index);
    g_watch->pagePainted = false;
    layout.switchTab(index);
    return processUntil([] { return g_watch->pagePainted; }, 10'000);
}

bool repaintShown(int index)
{
    MainLayoutScreen &layout = *g_watch->layout;
    g_watch->watchedPage = layout.page(index);
    g_watch->pagePainted = false;
    layout.page(index)->update();
    return processUntil([] { return g_watch->pagePainted; }, 10'000);
}

void fail(const char *what)
{
    std::fprintf(stderr, "startup probe: %s\n", what);
    std::fflush(stderr);
    std::_Exit(2);
}

// What runs once the start-up has settled, by mode; ends the process.
void measure(const QString &mode)
{
    if (mode == QLatin1String("memory")) {
        report("rss_start", rssKb());
        // Inicio (index 0) is shown at start: every other page, then back to it.
        for (int n = 1; n <= MainLayoutScreen::kPageCount; ++n) {
            if (!switchAndPaint(n % MainLayoutScreen::kPageCount))
                fail("a page never painted");
            settle(300);
        }
        settle(1000);
        report("rss_pages", rssKb());
    } else if (mode == QLatin1String("switch")) {
        constexpr int kRounds = 10;
        const struct {
            const char *name;
            Page page;
        } targets[] = {{"ventas", Page::Sales}, {"inventario", Page::Inventory}, {"inicio", Page::Home}};
        // Before each switch the layout goes, untimed, to a page that reads nothing when shown.
        const int away = pageIndex(Page::Support);
        for (const auto &target : targets) {
            const int index = pageIndex(target.page);
            const auto switched = [index, away] {
                if (!switchAndPaint(away))
                    fail("the page never painted");
                return BenchStore::timeUs([index] {
                    if (!switchAndPaint(index))
                        fail("the page never painted");
                });
            };
            const auto repainted = [index] {
                return BenchStore::timeUs([index] {
                    if (!repaintShown(index))
                        fail("the page never repainted");
                });
            };
            std::vector<double> ops, floors, ratios;
            for (int round = 0; round < kRounds; ++round) {
                // Even rounds switch first, odd ones repaint first (the page is shown from the last round).
                double op = 0, floor = 0;
                if (round % 2 == 0) {
                    op = switched();
                    floor = repainted();
                } else {
                    floor = repainted();
                    op = switched();
                }
                ops.push_back(op);
                floors.push_back(floor);
                ratios.push_back(op / floor);
            }
            report((std::string(target.name) + "_us").c_str(), BenchStore::median(ops));
            report((std::string(target.name) + "_floor_us").c_str(), BenchStore::median(floors));
            report((std::string(target.name) + "_ratio").c_str(), BenchStore::median(ratios));
        }
    } else if (mode != QLatin1String("start")) {
        fail("unknown mode");
    }
    std::_Exit(0);
}

} // namespace

int main(int argc, char *argv[])
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("start");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnor"));
    QCoreApplication::setApplicationName(QStringLiteral("VelnorPOS"));
    PrintSink::setCurrent(&PrintDialogSink::instance());
    BenchStore::keepTheTillOffline();

    Watch watch;
    g_watch = &watch;
    app.installEventFilter(&watch);
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!watch.layout)
            return;
        if (mode == QLatin1String("start")) {
            if (!watch.paintedNs)
                return;
            poll.stop();
            report("shown", double(watch.shownNs));
            report("painted", double(watch.paintedNs));
            std::_Exit(0);
        }
        poll.stop();
        settle(3000); // the fade, and whatever the pages do after the first frame
        measure(mode);
    });
    poll.start();
    QTimer::singleShot(120'000, &app, [] { fail("no main layout within 2 minutes"); });

    VelnorposApp root;
    return root.exec();
}
