/*
 * Builds the sales page's payment panel as a scroll area around one rounded frame: the totals and
 * breakdown, the payment method tiles, a multi-currency calculator, the client card, a note and
 * the finish and cancel buttons. Its edits write straight into the SalesCart it holds by reference
 * and then call one of the Actions callbacks; syncFields, redrawExtraPagoMovil and redrawPayment
 * carry the cart's state back into the widgets, and settleHeight applies a height change at once.
 * The panel's least width is measured in minimumSizeHint, and an event filter on the frame reports
 * changes to it and repaints the rounded edge after a resize. resizeEvent chooses one or two
 * method tiles a row.
 */
#include "screens/sales/payment_panel.h"

#include "models/buyer.h"
#include "screens/sales/panel_parts.h"
#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/display_text.h"
#include "utils/number_text.h"
#include "widgets/field_row.h"
#include "widgets/hinted_scroll_bar.h"
#include "widgets/recent_answers.h"
#include "widgets/tile_group.h"
#include "widgets/toggle_switch.h"
#include "widgets/ui_kit.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using DisplayText::money;
using SalesPanelParts::boxed;
using UiKit::label;

namespace {
// Also sets the height of the strip eventFilter repaints along the bottom edge.
constexpr int kPanelRadius = 14; // the content frame's rounded corners

// The shortest decimal text that reads back as `value`, always with a decimal point.
QString shortestDecimal(double value)
{
    // Non-finite rates show as "0.0". For 36.5 the text stays "36.5"; for 40 the shortest form is
    // "40", which becomes "40.0"; exponent forms such as "1e+21" are left as they are.
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// One payment method tile: `metodo` is both the tile's caption and the value given to chooseMetodo
// and compared with the cart's metodoPago.
struct MethodTile {
    QString metodo;
    char16_t icon;
    const char *objectName;
};
// The order here is the order of _methodButtons: redrawPayment matches button i to entry i by
// index.
const MethodTile kMethodTiles[] = {
    {MetodoPago::pagoMovil, Icons::phoneAndroid, "metodoPagoMovil"},
    {MetodoPago::efectivo, Icons::payments, "metodoEfectivo"},
    {MetodoPago::tarjeta, Icons::creditCard, "metodoTarjeta"},
    {MetodoPago::transferencia, Icons::accountBalance, "metodoTransferencia"},
    {MetodoPago::fiado, Icons::handshake, "metodoFiado"},
};

// Entry i of the plan dropdown stands for the cart's planCuotas value i + 1, so the six entries
// cover 1 to 6.
const QStringList kPlanes = {
    QStringLiteral("Pago único (Completo)"), QStringLiteral("2 Quincenas"),
    QStringLiteral("3 Cuotas (Cada 15d)"),   QStringLiteral("4 Cuotas (Cada 15d)"),
    QStringLiteral("5 Cuotas (Cada 15d)"),   QStringLiteral("6 Cuotas (Cada 15d)"),
};

// The text area an amount field keeps at the least: room for six figures and the cents.
int amountRoom(const QLineEdit *field)
{
    // Measured with the field's own font, so the room grows with the font size.
    return field->fontMetrics().horizontalAdvance(QStringLiteral("000000.00")) + 1;
}

// A plain-text label that wraps its words and keeps the heights it worked out for its text: the
// panel's layouts ask for them many times in a frame, and each answer lays the text out again.
class WrappedLabel final : public QLabel {
public:
    // Made by wrappedLabel for the surcharge line, the rate mark and the footer.
    explicit WrappedLabel(QWidget *parent) : QLabel(parent) {}

    int heightForWidth(int width) const override
    {
        // The width is part of the key because a wrapped text's height depends on it; the same
        // text at a new width is worked out again.
        return _heights.of({text(), width}, [&] { return QLabel::heightForWidth(width); });
    }

protected:
    // A new font, style or margin lays the text out differently.
    void changeEvent(QEvent *event) override
    {
        // Cleared before QLabel handles the change, so nothing it sets off is answered from a
        // stale height.
        _heights.clear();
        QLabel::changeEvent(event);
    }

private:
    // Hashes the text alone: the same text asked at several widths shares a hash and is told apart
    // by the pair's equality.
    struct TextHash {
        std::size_t operator()(const std::pair<QString, int> &question) const { return qHash(question.first); }
    };
    mutable RecentAnswers<std::pair<QString, int>, int, 4, TextHash> _heights; // for a text at a width
};

QLabel *wrappedLabel(int pixelSize, int weight, QRgb color, QWidget *parent)
{
    auto *l = new WrappedLabel(parent);
    UiKit::setUpLabel(l, pixelSize, weight, color);
    // Word wrap is what gives QLabel a height that depends on the width, so layouts ask
    // heightForWidth.
    l->setWordWrap(true);
    return l;
}

// Sets a field's text only when it differs, so that the cursor of a field being typed in stays.
void setFieldText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}
} // namespace

// Builds one caption and value line of the breakdown, with no parent until the caller adds it to a
// layout. The caption gets the stretch, so a long caption is elided while the value keeps its full
// width. The caller sets fixed captions itself; the IVA and surcharge captions carry percentages
// and are set in redrawPayment.
PaymentPanel::BreakdownRow PaymentPanel::_buildBreakdownRow(const QString &objectName, bool bold, int fontSize)
{
    auto *row = new QWidget;
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // On the panel's flat fill: a new figure paints the line alone.
    SalesPanelParts::fillFlat(row, Colors::surface);
    // The total line is bold: heading colour and weight 700 for both texts; the others use the
    // caption colour.
    const QRgb color = bold ? Colors::heading : Colors::caption;
    QLabel *caption = UiKit::elidedLabel(QString(), fontSize, bold ? 700 : 400, color, row);
    SalesPanelParts::plainText(caption);
    QLabel *value = SalesPanelParts::figure(fontSize, 700, color, row);
    value->setObjectName(QStringLiteral("value"));
    layout->addWidget(caption, 1);
    layout->addWidget(value);
    return {row, caption, value};
}

