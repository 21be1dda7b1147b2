/*
 * Implements a modal product editor card that creates or edits one product. The line edits hold
 * text, and `_model` (a ProductPriceModel) holds the same texts in `fields` plus the choices:
 * category, cost currency, cost mode and IVA. Each user edit runs through _edited: _pull copies
 * the widget texts into the model, the model recalculates, _push writes back the texts that
 * changed and _redraw brings every other widget in line. The card first shows a spinner while
 * _loadPrefs reads categories and price preferences, then swaps in the editor. A barcode can
 * arrive from the scanner stream, the camera dialog or the keyboard. _saveProduct stores through
 * the model and leaves through _closeEditor, and a static flag keeps a second editor from opening.
 */
#include "screens/common/product_editor.h"

#include "core/errors.h"
#include "core/log.h"
#include "services/barcode_scanner_controller.h"
#include "services/database_service.h"
#include "theme/app_theme.h"
#include "utils/identifiers.h"
#include "widgets/camera_scan_dialog.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"
#include "widgets/ui_kit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {
using namespace AppTheme;

// The tab area has a fixed size, so switching tabs never resizes the card; a tab that does not fit
// scrolls instead.
constexpr int kContentWidth = 580;
constexpr int kContentHeight = 380;
// How long the snackbars stay: the "captured" confirmation for a scanned code, and the warning
// after a save whose follow-up failed.
constexpr int kCapturedCodeMs = 1000;
constexpr int kWarningMs = 4000;

// Plain text, so a product or category name is never read as rich text.
QLabel *plainText(const QString &text, int size, int weight, QRgb color, QWidget *parent)
{
    QLabel *l = UiKit::label(text, size, weight, color, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A tab's page: a column that scrolls vertically when it does not fit.
QWidget *scrollingPage(QVBoxLayout **column, QWidget *parent)
{
    // The column comes back through `column`. Callers reach the scrolled content widget as its
    // parentWidget() and use it as the parent for the rows they add.
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(2, 12, 12, 8);
    (*column)->setSpacing(12);
    scroll->setWidget(content);
    return scroll;
}

// The effect's presence doubles as the dimmed state, and _redraw reads it back. Qt deletes a
// widget's previous graphics effect when a new one, or nullptr, is set, so repeated calls leave no
// effects behind.
void setDimmed(QWidget *widget, bool dimmed)
{
    if (dimmed) {
        auto *effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(0.5);
        widget->setGraphicsEffect(effect);
    } else {
        widget->setGraphicsEffect(nullptr);
    }
}
} // namespace

// Set by the constructor and cleared by the destructor. While it is set, open returns at once, so
// a repeated request does not stack a second editor.
bool ProductDialogWidget::s_open = false;

// Returns a generator rather than an id: each call of the returned function yields a new record
// id.
std::function<QString()> ProductDialogWidget::defaultUuid()
{
    return [] { return Identifiers::newRecordId(); };
}

// The host's Escape and tap-outside closing are off, because the card binds Escape itself and must
// ignore it during a save.
QCoro::Task<void> ProductDialogWidget::open(Params params)
{
    if (s_open)
        co_return;
    auto *card = new ProductDialogWidget(std::move(params));
    auto showing = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = false});
    co_await std::move(showing);
}

// The model starts from a copy of the edited product (nullopt for a new one) and from
// `initialBarcode`. The card keeps `params` itself, so the product pointer and callbacks stay
// reachable until it closes.
ProductDialogWidget::ProductDialogWidget(Params params, QWidget *parent)
    : DialogCard(QStringLiteral("productDialog"),
                 {.margins = {28, 24, 28, 20}, .spacing = -1, .radius = 20, .styleSheet = Sheets::productDialog()},
                 parent),
      _params(std::move(params)),
      _model(_params.product ? std::optional<Producto>(*_params.product) : std::nullopt, _params.initialBarcode)
{
    // Set before anything else, so an open call made while this card is being built is refused
    // too.
    s_open = true;
    QVBoxLayout *column = this->column();
    // SetFixedSize makes the card follow its content, first the small loading box and then the
    // editor.
    column->setSizeConstraint(QLayout::SetFixedSize);
    _buildLoading();
    _buildEditor();
    column->addWidget(_loading);
    column->addWidget(_editor);
    _editor->hide();
    // Shows the model's starting texts (the edited product, or the initial barcode) in the hidden
    // editor before the preferences arrive.
    _push();

    // Escape is ours, not the dialog host's: it must do nothing while a save runs.
    KeyRouter::instance().bind(this, QKeyCombination(Qt::Key_Escape), [this] {
        if (!_isSaving)
            discard();
    });

    // Started, not awaited: the coroutine runs until its first suspension and the constructor then
    // returns.
    _loadPrefs();
    // Codes from the scanner reach the card only while this subscription, held as a member, lasts.
    _scannerSubscription =
        BarcodeScannerController::stream().listen([this](const QString &text) { _onScannerText(text); });
}

