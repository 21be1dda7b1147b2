#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

// The one floating message of the application: a rounded bar at the bottom centre of the
// window, above the pages and above any open dialog. A new message replaces the one shown.
// The text is shown as plain text.
class Snackbar final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Info, Success, Error };
    static constexpr int kDefaultDurationMs = 4000;

    // Shows `text` in the window that holds `anyWidgetInWindow` for `durationMs`.
    // Does nothing when the widget is null.
    static void show(QWidget *anyWidgetInWindow, const QString &text, Kind kind = Kind::Info,
                     int durationMs = kDefaultDurationMs);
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

    QLabel *_label;
    QTimer _timer;
    Kind _kind = Kind::Info;
    int _durationMs = kDefaultDurationMs;
};