QPushButton *PaymentPanel::_buildPaymentMethodButton(const QString &text, char16_t icon, const QString &objectName)
{
    // Created without a parent; TileGroup::addTile and the grid place it in the method group.
    auto *tile = UiKit::segmentButton(text, icon, nullptr);
    tile->setObjectName(objectName);
    tile->setMinimumHeight(44);
    // The tile's caption is captured and passed on as the chosen method, so caption and MetodoPago
    // value must be the same text.
    connect(tile, &QPushButton::clicked, this, [this, text] { _actions.chooseMetodo(text); });
    return tile;
}

PaymentPanel::PaymentPanel(SalesCart &cart, Actions actions, QWidget *parent)
    : QScrollArea(parent), _state(cart), _actions(std::move(actions))
{
    QScrollArea *scroll = this;
    scroll->setObjectName(QStringLiteral("paymentScroll"));
    // A resizable widget with the horizontal bar off keeps the frame exactly as wide as the
    // viewport; extra content makes the panel longer, never scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(AppTheme::Sheets::historyScroll());
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    UiKit::keepScrollBarHints(scroll);
    // No stop of its own, nor the focus of a click that lands on a tile or a label in it.
    scroll->setFocusPolicy(Qt::NoFocus);
    // No parent yet: setWidget at the end of the constructor makes it the scroll area's content.
    auto *panel = boxed(QStringLiteral("salesPaymentPanel"), Colors::surface, Colors::border, kPanelRadius, nullptr);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 10, 14, 14);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *close =
        UiKit::iconButton(QString(), Icons::chevronRight, Colors::body, QStringLiteral("closePaymentPanel"), panel);
    close->setToolTip(QStringLiteral("Cerrar panel de pago"));
    // The panel does not hide itself; closing is left to the close action.
    connect(close, &QPushButton::clicked, this, [this] { _actions.close(); });
    header->addWidget(close);
    header->addWidget(UiKit::elidedLabel(QStringLiteral("Resumen de pago"), 16, 700, Colors::heading, panel), 1);
    auto *assistant =
        UiKit::textButton(QStringLiteral("Asistente F6"), Colors::primary, 4, 8, Colors::primaryLight, panel);
    assistant->setObjectName(QStringLiteral("assistantButton"));
    assistant->setIcon(QIcon(UiKit::icon(Icons::calculate, Colors::primary, 16, panel)));
    connect(assistant, &QPushButton::clicked, this, [this] { _actions.assistant(); });
    header->addWidget(assistant);
    column->addLayout(header);

    auto *totalCard = boxed(QStringLiteral("totalCard"), Colors::primaryLight, Colors::primaryPale, 12, panel);
    auto *totalColumn = new QVBoxLayout(totalCard);
    totalColumn->setContentsMargins(14, 10, 14, 10);
    totalColumn->setSpacing(2);
    totalColumn->addWidget(label(QStringLiteral("TOTAL A COBRAR"), 11, 700, Colors::primaryDeep, totalCard));
    // The two figures, on the card's flat fill: a new total paints them alone, not the card.
    auto *figures = new QWidget(totalCard);
    SalesPanelParts::fillFlat(figures, Colors::primaryLight);
    auto *figuresColumn = new QVBoxLayout(figures);
    figuresColumn->setContentsMargins(0, 0, 0, 0);
    // The same spacing as the card's column, so wrapping the two figures in their own block does
    // not change the gap between them.
    figuresColumn->setSpacing(totalColumn->spacing());
    _totalBsLabel = SalesPanelParts::figure(26, 800, Colors::heading, figures);
    _totalBsLabel->setObjectName(QStringLiteral("totalBs"));
    figuresColumn->addWidget(_totalBsLabel);
    _totalUsdLabel = SalesPanelParts::figure(13, 500, Colors::caption, figures);
    _totalUsdLabel->setObjectName(QStringLiteral("totalUsd"));
    figuresColumn->addWidget(_totalUsdLabel);
    totalColumn->addWidget(figures);
    column->addWidget(totalCard);

    auto *surcharge = new QHBoxLayout;
    surcharge->addWidget(UiKit::iconLabel(Icons::percent, 16, Colors::caption, panel));
    // A wrapped label, so the surcharge sentence takes more lines on a narrow panel instead of
    // widening it.
    _surchargeLabel = wrappedLabel(12, 500, Colors::body, panel);
    _surchargeLabel->setObjectName(QStringLiteral("surchargeLine"));
    surcharge->addWidget(_surchargeLabel, 1);
    _surchargeSwitch = new ToggleSwitch(panel);
    _surchargeSwitch->setObjectName(QStringLiteral("miscelaneosSwitch"));
    // clicked carries the switch's new state to the cart; redrawPayment later sets the switch from
    // the cart's miscelaneosEnabled.
    connect(_surchargeSwitch, &QAbstractButton::clicked, this, [this](bool on) { _actions.setMiscelaneos(on); });
    surcharge->addWidget(_surchargeSwitch);
    column->addLayout(surcharge);

    // Only these two captions are fixed; the value texts of every line are filled in by
    // redrawPayment.
    const BreakdownRow subtotal = _buildBreakdownRow(QStringLiteral("rowSubtotal"), false, 12);
    _subtotalValue = subtotal.value;
    column->addWidget(subtotal.row);
    subtotal.label->setText(QStringLiteral("Subtotal"));
    const BreakdownRow iva = _buildBreakdownRow(QStringLiteral("rowIva"), false, 12);
    _ivaLabel = iva.label;
    _ivaValue = iva.value;
    column->addWidget(iva.row);
    const BreakdownRow recargo = _buildBreakdownRow(QStringLiteral("rowRecargo"), false, 12);
    // Kept so that redrawPayment can hide the line when there is no surcharge.
    _recargoRow = recargo.row;
    _recargoLabel = recargo.label;
    _recargoValue = recargo.value;
    column->addWidget(_recargoRow);
    // What lies below the surcharge line moves when it shows or goes: one opaque block of the
    // panel's own fill, which Qt moves by copying its pixels instead of painting it all again.
    auto *rest = new QWidget(panel);
    rest->setObjectName(QStringLiteral("paymentRest"));
    SalesPanelParts::fillFlat(rest, Colors::surface);
    auto *restColumn = new QVBoxLayout(rest);
    restColumn->setContentsMargins(0, 0, 0, 0);
    // The block continues the panel's column: same spacing, no margins, so it looks no different
    // from being laid out in the column itself.
    restColumn->setSpacing(column->spacing());
    restColumn->addWidget(UiKit::divider(rest));
    const BreakdownRow total = _buildBreakdownRow(QStringLiteral("rowTotal"), true, 14);
    _totalValue = total.value;
    restColumn->addWidget(total.row);
    total.label->setText(QStringLiteral("Total a cobrar"));

    restColumn->addWidget(label(QStringLiteral("Método de pago"), 13, 700, Colors::bodyStrong, rest));
    // The tiles are one keyboard control: one Tab stop, the arrows between them.
    _methodGroup = new TileGroup(rest);
    _methodGroup->setObjectName(QStringLiteral("metodoPagoTiles"));
    _methodGrid = new QGridLayout(_methodGroup);
    _methodGrid->setContentsMargins(0, 0, 0, 0);
    _methodGrid->setSpacing(6);
    // Each button is added to _methodButtons in the table's order, which redrawPayment relies on
    // to match buttons to methods.
    for (const MethodTile &tile : kMethodTiles) {
        _methodButtons << _buildPaymentMethodButton(tile.metodo, tile.icon, QLatin1String(tile.objectName));
        _methodGroup->addTile(_methodButtons.back());
    }
    // Two tiles a row to start with; resizeEvent drops to one when the viewport is too narrow.
    _layOutMethodTiles(2);
    restColumn->addWidget(_methodGroup);

    restColumn->addWidget(buildCalculator(rest));
    restColumn->addWidget(buildClientCard(rest));

    _notaButton =
        UiKit::textButton(QStringLiteral("Agregar nota a la venta"), Colors::primary, 4, 8, Colors::primaryLight, rest);
    _notaButton->setObjectName(QStringLiteral("notaButton"));
    _notaButton->setIcon(QIcon(UiKit::icon(Icons::comment, Colors::primary, 16, rest)));
    connect(_notaButton, &QPushButton::clicked, this, [this] {
        // Only the cart is changed here; syncFields shows the note box and hides this button from
        // showNota.
        _state.showNota = true;
        _actions.changed();
    });
    restColumn->addWidget(_notaButton, 0, Qt::AlignHCenter);
    _notaBox = new QWidget(rest);
    auto *notaColumn = new QVBoxLayout(_notaBox);
    notaColumn->setContentsMargins(0, 0, 0, 0);
    _nota = UiKit::inputField(QStringLiteral("Agregar nota a la venta..."), Icons::comment, _notaBox);
    _nota->setObjectName(QStringLiteral("nota"));
    // textEdited fires only for the user's typing, not for setText, so syncFields writing the
    // cart's text back does not write it into the cart again; the other fields follow the same
    // rule.
    connect(_nota, &QLineEdit::textEdited, this, [this](const QString &text) { _state.nota = text; });
    notaColumn->addWidget(UiKit::labelled(QStringLiteral("Notas (opcional)"), _nota, _notaBox));
    restColumn->addWidget(_notaBox);

    _finalizar = UiKit::primaryButton(QStringLiteral("Finalizar venta"), rest);
    _finalizar->setObjectName(QStringLiteral("finalizarVenta"));
    _finalizar->setIcon(QIcon(UiKit::icon(Icons::check, Colors::onPrimary, 18, rest)));
    _finalizar->setMinimumHeight(46);
    connect(_finalizar, &QPushButton::clicked, this, [this] { _actions.finalize(); });
    restColumn->addWidget(_finalizar);

    auto *cancel =
        UiKit::textButton(QStringLiteral("Cancelar venta"), Colors::danger, 10, 10, Colors::dangerLight, rest);
    cancel->setObjectName(QStringLiteral("cancelarVenta"));
    cancel->setIcon(QIcon(UiKit::icon(Icons::cancel, Colors::danger, 18, rest)));
    // The border rule is added to the sheet textButton set, so its colours and padding are kept.
    cancel->setStyleSheet(cancel->styleSheet() +
                          QStringLiteral(" QPushButton { border: 1px solid %1; }").arg(AppTheme::hex(Colors::danger)));
    connect(cancel, &QPushButton::clicked, this, [this] {
        // The cart is reset first; the fields show the reset values only once they are synced from
        // it again.
        _state.cancelSale();
        _actions.changed();
    });
    restColumn->addWidget(cancel);

    _footer = wrappedLabel(11, 400, Colors::caption, rest);
    _footer->setObjectName(QStringLiteral("salesFooter"));
    _footer->setAlignment(Qt::AlignCenter);
    restColumn->addWidget(_footer);
    // The stretch takes any height the block has to spare, so its rows stay packed at the top.
    restColumn->addStretch(1);
    // The block, not the breakdown lines above it, takes any height the column has to spare.
    column->addWidget(rest, 1);

    // setWidget makes the frame the viewport's child, which is why the filter below looks for
    // widget().
    scroll->setWidget(panel);
    // When the content grows or shrinks (a breakdown line shown or hidden), only what moved or
    // changed is painted again, not the whole panel; the rounded edge that moved is (eventFilter).
    panel->setAttribute(Qt::WA_StaticContents);
    // Installed after setWidget, so widget() in eventFilter is this frame.
    panel->installEventFilter(this);
}