ProductDialogWidget::~ProductDialogWidget() { s_open = false; }

void ProductDialogWidget::_buildLoading()
{
    _loading = new QWidget(this);
    _loading->setFixedSize(160, 100);
    auto *box = new QVBoxLayout(_loading);
    box->addWidget(new UiKit::Spinner(40, 4, _loading), 0, Qt::AlignCenter);
}

// A failure to read the categories is logged, and the editor still opens with the model's own
// categories. Any later failure is logged by the outer catch and leaves the spinner showing. After
// the await, `self` decides whether the card still exists.
QCoro::Task<void> ProductDialogWidget::_loadPrefs()
{
    QPointer<ProductDialogWidget> self(this);
    try {
        try {
            auto reading = _params.databaseService->getCategorias();
            const QStringList categorias = co_await std::move(reading);
            if (self)
                _model.addCategories(categorias);
        } catch (...) {
            Log::line(QStringLiteral("Error cargando categorías en dialog: ") + errorText(std::current_exception()));
        }
        if (!self)
            co_return;
        // A code relayed while loading already sits in the barcode field: keep it.
        _pull();
        // The order is pull, load, push: the current texts go into the model, the preferences may
        // recompute them, and the result is written back.
        _model.loadPrefs(PriceSettings::read());
        _push();
        _loading->hide();
        _editor->show();
        // Not into an editor closed meanwhile (an Escape right after the Enter that opened it).
        QTimer::singleShot(0, _nameCtrl, [name = QPointer<QLineEdit>(_nameCtrl)] {
            if (name && name->isVisible())
                name->setFocus();
        });
    } catch (...) {
        Log::line(QStringLiteral("Error al abrir el editor de productos: ") + errorText(std::current_exception()));
    }
}

// Builds one 44-pixel field. An optional prefix ("$ ", "Bs. ") is a label placed inside the field
// at x 38, transparent to the mouse, and the field's text margin is set to the label's width.
QLineEdit *ProductDialogWidget::_inputDecoration(const QString &hint, char16_t icon, const QString &prefix,
                                                 const QString &name)
{
    QLineEdit *field = UiKit::inputField(hint, icon, this);
    field->setObjectName(name);
    field->setFixedHeight(44);
    if (!prefix.isEmpty()) {
        QLabel *shown = plainText(prefix, 14, 600, Colors::caption, field);
        shown->setAttribute(Qt::WA_TransparentForMouseEvents);
        const int width = shown->sizeHint().width();
        shown->setGeometry(38, 0, width, 44);
        shown->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        field->setTextMargins(width, 0, 0, 0);
    }
    return field;
}

