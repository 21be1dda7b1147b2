/*
 * Builds and drives the sales page's cart panel over a SalesCart it holds by reference. The
 * constructor lays out the scanner status, the scrollable cart lines and the frequent-products
 * strip, measures a throwaway row for the narrowest width, and binds the line keys on the lines
 * widget through KeyRouter. Line edits (plus, minus, remove, the wholesale toggle) change
 * _state.cart in place and only call _actions.linesChanged. The widgets follow only when the owner
 * calls redrawCart, which reuses CartRow widgets by position, clamps and shows the selection, and
 * recomputes the minimum width. eventFilter paints the opaque lines viewport and tracks focus on
 * the lines so the selection shows only while they hold it.
 */
#include "screens/sales/cart_panel.h"

#include "screens/sales/cart_row.h"
#include "screens/sales/dialogs/quantity_dialog.h"
#include "screens/sales/panel_parts.h"
#include "screens/sales/sales_catalog.h"
#include "theme/app_theme.h"
#include "widgets/hinted_scroll_bar.h"
#include "widgets/key_router.h"
#include "widgets/ui_kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using SalesPanelParts::boxed;
using SalesPanelParts::bsPlain;
using SalesPanelParts::hbox;
using UiKit::label;

CartPanel::CartPanel(SalesCart &cart, Actions actions, QWidget *parent)
    : QFrame(parent), _state(cart), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("salesCartPanel"));
    // The frame sheet is given the object name set just above, so the two names must stay the
    // same.
    setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("salesCartPanel"), Colors::surface, Colors::border, 14));
    QFrame *panel = this;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *scanner = boxed(QStringLiteral("scannerStatus"), Colors::primaryLight, Colors::primaryPale, 10, panel);
    auto *scannerColumn = new QVBoxLayout(scanner);
    scannerColumn->setContentsMargins(12, 8, 12, 8);
    scannerColumn->setSpacing(2);
    auto *ready = new QFrame(scanner);
    ready->setObjectName(QStringLiteral("scannerDot"));
    ready->setFixedSize(8, 8);
    ready->setStyleSheet(AppTheme::Sheets::fill(Colors::success, 4));
    auto *readyRow =
        hbox(scanner, 8,
             {UiKit::iconLabel(Icons::qrCodeScanner, 18, Colors::primary, scanner),
              label(QStringLiteral("Lector físico / Wi-Fi listo"), 13, 700, Colors::primaryDeep, scanner), ready});
    // The cast relies on hbox laying the row out with a QHBoxLayout; the trailing stretch keeps
    // icon, text and dot packed at the left.
    static_cast<QHBoxLayout *>(readyRow->layout())->addStretch(1);
    scannerColumn->addWidget(readyRow);
    _lastScanLine = UiKit::elidedLabel(QString(), 12, 400, Colors::body, scanner);
    _lastScanLine->setObjectName(QStringLiteral("lastScan"));
    // Plain text, so a scanned code that happens to contain markup characters is shown as typed
    // and never read as rich text.
    _lastScanLine->setTextFormat(Qt::PlainText);
    scannerColumn->addWidget(_lastScanLine);
    column->addWidget(scanner);

    // The heading lies on the panel's flat fill: a new count paints the heading alone, not the
    // rounded panel beneath its badge.
    auto *headerRow = new QWidget(panel);
    SalesPanelParts::fillFlat(headerRow, Colors::surface);
    auto *header = new QHBoxLayout(headerRow);
    header->setContentsMargins(0, 0, 0, 0);
    // Same gap as the panel's column (8), so the heading lines up with the blocks above and below
    // it.
    header->setSpacing(column->spacing());
    header->addWidget(label(QStringLiteral("Venta actual"), 16, 700, Colors::heading, headerRow));
    _cartCount = SalesPanelParts::figure(11, 700, Colors::primaryDeep, headerRow);
    _cartCount->setObjectName(QStringLiteral("cartCount"));
    _cartCount->setStyleSheet(AppTheme::Sheets::fill(Colors::primarySoft, 9) + QStringLiteral(" padding: 2px 8px;"));
    _cartCount->setAttribute(Qt::WA_NoSystemBackground, false); // the badge is its background
    header->addWidget(_cartCount);
    header->addStretch(1);
    auto *sweep =
        UiKit::iconButton(QString(), Icons::cleaningServices, Colors::caption, QStringLiteral("cartSweep"), headerRow);
    connect(sweep, &QPushButton::clicked, this, [this] { _actions.sweep(); });
    header->addWidget(sweep);
    column->addWidget(headerRow);

    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("cartScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(AppTheme::Sheets::historyScroll());
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No stop of its own: the lines inside it are the stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Created without a parent: setWidget below hands it to the scroll area, which then owns it
    // and deletes it with itself.
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("salesCart"));
    rows->setFocusPolicy(Qt::NoFocus); // a stop while there are lines (redrawCart)
    UiKit::markKeyboardRows(rows);
    // The panel watches this widget's FocusIn and FocusOut to show or hide the selected line
    // (eventFilter).
    rows->installEventFilter(this);
    _cartLines = rows;
    _cartRows = new QVBoxLayout(rows);
    _cartRows->setContentsMargins(0, 0, 0, 0);
    _cartRows->setSpacing(0);
    _cartEmpty = new QWidget(rows);
    _cartEmpty->setObjectName(QStringLiteral("cartEmpty"));
    // On the view's own fill: the words painted again after every sale copy what they painted.
    SalesPanelParts::fillFlat(_cartEmpty, Colors::surface);
    auto *emptyColumn = new QVBoxLayout(_cartEmpty);
    emptyColumn->setContentsMargins(0, 40, 0, 0);
    auto *cartIcon = UiKit::iconLabel(Icons::shoppingCart, 56, Colors::borderStrong, _cartEmpty);
    cartIcon->setAlignment(Qt::AlignCenter);
    SalesPanelParts::plainText(cartIcon);
    emptyColumn->addWidget(cartIcon);
    // The two empty-cart captions, each as text, pixel size, weight and colour.
    for (auto [text, size, weight, color] : {std::tuple{"El carrito está vacío", 16, 700, Colors::body},
                                             {"Agrega productos desde la izquierda", 13, 400, Colors::hint}}) {
        QLabel *l = SalesPanelParts::figure(size, weight, color, _cartEmpty);
        // fromUtf8 because the captions hold non-ASCII characters.
        l->setText(QString::fromUtf8(text));
        l->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(l);
    }
    _cartRows->addWidget(_cartEmpty);
    _rowsBox = new QWidget(rows);
    _rowsBox->setObjectName(QStringLiteral("cartLines"));
    _rowsBox->setFocusPolicy(Qt::NoFocus);
    _rowsColumn = new QVBoxLayout(_rowsBox);
    _rowsColumn->setContentsMargins(0, 0, 0, 0);
    _rowsColumn->setSpacing(0);
    // Hidden until redrawCart first sees a non-empty cart.
    _rowsBox->hide();
    _cartRows->addWidget(_rowsBox);
    // The stretch keeps the empty view and the lines at the top when they are shorter than the
    // view.
    _cartRows->addStretch(1);
    UiKit::keepScrollBarHints(scroll);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    _cartScroll = scroll;
    // The lines' view lies on the panel's own fill: it fills itself with it (eventFilter), so a
    // change of the lines paints the view alone, not the panel and the page beneath it too.
    scroll->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    scroll->viewport()->installEventFilter(this);
    // The lines grow past their view: their focus ring goes around the view, in the panel's margin.
    AppTheme::setFocusRingFrame(rows, scroll);

    column->addWidget(UiKit::divider(panel));
    auto *frequentHeader = new QHBoxLayout;
    frequentHeader->addWidget(label(QStringLiteral("Productos frecuentes"), 13, 700, Colors::bodyStrong, panel), 1);
    auto *verTodos = UiKit::textButton(QStringLiteral("Ver todos"), Colors::primary, 2, 6, Colors::primaryLight, panel);
    verTodos->setObjectName(QStringLiteral("frequentAll"));
    frequentHeader->addWidget(verTodos);
    column->addLayout(frequentHeader);

    auto *frequent = new QScrollArea(panel);
    frequent->setObjectName(QStringLiteral("frequentStrip"));
    // Tall enough for the 84-pixel cards built in redrawFrequent.
    frequent->setFixedHeight(90);
    frequent->setWidgetResizable(true);
    frequent->setFrameShape(QFrame::NoFrame);
    frequent->setStyleSheet(AppTheme::Sheets::historyScroll());
    frequent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *frequentContent = new QWidget;
    _frequentRow = new QHBoxLayout(frequentContent);
    _frequentRow->setContentsMargins(0, 0, 0, 0);
    _frequentRow->setSpacing(8);
    // Shown until redrawFrequent gets at least one product; cards are inserted ahead of it, so it
    // and the stretch stay after them.
    _frequentEmpty = label(QStringLiteral("Sembrando catálogo..."), 12, 400, Colors::hint, frequentContent);
    _frequentEmpty->setObjectName(QStringLiteral("frequentEmpty"));
    _frequentRow->addWidget(_frequentEmpty);
    _frequentRow->addStretch(1);
    frequent->setWidget(frequentContent);
    column->addWidget(frequent);

    // The narrowest the panel may be: a line with a short name and an ordinary amount; a wider
    // line widens it (redrawCart).
    CartRow *probe = _buildCartRow(0);
    // The probe has an empty name because the name elides and never sets the width; the tag is the
    // longer "MAYOR", the quantity has two digits and both amounts are 9999.99.
    _fillCartRow(probe, QString(), QStringLiteral("MAYOR"), 99, bsPlain(9999.99), bsPlain(9999.99));
    _baseLineWidth = probe->minimumSizeHint().width();
    // The reference length for _updateMinimumWidth; the unit price is compared against this plus 4
    // because _fillCartRow appends " c/u".
    _baseAmountLength = int(bsPlain(9999.99).size());
    // The probe has no parent, so it must be deleted here; its button connections go with it.
    delete probe;
    // No notification yet: nobody is laid out around the panel while it is being built.
    _updateMinimumWidth(false);
    // Bound last, once _cartLines exists, since every binding is made on it.
    _bindLineKeys();
}