// Watches only the frame's resizes and layout requests; every event still goes on to QScrollArea's
// own filter.
bool PaymentPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::Resize) {
        // Static contents leave the frame's rounded edge where it was: the strip along the
        // bottom edge, before and after, is painted again; any other change paints it all.
        const auto *resize = static_cast<QResizeEvent *>(event);
        const QSize before = resize->oldSize(), after = resize->size();
        // Qt gives an old size of -1 for a widget's first resize, which takes the full update
        // below. For a height change from 800 to 760 with an edge of 16, top is 744 and the strip
        // repainted runs from y 744 down to 800, covering the old and the new bottom edge.
        if (before.width() == after.width() && before.height() >= 0) {
            const int edge = kPanelRadius + 2;
            const int top = std::min(before.height(), after.height()) - edge;
            widget()->update(QRect(0, top, after.width(), std::max(before.height(), after.height()) - top));
        } else {
            // A width change moves the right-hand rounded corners and the edge of every row, so
            // everything is painted again.
            widget()->update();
        }
    }
    // A content that came to need more room or less (new texts, the credit fields shown or gone)
    // has the page lay the panels out again, after this layout pass.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        const int before = _leastWidth;
        // Called for its side effect: it stores the new least width in _leastWidth; the hint it
        // returns is not needed here.
        minimumSizeHint();
        // A before of 0 means no width was measured yet, so the first measurement is not reported;
        // the callback may be empty and is then skipped.
        if (_leastWidth != before && before > 0 && _actions.leastWidthChanged)
            QTimer::singleShot(0, this, [this] { _actions.leastWidthChanged(); });
    }
    return QScrollArea::eventFilter(watched, event);
}