// Builds the header, the eleven line edits, the three tabs and the button row, then wires each
// user edit to the model. The field widgets are created here, before the tab builders place them.
void ProductDialogWidget::_buildEditor()
{
    _editor = new QWidget(this);
    auto *column = new QVBoxLayout(_editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The header lies inside the editor: the loading state shows none.
    _title = plainText(_model.isEditing() ? QStringLiteral("Editar Producto") : QStringLiteral("Crear Producto"), 22,
                       800, Colors::heading, _editor);
    _title->setObjectName(QStringLiteral("productTitle"));
    addHeaderTo(column,
                {.title = _title,
                 .subtitle = plainText(QStringLiteral("AÑADIR NUEVO AL INVENTARIO"), 11, 700, Colors::hint, _editor),
                 .trailing = new UiKit::IconBadge(Icons::add, QColor::fromRgb(Colors::primary), 44,
                                                  UiKit::IconBadge::Shape::circle, _editor)});

    _barcodeCtrl = _inputDecoration(QStringLiteral("Escanea o escribe..."), Icons::qrCodeScanner, {},
                                    QStringLiteral("barcodeField"));
    _nameCtrl = _inputDecoration(QStringLiteral("Ej: Harina PAN 1kg"), Icons::edit, {}, QStringLiteral("nameField"));
    _costCtrl = _inputDecoration({}, Icons::payments, QStringLiteral("$ "), QStringLiteral("costField"));
    _priceCtrl = _inputDecoration({}, Icons::sell, QStringLiteral("Bs. "), QStringLiteral("priceField"));
    _priceMayorCtrl = _inputDecoration({}, Icons::sell, QStringLiteral("Bs. "), QStringLiteral("priceMayorField"));
    _stockCtrl = _inputDecoration({}, Icons::inventory, {}, QStringLiteral("stockField"));
    _gananciaDetalCtrl = _inputDecoration({}, Icons::percent, {}, QStringLiteral("gananciaDetalField"));
    _gananciaMayorCtrl = _inputDecoration({}, Icons::percent, {}, QStringLiteral("gananciaMayorField"));
    _costoBultoCtrl = _inputDecoration({}, Icons::inventory, QStringLiteral("$ "), QStringLiteral("costoBultoField"));
    _unidadesPorBultoCtrl = _inputDecoration({}, Icons::numbers, {}, QStringLiteral("unidadesField"));
    _alertaMinimaCtrl = _inputDecoration({}, Icons::warning, {}, QStringLiteral("alertaField"));
    // A stored margin may carry decimals (22.5), so the margins take them as the prices do.
    for (QLineEdit *numeric :
         {_costCtrl, _priceCtrl, _priceMayorCtrl, _costoBultoCtrl, _gananciaDetalCtrl, _gananciaMayorCtrl})
        numeric->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    for (QLineEdit *whole : {_stockCtrl, _unidadesPorBultoCtrl, _alertaMinimaCtrl})
        whole->setInputMethodHints(Qt::ImhDigitsOnly);

    _tabs = new QTabBar(_editor);
    _tabs->setObjectName(QStringLiteral("productTabs"));
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    // "&&": a single "&" would make the next letter a mnemonic.
    for (const char *name : {"GENERAL", "PRECIOS && COSTOS", "INVENTARIO && OTROS"})
        _tabs->addTab(QString::fromUtf8(name));
    _pages = new QStackedWidget(_editor);
    _pages->addWidget(_buildGeneralTab());
    _pages->addWidget(_buildPreciosCostosTab());
    _pages->addWidget(_buildInventarioOtrosTab());
    // The tabs and the stacked pages are added in the same order, so the tab index is the page
    // index.
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);

    auto *content = new QWidget(_editor);
    content->setFixedSize(kContentWidth, kContentHeight);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(_tabs);
    contentColumn->addWidget(_pages, 1);
    column->addWidget(content);

    _discardButton = new QPushButton(QStringLiteral("DESCARTAR"), _editor);
    _discardButton->setObjectName(QStringLiteral("productDiscard"));
    _saveButton = new QPushButton(QStringLiteral("GUARDAR PRODUCTO"), _editor);
    _saveButton->setObjectName(QStringLiteral("productSave"));
    _saveButton->setIcon(QIcon(UiKit::icon(Icons::arrowForward, Colors::onPrimary, 18, _saveButton)));
    _saveButton->setLayoutDirection(Qt::RightToLeft); // the arrow after the label
    // The width is fixed from the labelled size, because _redraw empties the label during a save
    // and the button would otherwise shrink around the spinner.
    _saveButton->setMinimumWidth(_saveButton->sizeHint().width());
    for (QPushButton *b : {_discardButton, _saveButton}) {
        // autoDefault is off, so Enter in a field never clicks a button of the card.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
    }
    // The spinner sits inside the save button and takes the label's place while `_isSaving` holds.
    auto *spinnerBox = new QHBoxLayout(_saveButton);
    spinnerBox->setContentsMargins(0, 0, 0, 0);
    _saveSpinner = new UiKit::Spinner(18, 2.5, _saveButton);
    spinnerBox->addWidget(_saveSpinner, 0, Qt::AlignCenter);
    _saveSpinner->hide();
    addButtonRow({_discardButton, _saveButton}, Buttons::atEnd, column);

    connect(_discardButton, &QPushButton::clicked, this, [this] { discard(); });
    connect(_saveButton, &QPushButton::clicked, this, [this] { _saveProduct(); });

    // The user's edits call the model; texts the model writes back do not (setText is no edit).
    const auto onEdit = [this](QLineEdit *field, std::function<void()> call) {
        connect(field, &QLineEdit::textEdited, this, [this, call] { _edited(call); });
    };
    // Cost and margin edits recalculate with true, retail price edits with false, and the
    // wholesale price passes a second true. Each runs between _pull and _push.
    onEdit(_costCtrl, [this] { _model.recalculatePrices(true); });
    onEdit(_gananciaDetalCtrl, [this] { _model.recalculatePrices(true); });
    onEdit(_gananciaMayorCtrl, [this] { _model.recalculatePrices(true); });
    onEdit(_priceCtrl, [this] { _model.recalculatePrices(false); });
    onEdit(_priceMayorCtrl, [this] { _model.recalculatePrices(false, true); });
    onEdit(_costoBultoCtrl, [this] { _model.bultoChanged(); });
    onEdit(_unidadesPorBultoCtrl, [this] { _model.bultoChanged(); });
    // These fields need no recalculation, but each edit still goes through _edited, so the model's
    // texts stay current and the redraw runs.
    for (QLineEdit *plain : {_barcodeCtrl, _nameCtrl, _stockCtrl, _alertaMinimaCtrl})
        onEdit(plain, [] {});
}

