/*
 * Builds the manual barcode entry card: a header with a close button, a decorative viewfinder, a
 * code field with a PROCESAR button, and a tip. ScanPanel only paints. A looping QVariantAnimation
 * owned by the dialog pushes a value that runs 0 → 1 → 0 into it, and that value becomes the red
 * line's height inside the frame. Enter in the field and a click on the button both go to
 * _submitCode. It trims the text and passes it to the callback. Afterwards it clears and refocuses
 * the field, unless the callback destroyed the dialog. showEvent puts the focus back in the field
 * each time the card appears.
 */
#include "widgets/camera_scan_dialog.h"

#include "core/log.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <exception>

namespace {

// Built once at namespace scope and reused by every paint of the viewfinder.
const QColor kBlue = QColor::fromRgba(AppTheme::Colors::blueBright);
const QColor kRed = QColor::fromRgba(AppTheme::Colors::error);

// A label that shows a single glyph of the theme's icon font, in the given size and colour, over a
// transparent background.
QLabel *iconLabel(char16_t icon, int pixelSize, QRgb color, QWidget *parent)
{
    auto *label = new QLabel(QString(QChar(icon)), parent);
    label->setFont(AppTheme::iconFont(pixelSize));
    label->setStyleSheet(AppTheme::Sheets::text({.color = color, .transparent = true}));
    return label;
}

// The decorative viewfinder: a frame marked by four blue corners around a faint reader symbol,
// and a red line that sweeps down and up over it. It reacts to nothing.
class ScanPanel final : public QWidget {
public:
    // With no focus and no mouse handling, the panel never takes the keyboard from the code field,
    // and clicks pass through it.
    explicit ScanPanel(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(200);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // 0 puts the line at the frame's top and 1 at its bottom. update() only schedules a repaint,
    // so several values arriving within one frame cost one paint.
    void setLinePosition(double position)
    {
        _position = position;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppTheme::Colors::heading));
        p.drawRoundedRect(rect(), 12, 12);

        // A 280×120 frame centred in the panel; in a 432 px wide, 200 px tall panel its top-left
        // corner is at (76, 40).
        const QRectF frame(QPointF((width() - 280) / 2.0, (height() - 120) / 2.0), QSizeF(280, 120));
        p.setFont(AppTheme::iconFont(64));
        p.setPen(QColor::fromRgba(AppTheme::Colors::whiteFaint));
        // The reader symbol is drawn before the corners and the line, so both paint over it.
        p.drawText(frame, Qt::AlignCenter, QString(QChar(AppTheme::Icons::qrCodeScanner)));
        _buildCorner(p, frame.topLeft(), 1, 1);
        _buildCorner(p, frame.topRight(), -1, 1);
        _buildCorner(p, frame.bottomLeft(), 1, -1);
        _buildCorner(p, frame.bottomRight(), -1, -1);

        // For example, with the frame top at 40, position 0.5 gives y = 40 + 0.5 × 120 = 100.
        const double y = frame.top() + _position * frame.height();
        p.setPen(QPen(kRed, 2));
        // The line stops 8 px short of each side of the frame.
        p.drawLine(QPointF(frame.left() + 8, y), QPointF(frame.right() - 8, y));
    }

private:
    // One small blue square at a corner of the frame, drawn inwards.
    static void _buildCorner(QPainter &p, QPointF at, int dx, int dy)
    {
        constexpr double size = 14;
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        // A positive dx or dy keeps the corner point as the square's near edge; a negative one
        // moves the square back by its size so that it ends at the corner. The top-right corner
        // (356, 40) with dx = -1 gives a square starting at x = 342.
        p.drawRect(QRectF(dx > 0 ? at.x() : at.x() - size, dy > 0 ? at.y() : at.y() - size, size, size));
    }

    // The line stays at the top until the animation delivers its first value.
    double _position = 0;
};
} // namespace

