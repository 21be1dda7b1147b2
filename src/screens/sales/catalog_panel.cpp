/*
 * Builds the sales page's catalogue panel and keeps its widgets in step with a catalogue it only
 * reads. User gestures leave through the Actions callbacks. The page then changes the catalogue
 * through replaceRows and calls redrawList, redrawChips, checkSelectedChip or redrawWifi. An event
 * filter on the list's viewport hangs deferred work on the list's paints: preparing the search
 * texts and making the remaining chips each run on a zero-delay timer after a Paint event. The
 * same filter turns a left-button release over a card's add button into an add. repaintCardsOf
 * updates only the on-screen cards whose catalogue positions are listed.
 */
#include "screens/sales/catalog_panel.h"

#include "screens/sales/catalog_model.h"
#include "screens/sales/sales_catalog.h"
#include "theme/app_theme.h"
#include "widgets/field_row.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

namespace {
constexpr int kSearchTextRoom = 80; // the catalogue search's text area beside its icon, at the least
} // namespace

CatalogPanel::CatalogPanel(const SalesCatalog &catalog, const double &tasa, Actions actions, QWidget *parent)
    : QFrame(parent), _catalog(catalog), _actions(std::move(actions))
{
    // Every child below is parented to this frame, so Qt deletes them with the panel.
    QFrame *panel = this;
    setObjectName(QStringLiteral("salesCatalogPanel"));
    setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("salesCatalogPanel"), Colors::surface, Colors::border, 14));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto *close =
        UiKit::iconButton(QString(), Icons::chevronLeft, Colors::body, QStringLiteral("closeCatalogPanel"), panel);
    close->setToolTip(QStringLiteral("Cerrar panel de productos"));
    connect(close, &QPushButton::clicked, this, [this] { _actions.close(); });
    _search = UiKit::inputField(QStringLiteral("Buscar por nombre o código..."), Icons::search, panel);
    _search->setObjectName(QStringLiteral("catalogSearch"));
    // Every change to the field's text reaches the page here, whether typed or set through
    // setSearchText.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) { _actions.searchChanged(text); });
    auto *camera = UiKit::iconButton(QString(), Icons::camera, Colors::body, QStringLiteral("cameraButton"), panel);
    camera->setToolTip(QStringLiteral("Abrir cámara / Ingreso manual"));
    connect(camera, &QPushButton::clicked, this, [this] { _actions.camera(); });
    auto *wifi = UiKit::iconButton(QString(), Icons::wifiOff, Colors::body, QStringLiteral("wifiButton"), panel);
    _wifiButton = wifi;
    connect(wifi, &QPushButton::clicked, this, [this] { _actions.wifi(); });
    auto *filter = UiKit::iconButton(QString(), Icons::filterList, Colors::body, QStringLiteral("filterButton"), panel);
    filter->setToolTip(QStringLiteral("Filtrar productos"));
    // On a narrow panel the search field takes a line of its own under the buttons, so that it
    // keeps room to read a query.
    auto *tools = new UiKit::FieldRow(panel);
    tools->setObjectName(QStringLiteral("catalogTools"));
    tools->setSpacing(4);
    tools->addBefore(close);
    tools->setField(_search, kSearchTextRoom, false);
    for (QWidget *w : {static_cast<QWidget *>(camera), static_cast<QWidget *>(wifi), static_cast<QWidget *>(filter)})
        tools->addAfter(w);
    column->addWidget(tools);

    _chipScroll = new QScrollArea(panel);
    _chipScroll->setObjectName(QStringLiteral("categoryChips"));
    _chipScroll->setWidgetResizable(true);
    _chipScroll->setFrameShape(QFrame::NoFrame);
    _chipScroll->setStyleSheet(AppTheme::Sheets::historyScroll());
    _chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipScroll->setFixedHeight(36);
    _chipScroll->setVisible(false); // no chips until products are loaded
    auto *chips = new QWidget;
    _chipRow = new QHBoxLayout(chips);
    _chipRow->setContentsMargins(0, 0, 0, 0);
    _chipRow->setSpacing(6);
    // The stretch starts alone in the row. addChip inserts each chip at the index equal to the
    // chip count, which keeps the chips in order ahead of the stretch and packed to the left.
    _chipRow->addStretch(1);
    _chipScroll->setWidget(chips);
    column->addWidget(_chipScroll);

    column->addWidget(label(QStringLiteral("Resultados de búsqueda"), 13, 700, Colors::bodyStrong, panel));

    _list = new QListView(panel);
    _list->setObjectName(QStringLiteral("salesCatalog"));
    // The list takes no focus and has no selection; the highlighted card is the catalogue's
    // selectedIndex, painted by the delegate.
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setStyleSheet(AppTheme::Sheets::scrollTransparent());
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The model and delegate are children of the list and keep references to the catalogue and the
    // rate, which is why both must outlive the panel.
    _model = new CatalogModel(_catalog, _list);
    _list->setModel(_model);
    _list->setItemDelegate(new CatalogDelegate(*_model, _catalog, tasa, _list));
    // Only the card's add button adds; the card itself does nothing (see eventFilter).
    _list->viewport()->installEventFilter(this);
    column->addWidget(_list, 1);

    auto *loading = new QWidget(panel);
    loading->setObjectName(QStringLiteral("catalogLoading"));
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->addStretch(1);
    loadingRow->addWidget(new UiKit::Spinner(28, 3, loading));
    loadingRow->addStretch(1);
    _loading = loading;
    // The loading indicator, the empty text and the list each take stretch 1 in the same column,
    // and redrawList shows exactly one of the three.
    column->addWidget(loading, 1);
    _empty = label(QStringLiteral("No se encontraron productos."), 13, 500, Colors::hint, panel);
    _empty->setObjectName(QStringLiteral("catalogEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    column->addWidget(_empty, 1);

    auto *all = UiKit::textButton(QStringLiteral("Ver todos los productos"), Colors::primary, 6, 8,
                                  Colors::primaryLight, panel);
    all->setObjectName(QStringLiteral("verTodos"));
    all->setIcon(QIcon(UiKit::icon(Icons::arrowForward, Colors::primary, 16, panel)));
    // Right-to-left direction puts the arrow icon after the text.
    all->setLayoutDirection(Qt::RightToLeft);
    connect(all, &QPushButton::clicked, this, [this] { _actions.showAll(); });
    column->addWidget(all);
}

void CatalogPanel::setSearchText(const QString &text)
{
    // setText would move the cursor and report a change through searchChanged; an equal text is
    // left alone.
    if (_search->text() != text)
        _search->setText(text);
}

void CatalogPanel::replaceRows(const std::function<void()> &change)
{
    _model->replace(change);
    // Arms the filter so the next paint of the list queues prepareSearch, after the new rows are
    // on screen.
    _searchToPrepare = true;
}

void CatalogPanel::scrollToTop() { _list->scrollToTop(); }

void CatalogPanel::repaintCardsOf(const std::vector<uint32_t> &positions)
{
    // Nothing is done while the list is hidden (loading or empty) or when no position is given.
    if (!_list->isVisible() || positions.empty())
        return;
    const QRect shown = _list->viewport()->rect();
    const int rows = static_cast<int>(_catalog.rows().size());
    // The walk starts at the row under the viewport's top-left corner and stops at the first card
    // outside the visible area. An empty spot there gives row -1, so the loop does not run. Each
    // row's catalogue position, rows()[row], is compared with the list; e.g. positions {7} repaint
    // only the visible card showing position 7.
    for (int row = _list->indexAt(shown.topLeft()).row(); row >= 0 && row < rows; ++row) {
        const QRect card = _list->visualRect(_model->index(row, 0));
        if (!card.intersects(shown))
            break;
        if (std::find(positions.begin(), positions.end(), _catalog.rows()[size_t(row)]) != positions.end())
            _list->viewport()->update(card);
    }
}

void CatalogPanel::redrawList(bool loading)
{
    _loading->setVisible(loading);
    _empty->setVisible(!loading && _catalog.rows().empty());
    _list->setVisible(!loading && !_catalog.rows().empty());
    _list->viewport()->update(); // the highlight and the prices follow the state
}

void CatalogPanel::redrawChips()
{
    // Deleting a widget also takes it out of its layout, so the row is back to the stretch alone.
    for (QPushButton *chip : _chips)
        delete chip;
    _chips.clear();
    // Chips still pending from an earlier build are dropped, so they cannot join the new set.
    _chipsToAdd.clear();
    _chipScroll->setVisible(!_catalog.empty());
    if (_catalog.empty())
        return;
    QStringList all{SalesCatalog::kTodas};
    all += _catalog.categorias();
    // The chips the row can show at once (as wide as the window, and one more) are made now, the
    // others after the list's next paint, so that a first visit paints its rows first.
    const int room = std::max(width(), window()->width());
    int shownWidth = 0;
    qsizetype made = 0;
    for (; made < all.size() && shownWidth <= room; ++made) {
        addChip(all[made]);
        shownWidth += _chips.back()->sizeHint().width() + _chipRow->spacing();
    }
    // The rest wait in _chipsToAdd until the event filter sees the list paint.
    _chipsToAdd = all.mid(made);
    if (_catalog.rows().empty())
        addLaterChips(); // no list to paint
}

void CatalogPanel::addChip(const QString &categoria)
{
    auto *chip = UiKit::textButton(categoria, Colors::body, 4, 12, Colors::muted, nullptr);
    chip->setObjectName(QStringLiteral("chip_") + categoria);
    chip->setCheckable(true);
    // A chip starts checked only when it names the catalogue's selected category.
    chip->setChecked(categoria == _catalog.selectedCategory());
    chip->setStyleSheet(AppTheme::Sheets::segmentButton());
    connect(chip, &QPushButton::clicked, this, [this, categoria] { _actions.selectCategory(categoria); });
    _chipRow->insertWidget(static_cast<int>(_chips.size()), chip);
    _chips << chip;
}

void CatalogPanel::addLaterChips()
{
    // exchange empties the pending list before the loop, so a second queued call (several paints
    // can queue one each) finds nothing to add.
    const QStringList later = std::exchange(_chipsToAdd, {});
    for (const QString &categoria : later)
        addChip(categoria);
}

void CatalogPanel::checkSelectedChip()
{
    for (QPushButton *chip : _chips)
        chip->setChecked(chip->text() == _catalog.selectedCategory());
}

void CatalogPanel::redrawWifi(bool running)
{
    // The running property is unset until the first call, so the first call always draws; a later
    // call with the same state returns without touching the icon.
    if (_wifiButton->property("running").isValid() && _wifiButton->property("running").toBool() == running)
        return;
    _wifiButton->setProperty("running", running);
    _wifiButton->setIcon(QIcon(UiKit::icon(running ? Icons::wifi : Icons::wifiOff,
                                           running ? Colors::success : Colors::body, 20, _wifiButton)));
    _wifiButton->setToolTip(running ? QStringLiteral("📱 Wi-Fi activo — Esperando iPhone")
                                    : QStringLiteral("Conectar iPhone por Wi-Fi"));
}

bool CatalogPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The flag is cleared before scheduling, so only the first paint after replaceRows queues
    // prepareSearch; the zero-delay timer runs it once this paint has finished.
    if (_searchToPrepare && _list && watched == _list->viewport() && event->type() == QEvent::Paint) {
        _searchToPrepare = false;
        QTimer::singleShot(0, this, [this] { _catalog.prepareSearch(); });
    }
    // This check stays true until the queued call empties _chipsToAdd, so paints in between can
    // queue more calls; addLaterChips leaves those with nothing to do.
    if (!_chipsToAdd.isEmpty() && _list && watched == _list->viewport() && event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, [this] { addLaterChips(); });
    // A click released on a result card's add button adds that product.
    if (_list && watched == _list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        const QModelIndex index = _list->indexAt(at);
        // The released button must be the left one, and the row must be within the catalogue's
        // current count, before the card's add rectangle is tested in viewport coordinates.
        const int row = index.row();
        if (mouse->button() == Qt::LeftButton && index.isValid() && row < static_cast<int>(_catalog.rows().size()) &&
            CatalogDelegate::addButtonRect(_list->visualRect(index)).contains(at)) {
            // The product is copied before the action runs, so the action may change the
            // catalogue's rows.
            const Producto producto = _catalog.rowProducto(row);
            _actions.add(producto);
        }
    }
    // The event is never consumed: paints and releases still reach the viewport.
    return QFrame::eventFilter(watched, event);
}
