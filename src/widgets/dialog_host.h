#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <vector>

class QAbstractButton;
class DialogHostEvents;

// In-window dialogs: each dialog is a card on a dimmed scrim over the host window (the main
// window). Whether a tap outside or Escape closes it is the caller's choice per dialog.
// Await the task; never nest an event loop.
//
// The keyboard follows the desktop's rules, which Qt gives a QDialog but not a card inside the
// window:
// - A dialog opens with the focus on its first focus (Options::initialFocus; by default its first
//   text field, else its confirming button, else its first control that takes focus, else the
//   card itself).
// - While a dialog is open the focus stays inside the topmost one: Tab and Shift+Tab wrap within
//   its card, and a focus that lands anywhere else in the window is taken back into it.
// - Enter in a dialog with a single text field presses its confirming button.
// - When a dialog closes, the focus goes back to the widget that held it when the dialog opened;
//   when that one is gone or hidden, to the home of the nearest focus scope around it (a page's
//   search field, or its first text field: setFocusScope), else the focus is released and
//   whoever listens to events().allClosed (the main layout) takes it.
class DialogHost final {
public:
    DialogHost() = delete;

    struct Options {
        bool dismissOnTapOutside = true;
        bool escapeCloses = true;
        // Where the focus goes when the dialog opens: this widget (it may be the card itself);
        // null for the default rule above.
        QWidget *initialFocus = nullptr;
        // The button that confirms the dialog: the default first focus of a dialog without text
        // fields, and what Enter presses in a dialog with one text field.
        QAbstractButton *confirm = nullptr;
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

    // Puts the focus on the first focus of the dialog that holds `cardOrChild`, by the default
    // rule: for a card whose controls appear after it opened (a loading state ended).
    static void focusFirst(QWidget *cardOrChild);

    // Marks `scope` (a page) as a focus scope: when the widget that had the focus before a dialog
    // is gone, the focus goes to `home` (when visible and enabled), else to the scope's first text
    // field. The mark ends with the scope.
    static void setFocusScope(QWidget *scope, QWidget *home = nullptr);
    // Where a user types first in `scope`: its home (when visible and enabled), else its first
    // visible text field; null when it has none.
    static QWidget *focusHome(QWidget *scope);

    // Tells when the last open dialog has closed (allClosed), after the focus was given back.
    static DialogHostEvents &events();
};

class DialogHostEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void allClosed();
};

// The scrim and the card it holds (one per open dialog). Exposed for tests.
class DialogOverlay final : public QWidget {
    Q_OBJECT
public:
    DialogOverlay(QWidget *host, QWidget *card, DialogHost::Options options);
    ~DialogOverlay() override;
    QWidget *card() const { return _card; }
    void finish(int result);
    // Open and not closing: the dialog that holds the keyboard when it is the topmost one.
    bool isLive() const { return !_finished && isVisible(); }
    // The focus by the default rule (or the one the caller named).
    QWidget *firstFocus() const;
    // The controls of the card that Tab visits, in focus-chain order.
    std::vector<QWidget *> tabChain() const;
    // Where the focus goes back to inside this dialog (a dialog above it closed, or the focus
    // strayed): the last widget that had it inside the card, else the first focus.
    QWidget *focusToRestore() const;
    void noteFocus(QWidget *widget) { _lastFocus = widget; }

Q_SIGNALS:
    void finished(int result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutCard();
    void restoreFocus();
    bool confirmSingleField();
    QPointer<QWidget> _card;
    DialogHost::Options _options;
    QPointer<QAbstractButton> _confirm;
    QPointer<QWidget> _initialFocus;
    // The widget that had the focus when the dialog opened, and its ancestors up to the window,
    // nearest first: where the focus goes back to.
    QPointer<QWidget> _previousFocus;
    std::vector<QPointer<QWidget>> _previousAncestors;
    QPointer<QWidget> _lastFocus;
    bool _finished = false;
};