// The calculator card: cash amount with its currency, quick cash chips, the first mobile payment,
// the extra mobile rows, the rate and the change box. All values shown here are filled in by the
// sync and redraw methods.
QWidget *PaymentPanel::buildCalculator(QWidget *panel)
{
    auto *card = boxed(QStringLiteral("calculatorCard"), Colors::scaffold, Colors::border, 12, panel);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    column->addWidget(label(QStringLiteral("Calculadora Multimoneda"), 13, 700, Colors::bodyStrong, card));

    // Each amount shows whole: where a row is too narrow, its field takes a line of its own.
    // The amount rows lie on the card's flat fill: a field's new text paints the row alone.
    auto *cashRow = new UiKit::FieldRow(card);
    cashRow->setObjectName(QStringLiteral("cashRow"));
    SalesPanelParts::fillFlat(cashRow, Colors::scaffold);
    cashRow->addBefore(label(QStringLiteral("Efectivo:"), 12, 600, Colors::body, card));
    _monedaUsd = UiKit::textButton(Moneda::usd, Colors::primary, 4, 8, Colors::primaryLight, card);
    _monedaUsd->setObjectName(QStringLiteral("monedaUSD"));
    _monedaBs = UiKit::textButton(Moneda::bs, Colors::primary, 4, 8, Colors::primaryLight, card);
    _monedaBs->setObjectName(QStringLiteral("monedaBs"));
    // The two currency buttons share one set-up; each click stores its own currency, copied into
    // the lambda by the init-capture.
    for (auto [button, moneda] : {std::pair{_monedaUsd, Moneda::usd}, {_monedaBs, Moneda::bs}}) {
        // Checkable so that the current currency shows as pressed; redrawPayment sets which one,
        // with its sheet.
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, moneda = moneda] {
            _state.setMonedaEfectivo(moneda);
            _actions.changed();
        });
        cashRow->addBefore(button);
    }
    _efectivoPrefix = SalesPanelParts::figure(13, 700, Colors::body, card);
    _efectivoPrefix->setObjectName(QStringLiteral("efectivoPrefix"));
    _efectivo = UiKit::inputField(QString(), Icons::payments, card);
    _efectivo->setObjectName(QStringLiteral("efectivo"));
    _efectivo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(_efectivo, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The cart holds the amount as typed text, written at each keystroke before amountEdited
        // is called.
        _state.efectivo = text;
        _actions.amountEdited();
    });
    cashRow->setField(_efectivo, amountRoom(_efectivo), true, _efectivoPrefix);
    column->addWidget(cashRow);

    _quickCash = new QWidget(card);
    _quickCash->setObjectName(QStringLiteral("quickCash"));
    auto *chips = new QGridLayout(_quickCash);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    // Six chips on a grid three wide: chip i goes to row i / 3 and column i % 3, so chip 4 lands
    // in row 1, column 1.
    for (int i = 0; i < 6; ++i) {
        auto *chip = UiKit::textButton(QString(), Colors::primary, 4, 6, Colors::primaryLight, _quickCash);
        chip->setObjectName(QStringLiteral("quickCash_%1").arg(i));
        // The chip keeps only its index: its caption (first) and the amount it pays (second) both
        // come from quickCashChips, read at redraw and again at the click.
        connect(chip, &QPushButton::clicked, this, [this, i] {
            const auto options = _state.quickCashChips();
            _state.quickCash(options[static_cast<size_t>(i)].second);
            _actions.changed();
        });
        _quickCashButtons << chip;
        chips->addWidget(chip, i / 3, i % 3);
    }
    column->addWidget(_quickCash);

    _pagoMovil = UiKit::inputField(QString(), Icons::phoneAndroid, card);
    _pagoMovil->setObjectName(QStringLiteral("pagoMovil"));
    _pagoMovil->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(_pagoMovil, &QLineEdit::textEdited, this, [this](const QString &text) {
        _state.pagoMovil = text;
        _actions.amountEdited();
    });
    auto *mobileRow = new UiKit::FieldRow(card);
    SalesPanelParts::fillFlat(mobileRow, Colors::scaffold);
    mobileRow->addBefore(label(QStringLiteral("Pago Móvil (Bs):"), 12, 600, Colors::body, card));
    mobileRow->setField(_pagoMovil, amountRoom(_pagoMovil), true);
    column->addWidget(mobileRow);

    auto *extras = new QWidget(card);
    // Holds the extra mobile payment rows, which redrawExtraPagoMovil builds and deletes.
    _extraRows = new QVBoxLayout(extras);
    _extraRows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(extras);
    _addPagoMovil = UiKit::textButton(QStringLiteral("Agregar Banco/Pago Móvil"), Colors::primary, 4, 8,
                                      Colors::primaryLight, card);
    _addPagoMovil->setObjectName(QStringLiteral("addPagoMovil"));
    _addPagoMovil->setIcon(QIcon(UiKit::icon(Icons::add, Colors::primary, 16, card)));
    connect(_addPagoMovil, &QPushButton::clicked, this, [this] {
        // addExtraPagoMovil reports whether a row was added; nothing needs redrawing when it was
        // not.
        if (_state.addExtraPagoMovil())
            _actions.changed();
    });
    column->addWidget(_addPagoMovil, 0, Qt::AlignLeft);

    auto *rateRow = new QHBoxLayout;
    _tasaRowLabel = UiKit::elidedLabel(QString(), 12, 600, Colors::body, card);
    _tasaRowLabel->setObjectName(QStringLiteral("tasaRowLabel"));
    rateRow->addWidget(_tasaRowLabel, 1);
    _rateRow = UiKit::textButton(QString(), Colors::primaryDeep, 4, 8, Colors::primaryLight, card);
    _rateRow->setObjectName(QStringLiteral("rateRow"));
    _rateRow->setIcon(QIcon(UiKit::icon(Icons::refresh, Colors::primaryDeep, 16, card)));
    // Right to left puts the refresh icon after the rate's text.
    _rateRow->setLayoutDirection(Qt::RightToLeft);
    connect(_rateRow, &QPushButton::clicked, this, [this] { _actions.syncTasa(); });
    rateRow->addWidget(_rateRow);
    column->addLayout(rateRow);
    // Under the figure rather than beside it: the row has no room for the mark at 1366 px.
    _tasaDefaultMark = wrappedLabel(11, 600, Colors::orange, card);
    _tasaDefaultMark->setObjectName(QStringLiteral("tasaDefaultMark"));
    _tasaDefaultMark->setAlignment(Qt::AlignRight);
    // Hidden until setDefaultRateMark is given a non-empty mark.
    _tasaDefaultMark->hide();
    column->addWidget(_tasaDefaultMark);

    // The box's fill and border are set by redrawPayment from the change tint; until then it has
    // no sheet of its own.
    _changeBox = new QFrame(card);
    _changeBox->setObjectName(QStringLiteral("changeBox"));
    auto *change = new QHBoxLayout(_changeBox);
    change->setContentsMargins(12, 8, 12, 8);
    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    _changeHeading = UiKit::elidedLabel(QString(), 11, 700, Colors::caption, _changeBox);
    _changeHeading->setObjectName(QStringLiteral("changeHeading"));
    _changeUsd = SalesPanelParts::figure(12, 600, Colors::body, _changeBox);
    _changeUsd->setObjectName(QStringLiteral("changeUsd"));
    left->addWidget(_changeHeading);
    left->addWidget(_changeUsd);
    change->addLayout(left, 1);
    _changeAmount = SalesPanelParts::figure(20, 800, Colors::heading, _changeBox);
    _changeAmount->setObjectName(QStringLiteral("changeAmount"));
    change->addWidget(_changeAmount);
    column->addWidget(_changeBox);
    return card;
}