CameraScanDialog::CameraScanDialog(Callback onCode, QWidget *parent)
    : DialogCard(QStringLiteral("CameraScanDialog"),
                 {.tone = Tone::dark,
                  .margins = {24, 20, 24, 20},
                  .spacing = 14,
                  .width = 480,
                  .styleSheet = AppTheme::Sheets::cameraScanDialog()},
                 parent),
      _onCode(std::move(onCode))
{
    // The code field is the card's first control that takes focus, so the dialog host puts the
    // focus in it when the card opens.
    _codeField = new QLineEdit(this);
    _codeField->setPlaceholderText(QStringLiteral("Escribe o escanea el código de barras..."));
    _codeField->addAction(QIcon(UiKit::icon(AppTheme::Icons::qrCode, AppTheme::Colors::hint, 20, this)),
                          QLineEdit::LeadingPosition);

    QVBoxLayout *layout = column();
    auto *title = new QLabel(QStringLiteral("Cámara y Entrada Manual"), this);
    title->setStyleSheet(AppTheme::Sheets::text({.pixelSize = 18, .bold = true}));
    _closeButton = new QPushButton(QString(QChar(AppTheme::Icons::close)), this);
    _closeButton->setObjectName(QStringLiteral("close"));
    _closeButton->setFont(AppTheme::iconFont(20));
    // Neither button is a default, so the field's returnPressed is the only path from Enter to
    // _submitCode.
    _closeButton->setAutoDefault(false);
    _closeButton->setDefault(false);
    addHeader({.icon = iconLabel(AppTheme::Icons::camera, 22, AppTheme::Colors::blueSky, this),
               .title = title,
               .close = _closeButton});

    // The viewfinder sits between the header and the manual entry row.
    layout->addWidget(_buildScanPanel());

    layout->addWidget(new QLabel(QStringLiteral("Ingresa el código manualmente:"), this));

    auto *entryRow = new QHBoxLayout;
    entryRow->addWidget(_codeField, 1);
    _submitButton = new QPushButton(QStringLiteral("PROCESAR"), this);
    _submitButton->setObjectName(QStringLiteral("submit"));
    _submitButton->setAutoDefault(false);
    _submitButton->setDefault(false);
    entryRow->addWidget(_submitButton);
    layout->addLayout(entryRow);

    auto *tip = new QLabel(QStringLiteral("Tip: Con un lector USB físico, puedes escanear directamente en la pantalla "
                                          "de ventas sin necesidad de abrir esta ventana."),
                           this);
    tip->setWordWrap(true);
    tip->setAlignment(Qt::AlignCenter);
    tip->setStyleSheet(AppTheme::Sheets::text({.color = AppTheme::Colors::hint, .pixelSize = 12}));
    layout->addWidget(tip);

    // Tab moves from the field to PROCESAR, then to the close button.
    setTabOrder(_codeField, _submitButton);
    setTabOrder(_submitButton, _closeButton);

    connect(_codeField, &QLineEdit::returnPressed, this, [this] { _submitCode(); });
    connect(_submitButton, &QPushButton::clicked, this, [this] { _submitCode(); });
}

QWidget *CameraScanDialog::_buildScanPanel()
{
    // The panel's own layout stacks the labels over the painted frame. The stretches above and
    // below centre the "ready" group, and the waiting label ends up at the bottom.
    auto *panel = new ScanPanel(this);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 10);
    column->addStretch(1);
    auto *sensor = iconLabel(AppTheme::Icons::sensors, 32, AppTheme::Colors::blueSky, panel);
    sensor->setAlignment(Qt::AlignCenter);
    column->addWidget(sensor);
    auto *ready = new QLabel(QStringLiteral("Lector USB Listo"), panel);
    ready->setAlignment(Qt::AlignCenter);
    ready->setStyleSheet(AppTheme::Sheets::text({.pixelSize = 15, .bold = true}));
    column->addWidget(ready);
    auto *hint = new QLabel(QStringLiteral("Escanea directamente o escribe el código abajo"), panel);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(AppTheme::Sheets::text({.color = AppTheme::Colors::hint, .pixelSize = 11}));
    column->addWidget(hint);
    column->addStretch(1);
    auto *waiting = new QLabel(QStringLiteral("Escáner en espera..."), panel);
    waiting->setAlignment(Qt::AlignCenter);
    waiting->setStyleSheet(AppTheme::Sheets::text({.color = AppTheme::Colors::caption, .pixelSize = 11}));
    column->addWidget(waiting);

    // 2 s down, 2 s up, without end.
    _animationController = new QVariantAnimation(this);
    // The key values are 0 at the start, 1 at the halfway point and 0 at the end. Easing is
    // linear, so 1000 ms in the value is 0.5. A loop count of -1 repeats forever.
    _animationController->setDuration(4000);
    _animationController->setStartValue(0.0);
    _animationController->setKeyValueAt(0.5, 1.0);
    _animationController->setEndValue(0.0);
    _animationController->setLoopCount(-1);
    // The connection uses the panel as its context, so it is dropped if the panel goes away before
    // the animation.
    connect(_animationController, &QVariantAnimation::valueChanged, panel,
            [panel](const QVariant &value) { panel->setLinePosition(value.toDouble()); });
    _animationController->start();
    return panel;
}

void CameraScanDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is restored on every show, not only the first, so a scan after the card reopens still
    // types into the field.
    _codeField->setFocus(Qt::OtherFocusReason);
}

void CameraScanDialog::_submitCode()
{
    // Surrounding whitespace is removed, so "  7501 " is passed on as "7501".
    const QString code = _codeField->text().trimmed();
    // Text that is only whitespace also stops here.
    if (code.isEmpty())
        return; // the field keeps its text
    // The callback may close or delete this card. The QPointer then becomes null, and the field is
    // not touched afterwards.
    QPointer<CameraScanDialog> self(this);
    // A local copy keeps the function object alive while it runs, even if the callback destroys
    // the dialog and its _onCode member.
    const Callback callback = _onCode;
    // An exception from the handler is logged and swallowed; the field is still cleared and
    // refocused afterwards.
    try {
        if (callback)
            callback(code);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("CameraScanDialog: code handler failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        return;
    // Clearing and refocusing leave the card ready for the next code.
    _codeField->clear();
    _codeField->setFocus(Qt::OtherFocusReason);
}
