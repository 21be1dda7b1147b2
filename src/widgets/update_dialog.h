#pragma once

#include "services/update_service.h"
#include "widgets/dialog_card.h"

#include <QCoroTask>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

// The dark card that offers a newer build, shows the download's progress (and cannot be
// closed meanwhile) and reports a failure with "REINTENTAR".
class UpdateDialog final : public DialogCard {
    Q_OBJECT
public:
    explicit UpdateDialog(UpdateInfo updateInfo, QWidget *parent = nullptr);

    // Shows a dialog for `info` over the main window, modal: neither a tap outside nor Escape
    // closes it. Completes when "MÁS TARDE" closes it.
    static QCoro::Task<int> open(UpdateInfo info);

    // The card's width for a window `windowWidth` px wide: 450, or 90 % of a window of 500 or less.
    static int cardWidth(int windowWidth);

    const UpdateInfo updateInfo;

    struct State {
        bool _isDownloading = false; // a download, and the install after it, is running
        double _progress = 0.0;      // fraction received, 0.0 to 1.0
        std::optional<QString> _errorMessage;
    };
    const State &state() const { return _state; }

    // Downloads and installs `updateInfo`; on success the application ends. A failure returns the
    // card to its offer with the error line set. Never throws.
    QCoro::Task<void> _startUpdate();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void fitNotes();

    State _state;
    QWidget *_offer;
    QScrollArea *_notesBox;
    QLabel *_notes;
    QPushButton *_laterButton;
    QPushButton *_updateButton;
    QWidget *_downloading;
    QProgressBar *_progressBar;
    QLabel *_percent;
    QLabel *_error;
    QPushButton *_retryButton;
};