// The client card: name and RIF always, the phone and plan in a box shown only for credit sales.
QWidget *PaymentPanel::buildClientCard(QWidget *panel)
{
    auto *card = boxed(QStringLiteral("clientCard"), Colors::scaffold, Colors::border, 12, panel);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(
        UiKit::elidedLabel(QStringLiteral("Datos del Cliente / Facturación"), 13, 700, Colors::bodyStrong, card), 1);
    auto *buscar = UiKit::textButton(QStringLiteral("Buscar"), Colors::primary, 2, 8, Colors::primaryLight, card);
    buscar->setObjectName(QStringLiteral("buscarCliente"));
    buscar->setIcon(QIcon(UiKit::icon(Icons::search, Colors::primary, 16, card)));
    connect(buscar, &QPushButton::clicked, this, [this] { _actions.searchClient(); });
    header->addWidget(buscar);
    column->addLayout(header);

    // The captions share one width: 86 px, or the widest caption's where the font needs more.
    const QStringList captions = {QStringLiteral("Razón Social:"), QStringLiteral("RIF / C.I.:"),
                                  QStringLiteral("Teléfono:"), QStringLiteral("Plan Pago:")};
    // Measured with the same font the captions use (12 px, weight 600), plus 2 pixels, so no
    // caption is cut while all stay as wide as each other.
    int captionWidth = 86;
    for (const QString &caption : captions)
        captionWidth = std::max(captionWidth, QFontMetrics(AppTheme::font(12, 600)).horizontalAdvance(caption) + 2);
    // Each row is a caption at the shared width and the field with the stretch, so fields line up
    // across the card, including those inside the credit box.
    const auto row = [&](const QString &caption, QWidget *field, QWidget *parent, QVBoxLayout *into) {
        auto *line = new QHBoxLayout;
        QLabel *l = label(caption, 12, 600, Colors::body, parent);
        l->setFixedWidth(captionWidth);
        line->addWidget(l);
        line->addWidget(field, 1);
        into->addLayout(line);
    };
    _clienteNombre = UiKit::inputField(Buyer::consumidorFinal, Icons::person, card);
    _clienteNombre->setObjectName(QStringLiteral("clienteNombre"));
    connect(_clienteNombre, &QLineEdit::textEdited, this, [this](const QString &text) { _state.clienteNombre = text; });
    row(QStringLiteral("Razón Social:"), _clienteNombre, card, column);
    _clienteRif = UiKit::inputField(QStringLiteral("Venta Sin Identificación"), Icons::badge, card);
    _clienteRif->setObjectName(QStringLiteral("clienteRif"));
    connect(_clienteRif, &QLineEdit::textEdited, this, [this](const QString &text) { _state.clienteRif = text; });
    row(QStringLiteral("RIF / C.I.:"), _clienteRif, card, column);

    // Shown only while the method is fiado; redrawPayment toggles it and has the layouts measure
    // the card again.
    _fiadoBox = new QWidget(card);
    _fiadoBox->setObjectName(QStringLiteral("fiadoBox"));
    auto *fiado = new QVBoxLayout(_fiadoBox);
    fiado->setContentsMargins(0, 0, 0, 0);
    fiado->setSpacing(8);
    _clienteTelefono = UiKit::inputField(QStringLiteral("Ej. +58 414 1234567"), Icons::phone, _fiadoBox);
    _clienteTelefono->setObjectName(QStringLiteral("clienteTelefono"));
    _clienteTelefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(_clienteTelefono, &QLineEdit::textEdited, this,
            [this](const QString &text) { _state.clienteTelefono = text; });
    row(QStringLiteral("Teléfono:"), _clienteTelefono, _fiadoBox, fiado);
    _planCuotas = new UiKit::Dropdown(_fiadoBox);
    _planCuotas->setObjectName(QStringLiteral("planCuotas"));
    _planCuotas->addItems(kPlanes);
    // The plan's text gives way on a narrow panel rather than widening it.
    _planCuotas->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The dropdown asks for room for about ten characters and elides longer plan names.
    _planCuotas->setMinimumContentsLength(10);
    // activated fires only for the user's choice, not for setCurrentIndex in syncFields. Entry i
    // becomes plan i + 1, so "2 Quincenas" at index 1 gives 2; an index below 0 is taken as plan
    // 1.
    connect(_planCuotas, &QComboBox::activated, this, [this](int index) {
        _state.planCuotas = index < 0 ? 1 : index + 1;
        _actions.changed();
    });
    row(QStringLiteral("Plan Pago:"), _planCuotas, _fiadoBox, fiado);
    column->addWidget(_fiadoBox);
    return card;
}