QWidget *ProductDialogWidget::_buildGeneralTab()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = scrollingPage(&column, this);
    // The scrolled content widget, parent of everything this tab adds.
    QWidget *content = column->parentWidget();
    column->addWidget(UiKit::labelled(QStringLiteral("NOMBRE / DESCRIPCIÓN DEL PRODUCTO"), _nameCtrl, content));

    auto *categoryRow = new QHBoxLayout;
    _categoriaBox = new UiKit::Dropdown(content);
    _categoriaBox->setObjectName(QStringLiteral("categoriaBox"));
    _categoriaBox->setMinimumHeight(44);
    categoryRow->addWidget(_categoriaBox, 1);
    auto *add = new QPushButton(QStringLiteral("+"), content);
    add->setObjectName(QStringLiteral("productAddCategory"));
    add->setFixedSize(44, 44);
    add->setAutoDefault(false);
    categoryRow->addWidget(add);
    auto *categoryColumn = new QWidget(content);
    auto *categoryBox = new QVBoxLayout(categoryColumn);
    categoryBox->setContentsMargins(0, 0, 0, 0);
    categoryBox->setSpacing(6);
    categoryBox->addWidget(UiKit::fieldLabel(QStringLiteral("CATEGORÍA DEL PRODUCTO"), categoryColumn));
    categoryBox->addLayout(categoryRow);
    column->addWidget(categoryColumn);
    // activated fires only on a user's choice; _redraw then reselects the model's category, with
    // signals blocked.
    connect(_categoriaBox, &QComboBox::activated, this, [this](int index) {
        _model.chooseCategoria(_categoriaBox->itemText(index));
        _redraw();
    });
    connect(add, &QPushButton::clicked, this, [this] { _showAddCategoryDialog(); });

    QLabel *note =
        plainText(QStringLiteral("Ingresa el nombre descriptivo comercial del artículo tal como aparecerá en "
                                 "el punto de venta y en el ticket fiscal impreso."),
                  13, 400, Colors::caption, content);
    note->setWordWrap(true);
    column->addWidget(note);

    // The save error box lives on the general tab, whichever tab is open at the time of the save.
    _errorBox = new QFrame(content);
    _errorBox->setObjectName(QStringLiteral("productError"));
    auto *errorRow = new QHBoxLayout(_errorBox);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorRow->addWidget(UiKit::iconLabel(Icons::errorIcon, 20, Colors::danger, _errorBox), 0, Qt::AlignTop);
    _errorLabel = plainText({}, 13, 600, Colors::dangerDark, _errorBox);
    _errorLabel->setObjectName(QStringLiteral("productErrorText"));
    _errorLabel->setWordWrap(true);
    errorRow->addWidget(_errorLabel, 1);
    _errorBox->hide();
    column->addWidget(_errorBox);
    column->addStretch(1);
    return page;
}

// Builds one price card. Only the retail card creates `_dollarHint`, and the wholesale card is
// kept in `_mayorCard` so _redraw can dim it. Both are built before the first _redraw, which uses
// them.
QWidget *ProductDialogWidget::_priceCard(bool wholesale)
{
    auto *card = new QFrame(this);
    card->setObjectName(wholesale ? QStringLiteral("mayorCard") : QStringLiteral("detalCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    column->addWidget(plainText(wholesale ? QStringLiteral("VENTA AL MAYOR") : QStringLiteral("VENTA AL DETAL"), 13,
                                800, wholesale ? Colors::purple : Colors::successDark, card));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(
        UiKit::labelled(QStringLiteral("% GANANCIA"), wholesale ? _gananciaMayorCtrl : _gananciaDetalCtrl, card), 2);
    row->addWidget(UiKit::labelled(QStringLiteral("PRECIO FINAL"), wholesale ? _priceMayorCtrl : _priceCtrl, card), 3);
    column->addLayout(row);
    if (wholesale) {
        column->addWidget(plainText(QStringLiteral("Bs (VES)"), 12, 600, Colors::caption, card));
    } else {
        _dollarHint = plainText({}, 12, 700, Colors::successDark, card);
        _dollarHint->setObjectName(QStringLiteral("dollarHint"));
        column->addWidget(_dollarHint);
    }
    return card;
}