void CartPanel::_bindLineKeys()
{
    auto &router = KeyRouter::instance();
    // Yields the selected index only while it lies inside the cart; -1, or an index left past the
    // end before redrawCart runs, makes each key below do nothing.
    const auto selected = [this]() -> std::optional<size_t> {
        if (_selectedLine < 0 || size_t(_selectedLine) >= _state.cart.size())
            return std::nullopt;
        return size_t(_selectedLine);
    };
    router.bind(_cartLines, QKeyCombination(Qt::Key_Up), [this] { _moveSelection(-1); });
    router.bind(_cartLines, QKeyCombination(Qt::Key_Down), [this] { _moveSelection(1); });
    // Both the main Return key and the keypad's Enter open the quantity dialog.
    for (const QKeyCombination enter :
         {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)}) {
        router.bind(_cartLines, enter, [this, selected] {
            // The Enter that closed a scanned code belongs to the code.
            if (_actions.keyEndedCode && _actions.keyEndedCode())
                return;
            if (const auto i = selected())
                _actions.editQuantity(_state.cart[*i].producto.codigoBarras);
        });
    }
    router.bind(_cartLines, QKeyCombination(Qt::Key_Delete), [this, selected] {
        if (const auto i = selected())
            _removeLine(*i);
    });
    // Plus is bound plain, with Shift (keyboards where + is a shifted key) and on the keypad.
    for (const QKeyCombination plus : {QKeyCombination(Qt::Key_Plus), QKeyCombination(Qt::ShiftModifier, Qt::Key_Plus),
                                       QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus)}) {
        router.bind(_cartLines, plus, [this, selected] {
            if (const auto i = selected())
                _increase(*i);
        });
    }
    for (const QKeyCombination minus :
         {QKeyCombination(Qt::Key_Minus), QKeyCombination(Qt::KeypadModifier, Qt::Key_Minus)}) {
        router.bind(_cartLines, minus, [this, selected] {
            if (const auto i = selected())
                _decrease(*i);
        });
    }
}

