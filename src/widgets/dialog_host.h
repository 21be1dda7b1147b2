#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

// In-window dialogs: each dialog is a card on a dimmed scrim over the host window (the main
// window). Whether a tap outside or Escape closes it is the caller's choice per dialog.
// Await the task; never nest an event loop.
class DialogHost final {
public:
    DialogHost() = delete;

    struct Options {
        bool dismissOnTapOutside = true;
        bool escapeCloses = true;
    };
    // The result of a dialog closed by a tap outside or Escape.
    static constexpr int kDismissed = -1;

    // The window dialogs open over. Without one, the active window is used.
    static void setHostWindow(QWidget *window);
    static QWidget *hostWindow();

    // Shows `card` (the host takes ownership) centred over a scrim, on top of any open dialog,
    // and completes with the result given to close() (kDismissed for a tap outside or Escape).
    // The card is deleted after it closes.
    static QCoro::Task<int> show(QWidget *card, Options options);
    static QCoro::Task<int> show(QWidget *card) { return show(card, Options{}); }

    // Closes the dialog that holds `cardOrChild` with `result`. Does nothing when none does.
    static void close(QWidget *cardOrChild, int result = 0);

    // Whether any dialog is open (a dialog lies above the pages).
    static bool isOpen();
    static int openCount();
    // The card of the topmost open dialog, or nullptr.
    static QWidget *topCard();
};

// The scrim and the card it holds (one per open dialog). Exposed for tests.
class DialogOverlay final : public QWidget {
    Q_OBJECT
public:
    DialogOverlay(QWidget *host, QWidget *card, DialogHost::Options options);
    QWidget *card() const { return _card; }
    void finish(int result);

Q_SIGNALS:
    void finished(int result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutCard();
    QPointer<QWidget> _card;
    DialogHost::Options _options;
    bool _finished = false;
};