QWidget *ProductDialogWidget::_buildPreciosCostosTab()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = scrollingPage(&column, this);
    QWidget *content = column->parentWidget();

    auto *mode = new QWidget(content);
    auto *modeRow = new QHBoxLayout(mode);
    modeRow->setContentsMargins(0, 0, 0, 0);
    _unitarioButton = UiKit::segmentButton(QStringLiteral("UNITARIO"), Icons::sell, mode);
    _bultoButton = UiKit::segmentButton(QStringLiteral("POR BULTO"), Icons::inventory, mode);
    auto *group = new QButtonGroup(mode);
    for (QPushButton *b : {_unitarioButton, _bultoButton}) {
        b->setMinimumHeight(40);
        b->setMaximumHeight(40);
        group->addButton(b);
        modeRow->addWidget(b, 1);
    }
    // The mode buttons go through _edited, so the typed texts reach the model before it switches
    // mode and the recomputed texts come back after.
    connect(_unitarioButton, &QPushButton::clicked, this,
            [this] { _edited([this] { _model.chooseIngresoCostoTipo(QStringLiteral("unitario")); }); });
    connect(_bultoButton, &QPushButton::clicked, this,
            [this] { _edited([this] { _model.chooseIngresoCostoTipo(QStringLiteral("bulto")); }); });
    column->addWidget(UiKit::labelled(QStringLiteral("INGRESO DE COSTO"), mode, content));

    auto *costRow = new QHBoxLayout;
    costRow->setSpacing(10);
    // _redraw shows the bulk fields only in "bulto" mode, where the unit cost turns read-only.
    _bultoFields = new QWidget(content);
    auto *bultoRow = new QHBoxLayout(_bultoFields);
    bultoRow->setContentsMargins(0, 0, 0, 0);
    bultoRow->setSpacing(10);
    bultoRow->addWidget(UiKit::labelled(QStringLiteral("COSTO BULTO"), _costoBultoCtrl, _bultoFields));
    bultoRow->addWidget(UiKit::labelled(QStringLiteral("UNID. POR BULTO"), _unidadesPorBultoCtrl, _bultoFields));
    costRow->addWidget(_bultoFields, 2);
    costRow->addWidget(UiKit::labelled(QStringLiteral("COSTO BASE"), _costCtrl, content), 1);
    _divisaBox = new UiKit::Dropdown(content);
    _divisaBox->setObjectName(QStringLiteral("divisaBox"));
    _divisaBox->setMinimumHeight(44);
    // The entries name their rate and are long: the row, not the longest entry, sets the width.
    _divisaBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _divisaBox->setMinimumContentsLength(8);
    costRow->addWidget(UiKit::labelled(QStringLiteral("DIVISA DE COSTO"), _divisaBox, content), 1);
    column->addLayout(costRow);
    // The item data holds the currency value the model takes; the text is only the label with its
    // rate.
    connect(_divisaBox, &QComboBox::activated, this, [this](int index) {
        const QString divisa = _divisaBox->itemData(index).toString();
        _edited([this, divisa] { _model.chooseDivisa(divisa); });
    });

    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    cards->addWidget(_priceCard(false), 1);
    _mayorCard = _priceCard(true);
    cards->addWidget(_mayorCard, 1);
    column->addLayout(cards);
    column->addStretch(1);
    return page;
}

