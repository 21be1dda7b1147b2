#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

// The one floating message of the application: a rounded bar at the bottom centre of the
// window, above the pages and above any open dialog. A new message replaces the one shown.
// Every kind shows the information icon and the text in white bold type on its colour; the
// text is shown as plain text.
class Snackbar final : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        Info,          // neutral news: dark slate
        Confirmation,  // a page's "saved" message: primary blue
        Success,       // green
        Error,         // a failure: red accent
        Warning,       // amber
        WarningAccent, // orange accent (an unknown code was scanned)
        WarningDark,   // deep amber (fields left empty)
    };
    // What each kind shows: its colour, its icon and how long it stays without a duration given.
    struct Look {
        QRgb color;
        char16_t icon;
        int durationMs;
    };
    static Look look(Kind kind);
    static constexpr int kDefaultDurationMs = 4000;
    static constexpr int kKindDuration = -1; // show(): the kind's own duration

    // Shows `text` in the window that holds `anyWidgetInWindow` for `durationMs` (the kind's
    // duration when kKindDuration). Does nothing when the widget is null.
    static void show(QWidget *anyWidgetInWindow, const QString &text, Kind kind = Kind::Info,
                     int durationMs = kKindDuration);
    // The message shown in that window, or nullptr.
    static Snackbar *current(QWidget *anyWidgetInWindow);
    // Hides the message shown in that window.
    static void dismiss(QWidget *anyWidgetInWindow);

    QString text() const;
    Kind kind() const { return _kind; }
    int durationMs() const { return _durationMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit Snackbar(QWidget *window);
    void present(const QString &text, Kind kind, int durationMs);
    void place();

    QLabel *_icon;
    QLabel *_label;
    QTimer _timer;
    Kind _kind = Kind::Info;
    int _durationMs = kDefaultDurationMs;
};