// Does nothing when the count is unchanged, so resizeEvent can call it at every resize. Otherwise
// every tile is taken out and put back in table order: with 5 tiles and 2 columns they go to
// (0,0), (0,1), (1,0), (1,1), (2,0); with 1 column, to rows 0 to 4.
void PaymentPanel::_layOutMethodTiles(int columns)
{
    if (columns == _methodColumns)
        return;
    _methodColumns = columns;
    for (QPushButton *tile : _methodButtons)
        _methodGrid->removeWidget(tile);
    for (int i = 0; i < _methodButtons.size(); ++i)
        _methodGrid->addWidget(_methodButtons[i], i / columns, i % columns);
}

// The widest tile's preferred width, used as the width of every tile when deciding whether two fit
// in a row; 0 without tiles.
int PaymentPanel::_tileWidth() const
{
    int tile = 0;
    for (QPushButton *button : _methodButtons)
        tile = std::max(tile, button->sizeHint().width());
    return tile;
}

QSize PaymentPanel::minimumSizeHint() const
{
    // Room for the content as it is now, with the method tiles two a row: what the credit fields
    // or a long amount needed is given back once they are gone.
    verticalScrollBar()->ensurePolished();
    const QMargins m = widget()->layout()->contentsMargins();
    const int around = verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    const int tiles = 2 * _tileWidth() + _methodGrid->horizontalSpacing() + m.left() + m.right();
    // For example, with tiles 120 wide, spacing 6, margins of 14 and 14, a 10-pixel scroll bar and
    // no frame, the tiles need 274 and the least width is at least 284. The result is kept in
    // _leastWidth, which eventFilter compares.
    _leastWidth = std::max(widget()->minimumSizeHint().width() + around, tiles + around);
    QSize hint = QScrollArea::minimumSizeHint();
    hint.setWidth(std::max(hint.width(), _leastWidth));
    return hint;
}