void CartPanel::_increase(size_t i)
{
    auto &item = _state.cart[i];
    // No stock check here: the sale checks the stock again.
    if (item.cantidad >= kMaxCantidad)
        return;
    ++item.cantidad;
    _actions.linesChanged();
}

void CartPanel::_decrease(size_t i)
{
    auto &item = _state.cart[i];
    // A quantity of 1 removes the line instead of reaching 0; lines after it move up one place,
    // and the rows catch up when the page redraws after linesChanged.
    if (item.cantidad > 1)
        --item.cantidad;
    else
        _state.cart.erase(_state.cart.begin() + std::ptrdiff_t(i));
    _actions.linesChanged();
}

void CartPanel::_removeLine(size_t i)
{
    _state.cart.erase(_state.cart.begin() + std::ptrdiff_t(i));
    _actions.linesChanged();
}

bool CartPanel::_linesHaveFocus() const { return _cartLines->hasFocus(); }

void CartPanel::_moveSelection(int step)
{
    const int n = int(_state.cart.size());
    if (n == 0)
        return;
    const int to = std::clamp(_selectedLine + step, 0, n - 1);
    if (to == _selectedLine)
        return;
    _selectedLine = to;
    _showSelection();
}

void CartPanel::_showSelection()
{
    const bool focused = _linesHaveFocus();
    for (size_t i = 0; i < _cartRowWidgets.size(); ++i)
        _cartRowWidgets[i]->setSelected(focused && int(i) == _selectedLine);
    if (focused && _selectedLine >= 0 && size_t(_selectedLine) < _cartRowWidgets.size())
        _cartScroll->ensureWidgetVisible(_cartRowWidgets[size_t(_selectedLine)], 0, 0);
}

