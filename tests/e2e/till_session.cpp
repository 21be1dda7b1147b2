/*
 * Runs the real till app end to end on a private Xvfb display and drives it with external tools.
 * The constructor builds a temporary folder, and start() seeds the store, starts the X server,
 * then the app with its merged output going to app.log. It then focuses the window and waits for a
 * log line and a screen state, so it must run before any key, grab or focus call, since it sets
 * _display and _windowId. Every helper goes through runTool with appEnvironment, so xdotool,
 * import and the store tool all see the till's display and folders. Waits poll, either rereading
 * the log or grabbing the screen, and throw StepFailed with the log's tail when the app ends or
 * time runs out. TillScreen judges what is shown from pixel colours in fixed rectangles of the
 * 1366x768 screen.
 */
#include "till_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <sys/prctl.h>
#include <sys/types.h>

namespace {

constexpr int kStartTimeoutMs = 90000; // first start of the app on a loaded machine
// Also the sleep between log rereads in waitForLog, which makes about 40 rereads a second.
constexpr int kLogPollMs = 25;
// The line the app logs once its main layout is shown; start waits for it before it looks at any
// pixels.
constexpr char kMainLayoutShown[] = "Pantalla principal mostrada.";

QString screenshotDir()
{
    // An empty value means screenshots are off. The folder is created on every call, so shot can
    // always write into it.
    const QString dir = qEnvironmentVariable("VELNOR_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    return dir;
}

// The state letter of a process in /proc ("T" once stopped), or "" when it cannot be read.
QString processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(stat.readAll());
    // The stat line reads "pid (comm) S ...", so the state letter sits two characters after the
    // last ')'. Example: "1234 (my app) T ..." has ')' at 12 and "T" at 14. A text cut short gives
    // "".
    const qsizetype close = text.lastIndexOf(QLatin1Char(')')); // the command name may hold blanks
    return close < 0 ? QString() : text.mid(close + 2, 1);
}

// Brightness tests on one pixel: ink counts max below 120 as dark, and plainMainLayout takes min
// of 200 or more as light.
int maxChannel(QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}); }
int minChannel(QRgb p) { return std::min({qRed(p), qGreen(p), qBlue(p)}); }

// The top-left corner of the window: the top bar's margin, left of its first text.
const QRect kCorner(0, 0, 8, 30);

// A null image or an area not wholly on the screen gives false, so a failed grab never matches.
// The bounds are inclusive: kCorner is x 0..7 and y 0..29, which makes 240 pixels that must all
// pass.
template <typename Pred> bool allPixels(const QImage &screen, const QRect &area, Pred pred)
{
    if (screen.isNull() || !screen.rect().contains(area))
        return false;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!pred(screen.pixel(x, y)))
                return false;
    return true;
}

// The keysym names of a text of letters and digits: each is its own character.
QStringList keysOf(const QString &text)
{
    QStringList keys;
    for (const QChar c : text) {
        const char l = c.toLatin1();
        // toLatin1 turns characters outside Latin-1 into 0, which fails this test too. The whole
        // text is checked before anything is sent, so nothing is ever half typed. Example: "ab1"
        // gives ["a", "b", "1"].
        if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z')))
            throw StepFailed("only letters and digits can be typed: " + text.toStdString());
        keys << QString(c);
    }
    return keys;
}