void PaymentPanel::resizeEvent(QResizeEvent *event)
{
    // The base class first resizes the viewport, whose new width is measured below.
    QScrollArea::resizeEvent(event);
    // Two tiles a row where both fit whole, else one: the panel grows longer, never wider.
    const QMargins m = widget()->layout()->contentsMargins();
    const int room = viewport()->width() - m.left() - m.right();
    // For example, with a room of 260, spacing 6 and tiles 120 wide, 246 fits and two share a row;
    // at 130 wide, 266 does not and the tiles stack.
    _layOutMethodTiles(2 * _tileWidth() + _methodGrid->horizontalSpacing() <= room ? 2 : 1);
}

// Copies the cart's typed values and note state into the widgets; setFieldText skips fields that
// already match, so a field being typed in keeps its cursor.
void PaymentPanel::syncFields()
{
    setFieldText(_efectivo, _state.efectivo);
    setFieldText(_pagoMovil, _state.pagoMovil);
    setFieldText(_clienteNombre, _state.clienteNombre);
    setFieldText(_clienteRif, _state.clienteRif);
    setFieldText(_clienteTelefono, _state.clienteTelefono);
    setFieldText(_nota, _state.nota);
    _notaBox->setVisible(_state.showNota);
    _notaButton->setVisible(!_state.showNota);
    if (_planCuotas->currentIndex() != _state.planCuotas - 1)
        _planCuotas->setCurrentIndex(std::clamp(_state.planCuotas, 1, 6) - 1);
}

void PaymentPanel::redrawExtraPagoMovil()
{
    // The same number of rows: only their texts are brought up to date, so the fields keep their
    // focus and cursor.
    if (_extraFields.size() == _state.extraPagoMovil.size()) {
        for (int i = 0; i < _extraFields.size(); ++i)
            setFieldText(_extraFields[i], _state.extraPagoMovil[i]);
        return;
    }
    // Otherwise all rows are deleted along with their fields and buttons, and built again from the
    // cart.
    while (QLayoutItem *item = _extraRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _extraFields.clear();
    for (int i = 0; i < _state.extraPagoMovil.size(); ++i) {
        // No parent: adding the row to _extraRows gives it one.
        auto *row = new UiKit::FieldRow(nullptr);
        auto *field = UiKit::inputField(QString(), Icons::phoneAndroid, row);
        field->setObjectName(QStringLiteral("pagoMovilExtra_%1").arg(i));
        field->setText(_state.extraPagoMovil[i]);
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            // The row's index is fixed when the row is built, and the list can be shorter by the
            // time a late edit arrives, so the index is checked first.
            if (i < _state.extraPagoMovil.size())
                _state.extraPagoMovil[i] = text;
            _actions.amountEdited();
        });
        auto *remove = UiKit::iconButton(QString(), Icons::deleteIcon, Colors::danger,
                                         QStringLiteral("pagoMovilExtraDelete_%1").arg(i), row);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            _state.removeExtraPagoMovil(i);
            // The action that follows may rebuild these rows, and a rebuild deletes this button,
            // so it runs after the click has returned.
            QTimer::singleShot(0, this, [this] { _actions.changed(); }); // not from inside the button's own click
        });
        // Numbered from 2 because the fixed mobile payment field is the first: the row at index 0
        // reads "Pago Móvil #2 (Bs):".
        row->addBefore(label(QStringLiteral("Pago Móvil #%1 (Bs):").arg(i + 2), 12, 600, Colors::body, row));
        row->setField(field, amountRoom(field), true);
        row->addAfter(remove);
        _extraRows->addWidget(row);
        _extraFields << field;
    }
}

