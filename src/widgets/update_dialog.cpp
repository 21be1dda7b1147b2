/*
 * Builds the dark update card and runs the update it offers. The constructor lays out a header, an
 * offer panel (release notes in a scroll box plus two buttons), a downloading panel (progress bar
 * and percent), and an error line with a retry button. All of these widgets follow `_state`:
 * `redraw` sets their visibility and text from it and is called after every change. `_startUpdate`
 * switches the state to downloading, awaits the download and then the install from
 * `UpdateService`, and feeds progress into the state along the way. On failure it switches back to
 * the offer with an error message. `open` shows the card through `DialogHost`, and a tap outside
 * or Escape cannot dismiss it.
 */
#include "widgets/update_dialog.h"

#include "core/errors.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Upper bound in px on the notes box height, applied by `fitNotes`.
constexpr int kNotesMaxHeight = 150;

// Plain text, so release notes or an error message containing markup show literally. Word wrap
// gives the label a height for a given width, which `fitNotes` and `sizeHint` rely on.
QLabel *plainLabel(const QString &text, const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Default and auto-default are both cleared so that no button becomes the one Enter presses by
// default. `open` chooses the confirming button through the `DialogHost` options instead.
QPushButton *button(const QString &text, const char *objectName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(objectName));
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
} // namespace

UpdateDialog::UpdateDialog(UpdateInfo info, QWidget *parent)
    : DialogCard(QStringLiteral("updateDialog"),
                 {.tone = Tone::night,
                  .margins = {24, 24, 24, 24},
                  .spacing = 16,
                  .styleSheet = AppTheme::Sheets::updateDialog()},
                 parent),
      updateInfo(std::move(info))
{
    QVBoxLayout *layout = column();
    auto *icon = new QLabel(QString(QChar(AppTheme::Icons::update)), this);
    icon->setObjectName(QStringLiteral("updateIcon"));
    addHeader({.icon = icon,
               .iconAlignment = Qt::AlignTop,
               .title = plainLabel(QStringLiteral("Actualización Disponible"), "updateTitle", this),
               .subtitle = plainLabel(QStringLiteral("Versión ") + updateInfo.newestVersion, "updateVersion", this),
               .spacing = 12});

    // Offer panel: the caption, the notes and the two buttons. It is hidden while a download runs.
    _offer = new QWidget(this);
    auto *offer = new QVBoxLayout(_offer);
    offer->setContentsMargins(0, 0, 0, 0);
    offer->setSpacing(8);
    offer->addWidget(plainLabel(QStringLiteral("Novedades en esta versión:"), "notesCaption", _offer));
    // A resizable widget makes the notes label follow the viewport's width. Turning the horizontal
    // bar off makes long lines wrap instead of scrolling sideways.
    _notesBox = new QScrollArea(_offer);
    _notesBox->setObjectName(QStringLiteral("updateNotesBox"));
    _notesBox->setWidgetResizable(true);
    _notesBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _notes = plainLabel(updateInfo.releaseNotes, "updateNotes", _notesBox);
    _notes->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    _notesBox->setWidget(_notes);
    offer->addWidget(_notesBox);
    _laterButton = button(QStringLiteral("MÁS TARDE"), "laterButton", _offer);
    _updateButton = button(QStringLiteral("ACTUALIZAR AHORA"), "updateNowButton", _offer);
    addButtonRow({_laterButton, _updateButton}, Buttons::atEnd, offer);
    layout->addWidget(_offer);

    // Downloading panel, shown instead of the offer while `_state._isDownloading` is set.
    _downloading = new QWidget(this);
    auto *downloading = new QVBoxLayout(_downloading);
    downloading->setContentsMargins(0, 0, 0, 0);
    downloading->setSpacing(8);
    downloading->addWidget(
        plainLabel(QStringLiteral("Descargando actualización..."), "downloadingLabel", _downloading));
    _progressBar = new QProgressBar(_downloading);
    _progressBar->setObjectName(QStringLiteral("downloadProgress"));
    // The bar counts in thousandths, so each step is a tenth of a percent. `redraw` maps the
    // fraction 0.0–1.0 onto this range.
    _progressBar->setRange(0, 1000);
    _progressBar->setTextVisible(false);
    downloading->addWidget(_progressBar);
    _percent = plainLabel(QString(), "downloadPercent", _downloading);
    _percent->setAlignment(Qt::AlignRight);
    downloading->addWidget(_percent);
    downloading->addWidget(plainLabel(QStringLiteral("No cierres la aplicación mientras se completa la descarga."),
                                      "downloadNote", _downloading));
    layout->addWidget(_downloading);

    // The error line and retry button sit outside both panels, so they stay visible once the offer
    // returns after a failure.
    _error = plainLabel(QString(), "updateError", this);
    layout->addWidget(_error);
    _retryButton = button(QStringLiteral("REINTENTAR"), "retryButton", this);
    layout->addWidget(_retryButton, 0, Qt::AlignRight);

    closesWith(_laterButton, 0);
    // Update and retry both start the same coroutine. Its guard on `_isDownloading` turns a second
    // click during a download into a no-op.
    connect(_updateButton, &QPushButton::clicked, this, [this] { _startUpdate(); });
    connect(_retryButton, &QPushButton::clicked, this, [this] { _startUpdate(); });

    // Applies the initial state: offer shown, downloading hidden, no error line and no retry
    // button.
    redraw();
}