QWidget *ProductDialogWidget::_buildInventarioOtrosTab()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = scrollingPage(&column, this);
    QWidget *content = column->parentWidget();

    auto *counts = new QHBoxLayout;
    counts->setSpacing(12);
    counts->addWidget(UiKit::labelled(QStringLiteral("STOCK ACTUAL"), _stockCtrl, content), 1);
    counts->addWidget(UiKit::labelled(QStringLiteral("ALERTA MÍNIMA"), _alertaMinimaCtrl, content), 1);
    column->addLayout(counts);

    auto *exento = new QWidget(content);
    auto *exentoColumn = new QVBoxLayout(exento);
    exentoColumn->setContentsMargins(0, 0, 0, 0);
    exentoColumn->setSpacing(2);
    _exentoBox = new QCheckBox(QStringLiteral("EXENTO DE IVA"), exento);
    _exentoBox->setObjectName(QStringLiteral("exentoBox"));
    _exentoBox->setFont(AppTheme::font(14, 700));
    exentoColumn->addWidget(_exentoBox);
    QLabel *exentoLine =
        plainText(QStringLiteral("Activa si este producto no paga impuestos"), 12, 400, Colors::caption, exento);
    exentoLine->setContentsMargins(26, 0, 0, 0);
    exentoColumn->addWidget(exentoLine);
    column->addWidget(exento);
    // toggled also fires on setChecked; _redraw blocks this box's signals while setting it, so its
    // own redraw does not loop.
    connect(_exentoBox, &QCheckBox::toggled, this, [this](bool on) {
        _model.setExentoIva(on);
        _redraw();
    });

    auto *barcode = new QWidget(content);
    auto *barcodeRow = new QHBoxLayout(barcode);
    barcodeRow->setContentsMargins(0, 0, 0, 0);
    barcodeRow->setSpacing(8);
    barcodeRow->addWidget(_barcodeCtrl, 1);
    auto *scan = new QPushButton(QStringLiteral("ESCANER"), barcode);
    scan->setObjectName(QStringLiteral("productScan"));
    scan->setIcon(QIcon(UiKit::icon(Icons::camera, Colors::onPrimary, 16, scan)));
    scan->setAutoDefault(false);
    scan->setFixedHeight(44);
    barcodeRow->addWidget(scan);
    connect(scan, &QPushButton::clicked, this, [this] { _openCameraScan(); });
    column->addWidget(UiKit::labelled(QStringLiteral("CÓDIGO DE BARRAS (EAN / CUSTOM)"), barcode, content));
    column->addStretch(1);
    return page;
}

// Copies all eleven texts from the widgets into the model, the first step before any model call.
void ProductDialogWidget::_pull()
{
    ProductFields &f = _model.fields;
    f.barcode = _barcodeCtrl->text();
    f.name = _nameCtrl->text();
    f.cost = _costCtrl->text();
    f.price = _priceCtrl->text();
    f.priceMayor = _priceMayorCtrl->text();
    f.stock = _stockCtrl->text();
    f.gananciaDetal = _gananciaDetalCtrl->text();
    f.gananciaMayor = _gananciaMayorCtrl->text();
    f.costoBulto = _costoBultoCtrl->text();
    f.unidadesPorBulto = _unidadesPorBultoCtrl->text();
    f.alertaMinima = _alertaMinimaCtrl->text();
}

// Writes the same eleven texts back. Only changed fields are set, because setText moves the cursor
// to the end of the text being typed.
void ProductDialogWidget::_push()
{
    const ProductFields &f = _model.fields;
    const std::pair<QLineEdit *, const QString *> shown[] = {
        {_barcodeCtrl, &f.barcode},
        {_nameCtrl, &f.name},
        {_costCtrl, &f.cost},
        {_priceCtrl, &f.price},
        {_priceMayorCtrl, &f.priceMayor},
        {_stockCtrl, &f.stock},
        {_gananciaDetalCtrl, &f.gananciaDetal},
        {_gananciaMayorCtrl, &f.gananciaMayor},
        {_costoBultoCtrl, &f.costoBulto},
        {_unidadesPorBultoCtrl, &f.unidadesPorBulto},
        {_alertaMinimaCtrl, &f.alertaMinima},
    };
    for (const auto &[field, text] : shown) {
        if (field->text() != *text)
            field->setText(*text); // keeps the cursor of the field being typed in untouched
    }
    _redraw();
}

// The order matters: without the pull the model would compute from stale texts, and without the
// push its results would not show.
void ProductDialogWidget::_edited(const std::function<void()> &call)
{
    _pull();
    call();
    _push();
}

