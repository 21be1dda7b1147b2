#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <stdexcept>

// A failed step of an end-to-end test: what was being done and what the screen or the store
// showed instead. Thrown out of the test body, where GoogleTest reports it as the failure.
class StepFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One till as a cashier meets it: the real velnorpos binary on its own X server (Xvfb, no window
// manager, 1366x768), on a store that e2e_store seeded in a folder of its own, driven only by
// real X key events from xdotool. The D-Bus session (with its unlocked keyring) is inherited.
//
// Nothing waits a fixed time: each step waits, up to a bound wide enough for a loaded machine,
// for something the cashier would see (a log line, the window, what the screen shows). The
// destructor ends the app and the X server whatever happened.
class TillSession final {
public:
    // `name` prefixes the screenshots, saved after each step when VELNOR_SCREENSHOT_DIR is set.
    explicit TillSession(QString name);
    ~TillSession();
    TillSession(const TillSession &) = delete;
    TillSession &operator=(const TillSession &) = delete;

    // Seeds the store, starts the X server and the app, gives its window the keyboard focus and
    // waits until the main layout is on screen with no dialog over it.
    void start();

    // Keys as xdotool names them ("F12", "Return", "Escape"), pressed one after another.
    void key(const QString &keys);
    // Types `text` (letters and digits) with `delayMs` from one keystroke to the next, in one
    // burst of X events.
    void type(const QString &text, int delayMs);
    // A keyboard-wedge scanner: the code at 8 ms per key and its closing Return 8 ms later, from
    // one xdotool process so that nothing comes between them.
    void scan(const QString &code);

    // Stops and resumes the app's process (SIGSTOP, SIGCONT): its event loop runs late, and
    // everything typed meanwhile waits in its X connection.
    void pauseApp();
    void resumeApp();

    // The whole screen now.
    QImage grab();
    // Waits until `condition` holds for the screen; returns that screen. With a `steady` area, the
    // screen must also show that area as the grab before it did (nothing half drawn there). On
    // time-out throws StepFailed with `what` (and saves the last screen).
    static constexpr int kStepTimeoutMs = 30000;
    QImage waitForScreen(const QString &what, const std::function<bool(const QImage &)> &condition,
                         const QRect &steady = {}, int timeoutMs = kStepTimeoutMs);
    // Saves the screen as the next step's screenshot, when screenshots are asked for.
    void shot(const QString &step);
    void shot(const QString &step, const QImage &screen);

    // The app's application-support folder (its preferences and its stores).
    QString appDataDir() const;
    // Whether the app's process still runs.
    bool appRunning() const { return _app.state() != QProcess::NotRunning; }
    // Another velnorpos on this till's folders and display, as a second double click on its icon
    // starts it, on the platform plugin `platform` ("xcb" or "offscreen"); its stdout and stderr
    // are merged. The caller waits for it; the process is killed when the handle goes.
    std::unique_ptr<QProcess> startAnotherApp(const QString &platform);
    // Waits until a window whose whole title is `title` is shown; returns its id.
    QString waitForWindow(const QString &title);
    // Gives the keyboard focus to the window `id`, or back to the till's own window.
    void focusWindow(const QString &id);
    void focusTill() { focusWindow(_windowId); }

    // Ends the app and returns what e2e_store reads back from its store.
    QString quitAndReadStore();
    // The store as it is now; the app must not be running.
    QString readStore();
    // Everything the app wrote on stdout and stderr so far.
    QString appLog() const;
    // The last lines of the app's log, for a failure message.
    QString appLogTail(int lines = 30) const;

private:
    QProcessEnvironment appEnvironment() const;
    void pressKeys(const QStringList &keys, int delayMs);
    QByteArray runTool(const QString &program, const QStringList &args, int timeoutMs = 30000);
    void startXServer();
    void startApp();
    void waitForLog(const QString &line, int timeoutMs);
    void stopProcess(QProcess &process);

    QString _name;
    QTemporaryDir _dir;
    QString _display;
    QString _windowId;
    int _shots = 0;
    QProcess _xserver;
    QProcess _app;
};

// What the screen shows, told from its pixels alone.
namespace TillScreen {
// A dialog is open: the dimming scrim lies over the whole window, top-left corner included
// (dialog cards are centred and never reach it).
bool dialogOpen(const QImage &screen);
// The main layout with nothing over it: its top bar is light at the top-left corner (the splash
// is dark, and a dialog's scrim dims it).
bool plainMainLayout(const QImage &screen);
// Whether the rectangle `area` differs between two screens.
bool differs(const QImage &a, const QImage &b, const QRect &area);
// The sales page's header search field has the keyboard focus (its frame is the primary blue).
bool salesSearchFocused(const QImage &screen);
// The sales page's result list shows something else than on `before`.
bool catalogueChanged(const QImage &screen, const QImage &before);
// The cart's lines have the keyboard focus: a primary-blue ring runs down the left of them.
bool cartLinesFocused(const QImage &screen);
} // namespace TillScreen