// The card is created without a parent, so `sizeHint` takes its width from
// `DialogHost::hostWindow()`.
QCoro::Task<int> UpdateDialog::open(UpdateInfo info)
{
    DialogHost::Options options;
    options.dismissOnTapOutside = false;
    options.escapeCloses = false;
    auto *dialog = new UpdateDialog(std::move(info));
    options.confirm = dialog->_updateButton;
    auto showing = DialogHost::show(dialog, options);
    co_return co_await std::move(showing);
}

// Integer arithmetic: a window 400 px wide gives 360, 333 gives 2997/10 = 299, and anything wider
// than 500 gives 450.
int UpdateDialog::cardWidth(int windowWidth) { return windowWidth <= 500 ? windowWidth * 9 / 10 : 450; }

// Height comes from height-for-width when available, because the wrapped labels grow taller as the
// card narrows. With no window at all the width falls back to 1000, which gives 450.
QSize UpdateDialog::sizeHint() const
{
    const QWidget *window = parentWidget() ? parentWidget() : DialogHost::hostWindow();
    const int width = cardWidth(window ? window->width() : 1000);
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
    return {width, height};
}

// A new width changes how the notes wrap, so the box height is fitted again after the base resize.
void UpdateDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitNotes();
}

void UpdateDialog::fitNotes()
{
    // The box takes the notes' own height up to 150 px and scrolls beyond that.
    const int width = std::max(1, _notesBox->viewport()->width());
    // `heightForWidth` can return -1, which the clamp below treats as 0. A viewport of at least 1
    // px keeps the query meaningful before the first layout pass. Example: notes wanting 80 px
    // with a 1 px frame get 82, and notes wanting 300 get 150.
    const int wanted = _notes->heightForWidth(width);
    _notesBox->setFixedHeight(std::min(kNotesMaxHeight, std::max(wanted, 0) + 2 * _notesBox->frameWidth()));
}

void UpdateDialog::redraw()
{
    // The two panels are mutually exclusive.
    _offer->setVisible(!_state._isDownloading);
    _downloading->setVisible(_state._isDownloading);
    // Rounded to the nearest thousandth: 0.4567 → 456.7 + 0.5 → 457.
    _progressBar->setValue(static_cast<int>(_state._progress * 1000.0 + 0.5));
    // Zero decimals rounds the percent, so 0.4567 shows as "46%".
    _percent->setText(QString::number(_state._progress * 100.0, 'f', 0) + QLatin1Char('%'));
    _error->setVisible(_state._errorMessage.has_value());
    _error->setText(_state._errorMessage.value_or(QString()));
    // Retry only appears once a failure has ended the download.
    _retryButton->setVisible(_state._errorMessage.has_value() && !_state._isDownloading);
    fitNotes();
    // Changed visibility alters the layout's size, so the host is asked to re-query `sizeHint`.
    updateGeometry();
}

QCoro::Task<void> UpdateDialog::_startUpdate()
{
    // Ignores a second start while a download or install is running.
    if (_state._isDownloading)
        co_return;
    _state._isDownloading = true;
    _state._errorMessage.reset();
    _state._progress = 0.0;
    redraw();

    // The card can be destroyed while this coroutine is suspended. `self` becomes null in that
    // case, and both the progress callback and the failure path check it.
    QPointer<UpdateDialog> self(this);
    QString failure;
    try {
        // Arguments are bound outside the co_await expressions: GCC 12 may destroy temporaries of
        // a co_await full-expression twice.
        auto downloading = UpdateService::instance().downloadUpdate(updateInfo.installerUrl, [self](double f) {
            // The service may still report progress after the card has gone.
            if (!self)
                return;
            self->_state._progress = f;
            self->redraw();
        });
        const QString path = co_await std::move(downloading);
        auto installing = UpdateService::instance().installUpdate(path);
        co_await std::move(installing);
        co_return; // the application is ending
    } catch (...) {
        // Any exception from the download or the install ends up here, converted to text by
        // `errorText`.
        failure = errorText(std::current_exception());
    }
    // If the card was destroyed meanwhile, there is nothing left to update.
    if (!self)
        co_return;
    _state._isDownloading = false;
    _state._errorMessage = QStringLiteral("Ocurrió un error al actualizar: ") + failure;
    // Shows the offer again together with the error line and the retry button.
    redraw();
}