bool CartPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport is opaque (see constructor), so nothing is drawn beneath it; its dirty area is
    // filled here first. The painter ends with this block, before the event goes on to the
    // viewport's own painting.
    if (_cartScroll && watched == _cartScroll->viewport() && event->type() == QEvent::Paint) {
        QPainter painter(_cartScroll->viewport());
        painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), QColor(Colors::surface));
    }
    if (watched == _cartLines && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Focus arriving with nothing selected picks the first line; FocusOut only re-runs
        // _showSelection, which clears the highlight.
        if (event->type() == QEvent::FocusIn && _selectedLine < 0 && !_state.cart.empty())
            _selectedLine = 0;
        _showSelection();
    }
    // The event is never consumed, so the viewport still paints and the lines widget still handles
    // its focus change.
    return QFrame::eventFilter(watched, event);
}

void CartPanel::redrawScanStatus(const std::optional<QString> &lastScannedCode)
{
    const QString text = lastScannedCode
                             ? QStringLiteral("Último escaneo: ") + *lastScannedCode
                             : QStringLiteral("Escanea códigos en cualquier momento sin hacer clic en buscar.");
    // An unchanged text returns before setText and the recolour, so a repeated call repaints
    // nothing.
    if (_lastScanLine->text() == text)
        return;
    _lastScanLine->setText(text);
    UiKit::setLabelColor(_lastScanLine, lastScannedCode ? Colors::primaryDeep : Colors::body);
}

