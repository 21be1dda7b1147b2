/*
 * Builds and shows the card that connects a phone scanner to the relay address. The card has a
 * status strip, the address drawn as a QR code, four numbered steps, the address in a monospace
 * label cut to two lines, and a closing button. A helper builds the card while holding it in a
 * unique_ptr, so an exception during the build deletes it. The caller then finds the "Entendido"
 * button by its object name to use as the confirm button, and waits for any close.
 */
#include "screens/sales/dialogs/wifi_relay_dialog.h"

#include "theme/app_theme.h"
#include "utils/qr_code.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

namespace {

// `text` on at most two lines of `width` pixels, cut with an ellipsis when it needs more. An
// address has no blanks: the first line ends after its last "/" or "?" that fits, or anywhere.
QString twoLineElided(const QString &text, const QFont &font, int width)
{
    // fittingLength gives the count of leading characters that fit in `width`. When all of them
    // fit, the text is returned unchanged on one line.
    const qsizetype fits = UiKit::fittingLength(text, font, width);
    if (fits >= text.size())
        return text;
    // The cut is at least one character, so the first line is never empty even when nothing fits.
    qsizetype cut = std::max<qsizetype>(fits, 1);
    // Looks back only over the second half of what fits and cuts just after a separator. For
    // example, with 40 characters fitting and a "/" at index 29, the cut is 30. With no separator
    // in that half, the cut stays at 40.
    for (qsizetype i = fits; i > fits / 2; --i)
        if (text[i - 1] == QLatin1Char('/') || text[i - 1] == QLatin1Char('?')) {
            cut = i;
            break;
        }
    // Only the second line is elided, at the same width, starting from the cut.
    return text.left(cut) + QLatin1Char('\n') + UiKit::elideRight(QStringView(text).mid(cut), font, width);
}

// One numbered line of the relay dialog's instructions.
QWidget *wifiStep(const QString &step, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("wifiStep"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *number = label(step, 12, 700, Colors::onPrimary, row);
    number->setObjectName(QStringLiteral("wifiStepNumber"));
    number->setAlignment(Qt::AlignCenter);
    number->setFixedSize(24, 24);
    number->setStyleSheet(AppTheme::Sheets::fill(Colors::primary, 12));
    // Top alignment keeps the number level with the first line when the text wraps.
    line->addWidget(number, 0, Qt::AlignTop);
    auto *caption = label(text, 13, 500, Colors::bodyStrong, row);
    caption->setObjectName(QStringLiteral("wifiStepText"));
    caption->setWordWrap(true);
    line->addWidget(caption, 1);
    return row;
}

DialogCard *buildWifiRelayDialog(const QString &scannerUrl)
{
    constexpr int kWidth = 420;
    constexpr int kQrSide = 220;
    auto *card = new DialogCard(QStringLiteral("wifiRelayDialog"),
                                DialogCard::Frame{.width = kWidth, .styleSheet = AppTheme::Sheets::wifiRelayDialog()});
    // If anything below throws, such as when the QR code cannot be made, the unique_ptr deletes
    // the half-built card together with its children. The release() at the end hands the card to
    // the caller.
    std::unique_ptr<DialogCard> owned(card); // until the dialog host takes it
    QVBoxLayout *column = card->column();

    card->addHeader(
        {.icon = UiKit::iconLabel(Icons::wifi, 28, Colors::primary, card),
         .iconAlignment = Qt::AlignTop,
         .title = label(QStringLiteral("Lector en Vivo Móvil"), 18, 700, Colors::heading, card),
         .subtitle =
             label(QStringLiteral("Conecta tu iPhone para escaneo en tiempo real"), 12, 500, Colors::caption, card),
         .close = UiKit::iconButton(QString(), Icons::close, Colors::hint, QStringLiteral("wifiRelayClose"), card),
         .closeResult = 0,
         .closeAlignment = Qt::AlignTop,
         .spacing = 12});

    auto *status = new QFrame(card);
    status->setObjectName(QStringLiteral("wifiRelayStatus"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(12, 8, 12, 8);
    statusRow->setSpacing(8);
    statusRow->addWidget(UiKit::iconLabel(Icons::checkCircle, 18, Colors::success, status));
    auto *statusText = label(QStringLiteral("Enlace HTTPS seguro activo (cámara en vivo habilitada)"), 12, 600,
                             Colors::successDark, status);
    statusText->setWordWrap(true);
    statusRow->addWidget(statusText, 1);
    column->addWidget(status);

    // Drawn one pixel per module, then enlarged by a whole factor so the modules stay square.
    const QImage modules = QrCode::image(scannerUrl, 1);
    // Uses a whole scale factor of at least 1. For example, a 29-module image gives 220 / 29 = 7,
    // which is 203 pixels. An image wider than 220 stays at factor 1.
    const int factor = std::max(1, kQrSide / modules.width());
    auto *qr = new QLabel(card);
    qr->setObjectName(QStringLiteral("wifiRelayQr"));
    // FastTransformation copies pixels without smoothing, so the module edges stay sharp.
    qr->setPixmap(QPixmap::fromImage(modules.scaled(modules.width() * factor, modules.height() * factor,
                                                    Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    qr->setAlignment(Qt::AlignCenter);
    column->addWidget(qr, 0, Qt::AlignHCenter);

    column->addWidget(
        wifiStep(QStringLiteral("1"), QStringLiteral("Escanea el código QR desde la cámara de tu iPhone"), card));
    column->addWidget(wifiStep(QStringLiteral("2"), QStringLiteral("Se abrirá un navegador seguro en HTTPS"), card));
    column->addWidget(wifiStep(QStringLiteral("3"), QStringLiteral("Permite el acceso a la cámara trasera"), card));
    column->addWidget(wifiStep(QStringLiteral("4"),
                               QStringLiteral("¡El lector es continuo! Escanea directamente sin tocar nada"), card));

    auto *address = new QFrame(card);
    address->setObjectName(QStringLiteral("wifiRelayAddress"));
    auto *addressRow = new QHBoxLayout(address);
    addressRow->setContentsMargins(10, 8, 10, 8);
    addressRow->setSpacing(8);
    addressRow->addWidget(UiKit::iconLabel(Icons::link, 18, Colors::primary, address), 0, Qt::AlignTop);
    auto *urlText = new QLabel(address);
    urlText->setObjectName(QStringLiteral("wifiRelayUrl"));
    // Plain text keeps the address from being read as markup.
    urlText->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    urlText->setFont(mono);
    UiKit::setLabelColor(urlText, Colors::bodyStrong);
    urlText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Breaks the lines at the card width less 92 pixels, which gives 328 pixels per line for a
    // width of 420.
    urlText->setText(twoLineElided(scannerUrl, mono, kWidth - 48 - 44));
    // The tooltip holds the full address, since the label may show it cut.
    urlText->setToolTip(scannerUrl);
    addressRow->addWidget(urlText, 1);
    column->addWidget(address);

    auto *hint = label(QStringLiteral("Puedes ingresar este enlace seguro directamente en tu iPhone"), 12, 400,
                       Colors::caption, card);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);

    auto *ok = new QPushButton(QStringLiteral("Entendido — Iniciar Escaneo"), card);
    ok->setObjectName(QStringLiteral("wifiRelayOk"));
    ok->setAutoDefault(false);
    ok->setCursor(Qt::PointingHandCursor);
    card->closesWith(ok, 0);
    column->addWidget(ok);
    return owned.release();
}

} // namespace

QCoro::Task<void> showWifiRelay(QString scannerUrl)
{
    DialogCard *card = buildWifiRelayDialog(scannerUrl);
    // Depends on the object name set in buildWifiRelayDialog. If the names differ, ok is null and
    // no confirm button is passed.
    auto *ok = card->findChild<QPushButton *>(QStringLiteral("wifiRelayOk"));
    auto showing =
        DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true, .confirm = ok});
    co_await std::move(showing);
}