// Started programs end with the test program, even when it is killed.
void endWithParent(QProcess &process)
{
    // The modifier runs in the child between fork and exec. PR_SET_PDEATHSIG has the kernel send
    // SIGKILL to the child when its parent goes.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace

TillSession::TillSession(QString name) : _name(std::move(name))
{
    // _dir is created as a member before this body runs; a failed creation is reported here rather
    // than at first use.
    if (!_dir.isValid())
        throw StepFailed("cannot create a temporary folder");
    // data becomes XDG_DATA_HOME and home becomes HOME. app.log is written at the top of the
    // folder.
    QDir(_dir.path()).mkpath(QStringLiteral("data"));
    QDir(_dir.path()).mkpath(QStringLiteral("home"));
}

TillSession::~TillSession()
{
    // The app ends before its X server, so its display never disappears under it.
    stopProcess(_app); // SIGKILL ends a stopped app too
    stopProcess(_xserver);
}

void TillSession::stopProcess(QProcess &process)
{
    // Calling this on a process that never started, or has already ended, does nothing.
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(10000);
}

QProcessEnvironment TillSession::appEnvironment() const
{
    // The D-Bus session, its keyring, TZ and XDG_RUNTIME_DIR come from the test's environment;
    // the application-support folder and the display are the till's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DISPLAY is removed while _display is still empty. The seed run in start comes before
    // startXServer, so it sees no display at all.
    env.insert(QStringLiteral("XDG_DATA_HOME"), _dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("HOME"), _dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (_display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), _display);
    return env;
}

// Start and finish each get up to timeoutMs, so a run can take about twice that. The channels stay
// separate: stdout is returned, and stderr only goes into the failure message.
QByteArray TillSession::runTool(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess tool;
    endWithParent(tool);
    tool.setProcessEnvironment(appEnvironment());
    tool.start(program, args);
    const QString command = program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
    if (!tool.waitForStarted(timeoutMs))
        throw StepFailed(QStringLiteral("cannot run %1 (scripts/setup installs it): %2")
                             .arg(program, tool.errorString())
                             .toStdString());
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(5000);
        throw StepFailed(
            QStringLiteral("%1 did not finish within %2 s").arg(command).arg(timeoutMs / 1000).toStdString());
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        throw StepFailed(QStringLiteral("%1 failed (%2): %3")
                             .arg(command)
                             .arg(tool.exitCode())
                             .arg(QString::fromUtf8(tool.readAllStandardError()).trimmed())
                             .toStdString());
    return tool.readAllStandardOutput();
}

void TillSession::startXServer()
{
    // -displayfd: the server picks a free display itself and writes its number once it accepts
    // connections, so parallel tests never share one and nobody guesses a number.
    endWithParent(_xserver);
    // With -displayfd 1, Xvfb writes the display number to its own stdout, which this QProcess
    // reads.
    _xserver.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!_xserver.waitForStarted(30000))
        throw StepFailed("cannot start Xvfb (scripts/setup installs it): " + _xserver.errorString().toStdString());
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains('\n')) {
        if (_xserver.state() == QProcess::NotRunning || clock.elapsed() > kStartTimeoutMs)
            throw StepFailed("Xvfb gave no display number: " +
                             QString::fromUtf8(_xserver.readAllStandardError()).toStdString());
        // The one-second wait bounds each pass, so the exit and timeout checks run at least once a
        // second.
        _xserver.waitForReadyRead(1000);
        out += _xserver.readAllStandardOutput();
    }
    // Example: the output "99\n" gives ":99", which appEnvironment then hands to the app and to
    // every tool.
    _display = QLatin1Char(':') + QString::fromLatin1(out).trimmed();
}

void TillSession::startApp()
{
    endWithParent(_app);
    _app.setProcessEnvironment(appEnvironment());
    // Both channels go to app.log, where appLog rereads them from disk. Nothing is buffered in
    // _app.
    _app.setProcessChannelMode(QProcess::MergedChannels);
    _app.setStandardOutputFile(_dir.filePath(QStringLiteral("app.log")));
    _app.start(QStringLiteral(VELNOR_APP_BINARY), {});
    if (!_app.waitForStarted(30000))
        throw StepFailed("cannot start velnorpos: " + _app.errorString().toStdString());
}

QString TillSession::appDataDir() const { return _dir.filePath(QStringLiteral("data/Velnor/VelnorPOS")); }

std::unique_ptr<QProcess> TillSession::startAnotherApp(const QString &platform)
{
    // No output file is set here, so the merged output stays in the QProcess for the caller to
    // read.
    auto other = std::make_unique<QProcess>(); // QProcess kills a process still running when it goes
    endWithParent(*other);
    QProcessEnvironment env = appEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    other->setProcessEnvironment(env);
    other->setProcessChannelMode(QProcess::MergedChannels);
    other->start(QStringLiteral(VELNOR_APP_BINARY), {});
    if (!other->waitForStarted(30000))
        throw StepFailed("cannot start another velnorpos: " + other->errorString().toStdString());
    return other;
}