// Brings every non-text widget in line with the model and with `_isSaving`. Each combo and
// checkbox is set with its signals blocked, so redrawing never counts as a user choice.
void ProductDialogWidget::_redraw()
{
    _errorBox->setVisible(_errorMessage.has_value());
    _errorLabel->setText(_errorMessage.value_or(QString()));

    const bool bulto = _model.ingresoCostoTipo() == QStringLiteral("bulto");
    _unitarioButton->setChecked(!bulto);
    _bultoButton->setChecked(bulto);
    _bultoFields->setVisible(bulto);
    _costCtrl->setReadOnly(bulto);

    {
        const QSignalBlocker blocker(_divisaBox);
        // The entries name the rates, which arrive with the stored settings after the first draw.
        const auto entries = _model.divisaEntries();
        // A combo with fewer items than the entries never counts as current. With more items, a
        // matching prefix still counts, so a stored currency appended below stays.
        bool current = _divisaBox->count() >= static_cast<int>(entries.size());
        for (int i = 0; current && i < static_cast<int>(entries.size()); ++i) {
            const auto &[text, value] = entries[static_cast<size_t>(i)];
            current = _divisaBox->itemText(i) == text && _divisaBox->itemData(i).toString() == value;
        }
        if (!current) {
            _divisaBox->clear();
            for (const auto &[text, value] : entries)
                _divisaBox->addItem(text, value);
        }
        // The currency is matched by item data. When it is absent, it is appended with its stored
        // value as the label and selected.
        int index = _divisaBox->findData(_model.divisaCosto());
        if (index < 0) {
            // A stored currency of another name is kept and shown as stored.
            _divisaBox->addItem(_model.divisaCosto(), _model.divisaCosto());
            index = _divisaBox->count() - 1;
        }
        _divisaBox->setCurrentIndex(index);
    }
    {
        const QSignalBlocker blocker(_categoriaBox);
        QStringList shown;
        for (int i = 0; i < _categoriaBox->count(); ++i)
            shown << _categoriaBox->itemText(i);
        if (shown != _model.categorias()) {
            _categoriaBox->clear();
            _categoriaBox->addItems(_model.categorias());
        }
        // indexOf yields -1 for a category outside the list, which leaves the combo with no
        // selection.
        _categoriaBox->setCurrentIndex(static_cast<int>(_model.categorias().indexOf(_model.categoria())));
    }
    {
        const QSignalBlocker blocker(_exentoBox);
        _exentoBox->setChecked(_model.exentoIva());
    }

    _dollarHint->setText(_model.dollarHint());
    const bool mayor = _model.settings.ventaMayorEnabled;
    // This only changes the effect when the state differs: with wholesale on and an effect present
    // it undims, and with wholesale off and no effect it dims.
    if (mayor == (_mayorCard->graphicsEffect() != nullptr))
        setDimmed(_mayorCard, !mayor);
    _gananciaMayorCtrl->setReadOnly(!mayor);
    _priceMayorCtrl->setReadOnly(!mayor);

    _discardButton->setEnabled(!_isSaving);
    _saveButton->setEnabled(!_isSaving);
    _saveButton->setText(_isSaving ? QString() : QStringLiteral("GUARDAR PRODUCTO"));
    _saveButton->setIcon(_isSaving ? QIcon()
                                   : QIcon(UiKit::icon(Icons::arrowForward, Colors::onPrimary, 18, _saveButton)));
    _saveSpinner->setVisible(_isSaving);
}

// Scanner text is ignored once the card is closing. Control messages and codes longer than
// kMaxRelayedCode are dropped. A kept code goes into both the field and the model, because setText
// does not fire textEdited, and it clears any save error.
void ProductDialogWidget::_onScannerText(const QString &text)
{
    if (BarcodeScannerController::isControlMessage(text) || _closing)
        return;
    if (text.size() > kMaxRelayedCode) {
        Log::line(QStringLiteral("Código recibido descartado por largo (") + QString::number(text.size()) +
                  QStringLiteral(" caracteres)"));
        return;
    }
    _barcodeCtrl->setText(text);
    _model.fields.barcode = text;
    _errorMessage.reset();
    _redraw();
    if (_params.showMessage)
        _params.showMessage(this, QStringLiteral("Código de barras capturado: ") + text, Snackbar::Kind::Confirmation,
                            kCapturedCodeMs);
}

// The scan dialog is created after its callback, so the callback reaches it through a shared guard
// filled in afterwards. The guard is a QPointer, so a scan dialog that has already closed is not
// touched, and `self` covers an editor closed meanwhile.
void ProductDialogWidget::_openCameraScan()
{
    QPointer<ProductDialogWidget> self(this);
    auto scanCard = std::make_shared<QPointer<QWidget>>();
    auto *scan = new CameraScanDialog([self, scanCard](const QString &code) {
        if (self) {
            self->_barcodeCtrl->setText(code);
            self->_model.fields.barcode = code;
            self->_redraw();
        }
        if (*scanCard)
            DialogHost::close(*scanCard, 0);
    });
    *scanCard = scan;
    DialogHost::show(scan);
}