void CartPanel::redrawFrequent(const std::vector<Producto> &productos, double tasa)
{
    // At most five cards, even for a longer catalogue.
    const size_t n = std::min<size_t>(5, productos.size());
    // A key of the rate and each shown product's id, name and price at 17 significant digits, so
    // any change to a shown value changes the key and a call with the same data returns at the
    // comparison below.
    QString shown = QString::number(tasa, 'g', 17);
    for (size_t i = 0; i < n; ++i)
        shown += QLatin1Char('|') + productos[i].id + QLatin1Char('|') + productos[i].nombre +
                 QString::number(productos[i].precioDolar, 'g', 17);
    if (shown == _frequentShown)
        return;
    _frequentShown = shown;
    _frequentEmpty->setVisible(n == 0);
    while (static_cast<size_t>(_frequentCards.size()) > n)
        delete _frequentCards.takeLast();
    while (static_cast<size_t>(_frequentCards.size()) < n) {
        const int i = static_cast<int>(_frequentCards.size());
        auto *card = new QPushButton;
        // Card i reports index i to addFrequent, the product's position in the list shown.
        card->setObjectName(QStringLiteral("frequent_%1").arg(i));
        card->setFixedSize(80, 84);
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(AppTheme::Sheets::segmentButton());
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(4, 6, 4, 6);
        column->setSpacing(2);
        auto *icon = UiKit::iconLabel(Icons::shoppingBag, 24, Colors::body, card);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setAlignment(Qt::AlignCenter);
        auto *name = new UiKit::ElidedLabel(card);
        name->setObjectName(QStringLiteral("name"));
        name->setAlignment(Qt::AlignCenter);
        name->setFont(AppTheme::font(11, 600));
        auto *price = label(QString(), 10, 600, Colors::primaryDeep, card);
        price->setObjectName(QStringLiteral("price"));
        price->setAlignment(Qt::AlignCenter);
        for (QWidget *w : {static_cast<QWidget *>(icon), static_cast<QWidget *>(name), static_cast<QWidget *>(price)}) {
            // Let clicks on the icon, name and price fall through to the card button.
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(w);
        }
        connect(card, &QPushButton::clicked, this, [this, i] { _actions.addFrequent(i); });
        // Inserting at position i keeps the cards in order ahead of the empty label and the
        // stretch.
        _frequentRow->insertWidget(i, card);
        _frequentCards << card;
    }
    for (size_t i = 0; i < n; ++i) {
        const Producto &p = productos[i];
        QPushButton *card = _frequentCards[static_cast<int>(i)];
        // The card's labels are found again by the object names given when it was built.
        card->findChild<QLabel *>(QStringLiteral("icon"))
            ->setPixmap(UiKit::icon(SalesCatalog::productIcon(p.nombre), Colors::body, 24, card));
        card->findChild<QLabel *>(QStringLiteral("name"))->setText(p.nombre);
        // The dollar price converted at tasa and formatted by bsPlain.
        card->findChild<QLabel *>(QStringLiteral("price"))->setText(bsPlain(p.precioDolar * tasa));
    }
}

CartRow *CartPanel::_buildCartRow(int i)
{
    auto *row = new CartRow;
    row->setObjectName(QStringLiteral("cartRow_%1").arg(i));
    // Each button captures the row's position i, not a line; since rows are reused by position, a
    // click acts on whichever line is at i at that moment.
    connect(row->qty(), &QPushButton::clicked, this, [this, i] {
        if (static_cast<size_t>(i) < _state.cart.size())
            _actions.editQuantity(_state.cart[static_cast<size_t>(i)].producto.codigoBarras);
    });
    connect(row->plus(), &QPushButton::clicked, this, [this, i] { _increase(size_t(i)); });
    connect(row->minus(), &QPushButton::clicked, this, [this, i] { _decrease(size_t(i)); });
    connect(row->remove(), &QPushButton::clicked, this, [this, i] { _removeLine(size_t(i)); });
    connect(row->mayor(), &QPushButton::clicked, this, [this, i] {
        auto &item = _state.cart[static_cast<size_t>(i)];
        item.isMayor = !item.isMayor;
        _actions.linesChanged();
    });
    return row;
}

void CartPanel::_fillCartRow(CartRow *row, const QString &nombre, const QString &tag, int64_t cantidad,
                             const QString &unitPrice, const QString &subtotal)
{
    // The " c/u" suffix is why _updateMinimumWidth allows the unit price four more characters than
    // the subtotal.
    row->setTexts(nombre, unitPrice + QStringLiteral(" c/u"), subtotal);
    row->qty()->setText(QString::number(cantidad));
    row->mayor()->setText(tag);
}

void CartPanel::_updateMinimumWidth(bool notify)
{
    // A line whose texts are no longer than the ordinary line's (digits are as wide as its 9s)
    // needs no more room than it: only a longer one is measured.
    int line = _baseLineWidth;
    // Bounded by both sizes, since rows may outnumber the cart (hidden spares) and the cart may
    // outgrow the rows until redrawCart runs.
    for (size_t i = 0; i < _state.cart.size() && i < _cartRowWidgets.size(); ++i) {
        const CartRow *row = _cartRowWidgets[i];
        // Only a line longer than the probe's texts is measured: a subtotal longer than
        // bsPlain(9999.99), a unit price longer than that plus " c/u", or a quantity of three or
        // more digits such as 100.
        const bool longer = row->subtotalText().size() > _baseAmountLength ||
                            row->unitPriceText().size() > _baseAmountLength + 4 || row->qty()->text().size() > 2;
        if (longer)
            line = std::max(line, row->minimumSizeHint().width());
    }
    // The panel's left and right margins (14 each) and the vertical scroll bar's width are added
    // to the widest line.
    const QMargins m = layout()->contentsMargins();
    // Polished first so the scroll bar's size hint reflects its style sheet.
    _cartScroll->verticalScrollBar()->ensurePolished();
    const int width = line + m.left() + m.right() + _cartScroll->verticalScrollBar()->sizeHint().width();
    // An unchanged width skips updateGeometry and the notification.
    if (width == _minimumWidth)
        return;
    _minimumWidth = width;
    updateGeometry();
    // Only redrawCart asks to notify, and only when the page gave a handler.
    if (notify && _actions.minimumWidthChanged)
        _actions.minimumWidthChanged();
}