QString TillSession::waitForWindow(const QString &title)
{
    // --sync makes xdotool itself wait until a matching window is visible, so the 90 s bound is
    // runTool's. The title is escaped and anchored, so only a whole-title match counts.
    const QString ids = QString::fromLatin1(
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), QLatin1Char('^') + QRegularExpression::escape(title) + u'$'},
                kStartTimeoutMs));
    // Only the first id is kept when several windows match.
    const QString id = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    if (id.isEmpty())
        throw StepFailed("no window titled \"" + title.toStdString() + "\" appeared");
    return id;
}

void TillSession::focusWindow(const QString &id)
{
    // --sync returns only once the focus has moved, so keys sent afterwards reach this window.
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
}

void TillSession::start(const QStringList &seed)
{
    // This is checked first, so nothing has been started when it throws.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        throw StepFailed("no D-Bus session: the app keeps its secrets in the Secret Service; run the tests "
                         "through scripts/test, which starts a session with an unlocked keyring");
    // Seeding comes before the app starts, so the app opens the seeded store. The X server has to
    // run before startApp because appEnvironment reads _display.
    runTool(QStringLiteral(E2E_STORE_BINARY), QStringList{QStringLiteral("seed")} + seed);
    startXServer();
    startApp();
    // No window manager: the window is mapped where the app puts it, and takes the keyboard
    // focus only when given it (windowactivate would need a window manager).
    const QString ids = QString::fromLatin1(
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), QStringLiteral("^Velnorpos POS$")},
                kStartTimeoutMs));
    _windowId = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    if (_windowId.isEmpty())
        throw StepFailed("the app's window did not appear");
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), _windowId});
    // The log line comes before the layout has faded in, so the screen is still awaited until the
    // corner reads light.
    waitForLog(QString::fromLatin1(kMainLayoutShown), kStartTimeoutMs);
    shot(QStringLiteral("started"),
         waitForScreen(QStringLiteral("the main layout, faded in, with no dialog"), TillScreen::plainMainLayout));
}

void TillSession::waitForLog(const QString &line, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Presence is tested before the exit check, so a line logged just before the app ended still
    // counts.
    while (!appLog().contains(line)) {
        if (_app.state() == QProcess::NotRunning)
            throw StepFailed(QStringLiteral("the app ended before logging \"%1\"; its log:\n%2")
                                 .arg(line, appLogTail())
                                 .toStdString());
        if (clock.elapsed() > timeoutMs)
            throw StepFailed(QStringLiteral("the app did not log \"%1\" within %2 s; its log:\n%3")
                                 .arg(line)
                                 .arg(timeoutMs / 1000)
                                 .arg(appLogTail())
                                 .toStdString());
        // This acts as the poll's sleep but returns at once when the app ends, and the next pass
        // then reports that.
        _app.waitForFinished(kLogPollMs);
    }
}