// A small dialog for a new category. The connection's context is the card, so the handler ends
// with it. A name the model refuses (addCategory false) keeps the dialog open.
void ProductDialogWidget::_showAddCategoryDialog()
{
    auto *card = new DialogCard(
        QStringLiteral("addCategoryDialog"),
        {.margins = {24, 22, 24, 18}, .spacing = 16, .width = 380, .styleSheet = Sheets::addCategoryDialog()});
    card->addHeader({.title = plainText(QStringLiteral("Nueva Categoría"), 20, 800, Colors::heading, card)});
    QLineEdit *field = UiKit::inputField(QStringLiteral("Ej: Bebidas"), Icons::category, card);
    field->setObjectName(QStringLiteral("categoryName"));
    card->column()->addWidget(UiKit::labelled(QStringLiteral("Nombre de la categoría"), field, card));
    QPushButton *cancel = UiKit::textButton(QStringLiteral("CANCELAR"), Colors::caption, 10, 16, Colors::muted, card);
    cancel->setObjectName(QStringLiteral("categoryCancel"));
    QPushButton *accept =
        UiKit::textButton(QStringLiteral("AGREGAR"), Colors::primary, 10, 16, Colors::primaryLight, card);
    accept->setObjectName(QStringLiteral("categoryAdd"));
    card->addButtonRow({cancel, accept});
    card->closesWith(cancel, 0);

    QPointer<ProductDialogWidget> self(this);
    connect(accept, &QPushButton::clicked, card, [self, card, field] {
        if (!self || !self->_model.addCategory(field->text()))
            return;
        self->_redraw();
        DialogHost::close(card, 1);
    });
    // The name field has the focus; Enter in it adds the category.
    DialogHost::show(card, DialogHost::Options{.confirm = accept});
}

// Runs at most once at a time, and never once the card is closing. The fields are pulled and the
// spinner shows. A refusal from the model shows its error and re-enables the buttons. A stored
// product is written back to the caller's product, onSaved runs, and the card closes even when
// onSaved fails. Any other failure is only logged and re-enables the buttons.
QCoro::Task<void> ProductDialogWidget::_saveProduct()
{
    if (_isSaving || _closing)
        co_return;
    QPointer<ProductDialogWidget> self(this);
    try {
        _pull();
        _isSaving = true;
        _errorMessage.reset();
        _redraw();
        // `databaseService` is dereferenced as given, and the `uuid` generator goes to the model.
        auto saving = _model.saveProduct(*_params.databaseService, _params.uuid);
        ProductPriceModel::SaveOutcome outcome = co_await std::move(saving);
        if (!self)
            co_return;
        if (!outcome.stored) {
            _errorMessage = outcome.error;
            _isSaving = false;
            _redraw();
            co_return;
        }
        // Stored: from here on the product counts as saved, whatever onSaved does.
        if (_params.product)
            *_params.product = outcome.producto;
        // Copied out of `_params` so the warning can still be reached after the awaited callback.
        ShowMessage showMessage = _params.showMessage;
        try {
            // Held here: the callback's captures must outlive this card, which may go meanwhile.
            const std::function<QCoro::Task<void>()> onSaved = _params.onSaved;
            auto notifying = onSaved();
            co_await std::move(notifying);
        } catch (...) {
            const QString text = errorText(std::current_exception());
            Log::line(QStringLiteral("Producto guardado; falló la actualización posterior: ") + text);
            if (self && showMessage)
                showMessage(self, QStringLiteral("Producto guardado, pero no se pudo actualizar la vista: ") + text,
                            Snackbar::Kind::Warning, kWarningMs);
        }
        if (self)
            _closeEditor();
    } catch (...) {
        Log::line(QStringLiteral("Error al guardar el producto: ") + errorText(std::current_exception()));
        if (self) {
            _isSaving = false;
            _redraw();
        }
    }
}

void ProductDialogWidget::discard() { _closeEditor(); }

// `_closing` makes closing happen once, and from then on it blocks scanner text and new saves. The
// host is asked to close with 0 whether the product was saved or discarded.
void ProductDialogWidget::_closeEditor()
{
    if (_closing)
        return;
    _closing = true;
    DialogHost::close(this, 0);
}