// Refreshes every figure, the selected method and currency, and the method-dependent parts from
// the cart; `tasaLabel` and `syncingTasa` only affect the rate row.
void PaymentPanel::redrawPayment(const QString &tasaLabel, bool syncingTasa)
{
    const SalesCart &s = _state;
    _totalBsLabel->setText(CurrencyFormatter::toBs(s.totalBs()));
    _totalUsdLabel->setText(QStringLiteral("Equivalente: $") + money(s.totalUsd()) + QStringLiteral(" USD"));
    // Formatted once for the surcharge line and the surcharge caption, so the two show the same
    // percentage.
    const QString percent = money(s.surchargePercent());
    _surchargeLabel->setText(QStringLiteral("Tasa Misceláneos (") + percent + QStringLiteral("%): ") +
                             (s.miscelaneosEnabled ? QStringLiteral("ACTIVADA") : QStringLiteral("DESACTIVADA")));
    _surchargeSwitch->setChecked(s.miscelaneosEnabled);
    _subtotalValue->setText(CurrencyFormatter::toBs(s.subtotalBs()));
    _ivaLabel->setText(QStringLiteral("IVA (") + NumberText::fixed(s.ivaPercent, 0) + QStringLiteral("%)"));
    _ivaValue->setText(CurrencyFormatter::toBs(s.ivaBs()));
    const double surcharge = s.surchargeUsd();
    _recargoRow->setVisible(surcharge > 0);
    _recargoLabel->setText(QStringLiteral("Recargo por Comisión (") + percent + QStringLiteral("%)"));
    // The surcharge is held in dollars and shown in bolivars at the cart's rate.
    _recargoValue->setText(CurrencyFormatter::toBs(surcharge * s.tasa));
    _totalValue->setText(CurrencyFormatter::toBs(s.totalBs()));

    for (int i = 0; i < _methodButtons.size(); ++i) {
        // Matches by index: button i belongs to kMethodTiles[i], as built in the constructor.
        const bool selected = kMethodTiles[i].metodo == s.metodoPago;
        if (selected)
            _methodGroup->setChosen(i);
        QPushButton *tile = _methodButtons[i];
        // The "selected" property remembers what was last applied; a tile whose state has not
        // changed keeps its icon instead of getting a new one. Before the first redraw the
        // property is invalid, so every tile is set once.
        if (tile->property("selected").isValid() && tile->property("selected").toBool() == selected)
            continue;
        tile->setChecked(selected);
        tile->setProperty("selected", selected);
        tile->setIcon(QIcon(UiKit::icon(selected ? Icons::checkCircle : kMethodTiles[i].icon,
                                        selected ? Colors::primary : Colors::body, 20, tile)));
    }
    const bool usd = s.monedaEfectivo == Moneda::usd;
    // The same remembering for the currency buttons, through the "current" property; only a button
    // whose state changed gets a new sheet.
    for (auto [half, current] : {std::pair{_monedaUsd, usd}, {_monedaBs, !usd}}) {
        if (half->property("current").isValid() && half->property("current").toBool() == current)
            continue;
        half->setProperty("current", current);
        half->setChecked(current);
        half->setStyleSheet(current ? AppTheme::Sheets::primaryButton()
                                    : AppTheme::Sheets::ghostButton(Colors::primary, QStringLiteral("4px 8px"), 6,
                                                                    Colors::primaryLight));
    }
    _efectivoPrefix->setText(usd ? QStringLiteral("$ ") : QStringLiteral("Bs "));
    const bool cash = s.metodoPago == MetodoPago::efectivo;
    // The chips show only for cash, but their captions are updated whatever the method, so they
    // are current when they appear.
    _quickCash->setVisible(cash);
    const auto chips = s.quickCashChips();
    for (int i = 0; i < _quickCashButtons.size(); ++i)
        _quickCashButtons[i]->setText(chips[static_cast<size_t>(i)].first);
    // The button goes once the cart holds its maximum of extra rows.
    _addPagoMovil->setVisible(s.extraPagoMovil.size() < SalesCart::kMaxExtraPagoMovil);
    const bool fiado = s.metodoPago == MetodoPago::fiado;
    // Visibility relative to the panel, so the comparison holds even while the panel itself is
    // hidden.
    if (_fiadoBox->isVisibleTo(this) != fiado) {
        _fiadoBox->setVisible(fiado);
        // The card's least width changes with the credit fields; the panel's layouts must not keep
        // the one they measured while they showed (the card's, and the block's that holds it).
        for (QWidget *w = _fiadoBox->parentWidget(); w && w != widget(); w = w->parentWidget())
            w->updateGeometry();
    }

    const ChangeBox box = s.changeBox();
    _changeHeading->setText(box.heading);
    _changeUsd->setVisible(box.usdLine.has_value());
    _changeUsd->setText(box.usdLine.value_or(QString()));
    _changeAmount->setText(box.amount);
    // Any tint other than green or red draws the box in the neutral colours.
    QRgb fill = Colors::muted;
    QRgb border = Colors::border;
    QString tint = QStringLiteral("neutral");
    if (box.tint == ChangeBox::Tint::Green) {
        fill = Colors::successLight;
        border = Colors::successBorder;
        tint = QStringLiteral("green");
    } else if (box.tint == ChangeBox::Tint::Red) {
        fill = Colors::dangerLight;
        border = Colors::error;
        tint = QStringLiteral("red");
    }
    // The sheet is rebuilt only when the tint changes, through the "tint" property.
    if (_changeBox->property("tint").toString() != tint) {
        _changeBox->setProperty("tint", tint);
        _changeBox->setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("changeBox"), fill, border, 12));
    }

    _tasaRowLabel->setText(tasaLabel);
    _rateRow->setText(money(s.tasa) + (syncingTasa ? QStringLiteral("  ⟳") : QString()));
    // The footer gives the rate in its shortest exact decimal form, where the rate button uses the
    // money format.
    _footer->setText(QStringLiteral("Tasa BCV: Bs. ") + shortestDecimal(s.tasa) +
                     QStringLiteral(" por USD | Ref: BCV Oficial"));
}

void PaymentPanel::settleHeight()
{
    // A row that showed or went changes the panel's height. The scroll area gives the panel its new
    // height now, before the panel lays out its rows: a block below the row then only moves, and
    // Qt copies its pixels. Left to the event loop, the rows would first be laid out in the old
    // height, the block stretched by the row's room and painted, then shrunk and painted again.
    widget()->updateGeometry();
    // Delivers the layout request queued on the viewport now, instead of at the next turn of the
    // event loop.
    QCoreApplication::sendPostedEvents(viewport(), QEvent::LayoutRequest);
}

void PaymentPanel::setDefaultRateMark(const QString &mark)
{
    _tasaDefaultMark->setText(mark);
    // An empty mark hides the label; any other text shows it under the rate row.
    _tasaDefaultMark->setVisible(!mark.isEmpty());
}

// Moves the focus to the field the cart chose after a method change. A cash or mobile amount is
// also selected, so typing replaces it; the buyer's name only gets the focus, and Unchanged leaves
// the focus where it is.
void PaymentPanel::focusAfterMethod(SalesCart::Focus focus)
{
    QLineEdit *field = nullptr;
    switch (focus) {
    case SalesCart::Focus::Cash: field = _efectivo; break;
    case SalesCart::Focus::FirstMobile: field = _pagoMovil; break;
    case SalesCart::Focus::BuyerName: _clienteNombre->setFocus(); return;
    case SalesCart::Focus::Unchanged: return;
    }
    field->setFocus();
    field->selectAll();
}