QString TillSession::appLog() const
{
    QFile file(_dir.filePath(QStringLiteral("app.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString TillSession::appLogTail(int lines) const
{
    const QStringList all = appLog().split(QLatin1Char('\n'));
    // A log ending in '\n' leaves an empty last piece, which counts among the `lines` kept. max
    // keeps the start at 0 for short logs.
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

// Example: "ctrl+a Return" is two keysyms, sent 12 ms apart by one xdotool run.
void TillSession::key(const QString &keys) { pressKeys(keys.split(QLatin1Char(' '), Qt::SkipEmptyParts), 12); }

void TillSession::pressKeys(const QStringList &keys, int delayMs)
{
    // xdotool's key command spaces keystrokes by the delay given (its type command, by half of it).
    runTool(QStringLiteral("xdotool"),
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)} + keys);
}

void TillSession::type(const QString &text, int delayMs) { pressKeys(keysOf(text), delayMs); }

// Return joins the same list, so the code and its Return go out in one xdotool run.
void TillSession::scan(const QString &code) { pressKeys(keysOf(code) << QStringLiteral("Return"), 8); }

void TillSession::pauseApp()
{
    ::kill(pid_t(_app.processId()), SIGSTOP);
    // Stopped before anything is typed: the kernel shows it as "T".
    QElapsedTimer clock;
    clock.start();
    // An unreadable stat file gives "", so the loop keeps polling until the 10 s bound.
    while (processState(_app.processId()) != u"T") {
        if (clock.elapsed() > 10000)
            throw StepFailed("the app did not stop on SIGSTOP");
        QThread::msleep(1);
    }
}

// Returns at once and does not wait for the app to run again.
void TillSession::resumeApp() { ::kill(pid_t(_app.processId()), SIGCONT); }

QImage TillSession::grab()
{
    const QByteArray png =
        runTool(QStringLiteral("import"), {QStringLiteral("-display"), _display, QStringLiteral("-silent"),
                                           QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    QImage screen = QImage::fromData(png, "PNG");
    if (screen.isNull())
        throw StepFailed("import gave no picture of the screen");
    // RGB32 gives every grab the same pixel layout for the colour tests.
    return screen.convertToFormat(QImage::Format_RGB32);
}

QImage TillSession::waitForScreen(const QString &what, const std::function<bool(const QImage &)> &condition,
                                  const QRect &steady, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QImage previous;
    // There is no sleep here: each grab starts an import process, and that sets the pace.
    for (;;) {
        const QImage screen = grab();
        // previous starts out null, and differs treats null as changed. So with a steady area, at
        // least two grabs are needed before a screen is accepted.
        if (condition(screen) && (steady.isNull() || !TillScreen::differs(screen, previous, steady)))
            return screen;
        previous = screen;
        if (_app.state() == QProcess::NotRunning)
            throw StepFailed(QStringLiteral("the app ended while waiting for %1; its log:\n%2")
                                 .arg(what, appLogTail())
                                 .toStdString());
        // The check comes after a grab, so the wait can overrun timeoutMs by one grab.
        if (clock.elapsed() > timeoutMs) {
            shot(QStringLiteral("NOT-SEEN"), screen);
            throw StepFailed(QStringLiteral("not seen within %1 s: %2 (the last screen is saved when "
                                            "VELNOR_SCREENSHOT_DIR is set); the app's log ends:\n%3")
                                 .arg(timeoutMs / 1000)
                                 .arg(what, appLogTail(12))
                                 .toStdString());
        }
    }
}

void TillSession::shot(const QString &step)
{
    // Grabs only when screenshots are on, which saves one import per step otherwise.
    if (!screenshotDir().isEmpty())
        shot(step, grab());
}

void TillSession::shot(const QString &step, const QImage &screen)
{
    const QString dir = screenshotDir();
    if (dir.isEmpty())
        return;
    const QString file =
        QStringLiteral("%1/e2e_%2_%3_%4.png").arg(dir, _name).arg(++_shots, 2, 10, QLatin1Char('0')).arg(step);
    screen.save(file, "PNG");
}

QString TillSession::quitAndReadStore()
{
    // The store commits each sale before its dialog shows, so ending the process loses nothing.
    ::kill(pid_t(_app.processId()), SIGCONT);
    _app.terminate();
    // If the app has not ended within 30 s, stopProcess kills it. The store is read only after
    // that.
    if (!_app.waitForFinished(30000))
        stopProcess(_app);
    return readStore();
}

QString TillSession::readStore()
{
    return QString::fromUtf8(runTool(QStringLiteral(E2E_STORE_BINARY), {QStringLiteral("dump")}));
}

namespace TillScreen {

bool dialogOpen(const QImage &screen)
{
    // The scrim is black at 138/255: a light top bar beneath it reads 100-125 in every channel;
    // the splash is darker still.
    return allPixels(screen, kCorner, [](QRgb p) { return minChannel(p) >= 90 && maxChannel(p) <= 125; });
}

bool plainMainLayout(const QImage &screen)
{
    // All 240 corner pixels must read 200 or more in every channel, which neither the scrim's
    // 100-125 nor the splash reaches.
    return allPixels(screen, kCorner, [](QRgb p) { return minChannel(p) >= 200; });
}

bool differs(const QImage &a, const QImage &b, const QRect &area)
{
    // A null image counts as changed; waitForScreen relies on this for its first grab.
    if (a.isNull() || b.isNull())
        return true;
    return a.copy(area) != b.copy(area);
}

bool salesSearchFocused(const QImage &screen)
{
    // The header's search field, whose frame turns the primary blue while it has the focus.
    const QRect field(822, 52, 219, 43);
    if (screen.isNull() || !screen.rect().contains(field))
        return false;
    int blue = 0;
    for (int y = field.top(); y <= field.bottom(); ++y)
        for (int x = field.left(); x <= field.right(); ++x)
            if (const QRgb p = screen.pixel(x, y); qBlue(p) > 200 && qBlue(p) - qRed(p) > 150)
                ++blue;
    // The field has 219x43 = 9417 pixels. A one-pixel frame has about 2x(219+43) = 524, so 300
    // means most of the frame is blue.
    return blue >= 300;
}

bool catalogueChanged(const QImage &screen, const QImage &before)
{
    // The result list of the catalogue panel, below its tool row and above where messages show.
    return differs(screen, before, QRect(270, 205, 300, 470));
}

bool cartLinesFocused(const QImage &screen)
{
    // The ring's left edge: a column of the primary blue (37, 99, 235) down most of the lines'
    // area, wherever the panels' widths put it. A selected line's bar is far shorter.
    const QRect band(480, 300, 200, 250);
    if (screen.isNull() || !screen.rect().contains(band))
        return false;
    for (int x = band.left(); x <= band.right(); ++x) {
        int blue = 0;
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const QRgb p = screen.pixel(x, y);
            if (std::abs(qRed(p) - 37) < 24 && std::abs(qGreen(p) - 99) < 24 && std::abs(qBlue(p) - 235) < 24)
                ++blue;
        }
        // 250 x 4/5 = 200 of the column's 250 pixels must lie within 24 per channel of the primary
        // blue. The first such column, scanning from x 480, answers true.
        if (blue >= band.height() * 4 / 5)
            return true;
    }
    return false;
}

std::optional<QRect> focusedField(const QImage &screen)
{
    if (screen.isNull() || !screen.rect().contains(kPageArea))
        return std::nullopt;
    const auto blue = [&](int x, int y) {
        const QRgb p = screen.pixel(x, y);
        return qBlue(p) > 200 && qBlue(p) - qRed(p) > 150;
    };
    // The frame's top and bottom edges: long blue runs, one above the other over the same span,
    // with a light inside between them (a filled button is blue throughout).
    struct Run {
        int y, x0, x1;
    };
    std::vector<Run> runs;
    for (int y = kPageArea.top(); y <= kPageArea.bottom(); ++y) {
        for (int x = kPageArea.left(); x <= kPageArea.right(); ++x) {
            if (!blue(x, y))
                continue;
            const int x0 = x;
            // x stops on the first pixel that is not blue. The for loop's ++x then skips that
            // pixel, which cannot start a run anyway.
            while (x <= kPageArea.right() && blue(x, y))
                ++x;
            // Only runs of 100 pixels or more are kept, as candidate frame edges.
            if (x - x0 >= 100)
                runs.push_back({y, x0, x - 1});
        }
    }
    for (const Run &top : runs) {
        for (const Run &bottom : runs) {
            const int height = bottom.y - top.y;
            // Every ordered pair is tried, including a run with itself. A height of zero or a
            // negative height is skipped, and so is a pair whose ends differ by more than 3 px.
            if (height < 28 || height > 70 || std::abs(bottom.x0 - top.x0) > 3 || std::abs(bottom.x1 - top.x1) > 3)
                continue;
            const int middle = top.y + height / 2;
            int inside = 0;
            for (int x = top.x0 + 4; x <= top.x1 - 4; ++x)
                inside += blue(x, middle) ? 1 : 0;
            // Example: top run x 300..499 at y 100, bottom at y 140. The middle row is 120, where
            // at most 19 of the 192 sampled pixels may be blue. The result is x 300..499, y
            // 103..137.
            if (inside * 10 < top.x1 - top.x0)
                return QRect(QPoint(top.x0, top.y + 3), QPoint(top.x1, bottom.y - 3));
        }
    }
    return std::nullopt;
}

// The area is clipped to the screen first, so any part off screen adds nothing, and an area wholly
// off screen gives 0.
int ink(const QImage &screen, const QRect &area)
{
    int dark = 0;
    const QRect within = area & screen.rect();
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            dark += maxChannel(screen.pixel(x, y)) < 120 ? 1 : 0;
    return dark;
}

} // namespace TillScreen