QSize CartPanel::minimumSizeHint() const
{
    QSize hint = QFrame::minimumSizeHint();
    // Never narrower than the layout's own minimum, nor than the measured line width.
    hint.setWidth(std::max(hint.width(), _minimumWidth));
    return hint;
}

void CartPanel::redrawCart(bool ventaMayorEnabled)
{
    const auto &cart = _state.cart;
    // Rows are kept and rewritten; rows beyond the cart are hidden for the next lines, and only
    // a cart longer than ever before builds new ones. An empty cart hides the lines' block alone
    // and leaves its rows as they were.
    if (cart.empty()) {
        _rowsBox->setVisible(false);
    } else {
        for (size_t i = cart.size(); i < _cartRowWidgets.size(); ++i)
            _cartRowWidgets[i]->setVisible(false);
        _rowsBox->setVisible(true);
    }
    while (_cartRowWidgets.size() < cart.size()) {
        // Rows are only appended, so insert position i is also the end of _rowsColumn.
        const int i = static_cast<int>(_cartRowWidgets.size());
        CartRow *row = _buildCartRow(i);
        _rowsColumn->insertWidget(i, row);
        _cartRowWidgets.push_back(row);
    }
    for (size_t i = 0; i < cart.size(); ++i) {
        CartRow *row = _cartRowWidgets[i];
        row->setVisible(true);
        const CartItem &line = cart[i];
        // setIcon skips an unchanged icon code, so rewriting the same product costs nothing.
        row->setIcon(SalesCatalog::productIcon(line.producto.nombre));
        QPushButton *mayor = row->mayor();
        mayor->setVisible(ventaMayorEnabled);
        const QString tag = line.isMayor ? QStringLiteral("MAYOR") : QStringLiteral("DETAL");
        // Read before _fillCartRow overwrites the text. A new row's tag text starts empty, so its
        // first fill always counts as changed and gets a sheet.
        const bool tagChanged = mayor->text() != tag;
        // Amounts are the line's dollar unit price and subtotal multiplied by the cart's rate.
        _fillCartRow(row, line.producto.nombre, tag, line.cantidad, bsPlain(line.unitPrice() * _state.tasa),
                     bsPlain(line.subtotal() * _state.tasa));
        if (tagChanged) {
            // The sheet is replaced only when the tag flips, so an unchanged tag is not restyled
            // on every redraw.
            mayor->setStyleSheet(
                line.isMayor
                    ? AppTheme::Sheets::ghostButton(Colors::purple, QStringLiteral("2px 6px"), 6, Colors::purpleLight)
                    : AppTheme::Sheets::ghostButton(Colors::successDark, QStringLiteral("2px 6px"), 6,
                                                    Colors::successLight));
        }
    }
    _cartEmpty->setVisible(cart.empty());
    _cartCount->setText(QStringLiteral("%1 productos").arg(cart.size()));
    // A removed line hands the selection to the one that takes its place (the one before it when
    // it was the last); an empty cart is no stop.
    _selectedLine = cart.empty() ? -1 : std::min(_selectedLine, int(cart.size()) - 1);
    // TabFocus only, so the lines take focus by keyboard, not from clicking their buttons.
    _cartLines->setFocusPolicy(cart.empty() ? Qt::NoFocus : Qt::TabFocus);
    _showSelection();
    // Runs after the rows are filled, since it measures their texts and size hints.
    _updateMinimumWidth(true);
}
