/*
 * Builds and drives the settings page: a spinner page and a stack of three scrollable contents
 * (general, LAN, receipt), picked from a shared sub-tab value, with the rates card placed beside
 * or above the profile card depending on width. Construction builds every widget first, then
 * follows the sub-tab value, then starts a load of stored settings and an online rate refresh that
 * reloads the page when it succeeds. Loading copies stored values into page state and fields, and
 * widget signals change only page state. The save coroutine writes that state back, publishes the
 * active rate and may add a history entry. Each coroutine holds a QPointer to the page and checks
 * it before using the page again.
 */
#include "screens/settings_screen.h"

#include "build_info.h"
#include "core/errors.h"
#include "core/log.h"
#include "services/shop_settings.h"
#include "screens/settings_format.h"
#include "screens/logo_preview.h"
#include "widgets/dialog_host.h"
#include "widgets/snackbar.h"
#include "widgets/toggle_switch.h"
#include "widgets/ui_kit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace UiKit;
namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;

namespace {
// Sub-tab values that pick a content page; they must match the order in which _buildPage adds the
// three scroll areas to _contentStack.
constexpr int kGeneralTab = 0;
constexpr int kLanTab = 1;
constexpr int kReceiptTab = 2;
// Duration passed to Snackbar::show for every page message.
constexpr int kToastMs = 2000;

// Parallel to kRateDecimals and to every four-field array in this file (BCV, euro, USDT, custom);
// index i of one always refers to the same rate in the others.
const StoredRate kRates[4] = {StoredRate::Bcv, StoredRate::Euro, StoredRate::Usdt, StoredRate::Personalizada};
// Decimals used when a stored rate is shown, so the custom rate appears with two decimals and the
// other three with four.
const int kRateDecimals[4] = {4, 4, 4, 2};

// A checkbox with a second, smaller line under its text.
QWidget *checkWithLine(QCheckBox *check, const QString &line, QWidget *parent)
{
    // The check is reparented into the new box, so the caller's widget ends up owned by the
    // returned wrapper.
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    check->setParent(box);
    column->addWidget(check);
    auto *note = new QLabel(line, box);
    // The left margin indents the note so it starts past the checkbox indicator instead of under
    // it.
    note->setStyleSheet(Sheets::text({.color = Colors::caption, .pixelSize = 12, .marginLeft = 26}));
    column->addWidget(note);
    return box;
}

// One choice of a radio pair: the radio's title and a line under it, in a light frame.
QWidget *radioTile(QButtonGroup *group, int id, const QString &objectName, const QString &title, const QString &line,
                   QWidget *parent)
{
    auto *tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("radioTile"));
    tile->setStyleSheet(Sheets::frame(QStringLiteral("radioTile"), Colors::scaffold, Colors::border, 10));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(2);
    // The radio is owned by the tile, and the group only records it under the given id. The
    // idClicked handlers map ids 0 and 1 to setting strings, so the ids passed here must stay 0
    // and 1.
    auto *radio = new QRadioButton(title, tile);
    radio->setObjectName(objectName);
    radio->setStyleSheet(Sheets::text({.color = Colors::heading, .pixelSize = 13, .bold = true}));
    group->addButton(radio, id);
    column->addWidget(radio);
    auto *note = new QLabel(line, tile);
    note->setStyleSheet(Sheets::text({.color = Colors::caption, .pixelSize = 11, .marginLeft = 24}));
    column->addWidget(note);
    return tile;
}

// Places two widgets in one row with equal stretch, so each takes half the width with 16 pixels
// between them. Both widgets are reparented into the returned box.
QWidget *row(QWidget *left, QWidget *right, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    left->setParent(box);
    right->setParent(box);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return box;
}
} // namespace

SettingsScreen::SettingsScreen(ObservableValue<int> &subTabNotifier, RateServices &rates, LanServices &lan,
                               UpdateServices &updates, DesktopServices &desktop, QWidget *parent)
    : QWidget(parent), _rates(rates), _lan(lan), _updates(updates), _desktop(desktop)
{
    // The widgets must exist before the listener is added, because _onSubTabChanged and
    // _buildActiveTabContent use _contentStack.
    _buildPage();
    _subTabNotifier = &subTabNotifier;
    _activeTab = subTabNotifier.value();
    // The subscription object is kept in a member, and the listener ignores the new value and
    // reads the notifier again in _onSubTabChanged.
    _subTabSubscription = subTabNotifier.addListener([this](const int &) { _onSubTabChanged(); });
    _buildActiveTabContent();
    // Shows the spinner at once. _loadSettings also sets it, but the spinner must be up before the
    // first await.
    setLoading(true);
    // The two tasks run side by side: this one loads from storage right away, and
    // fetchRatesThenReload loads again only after its online fetch succeeds.
    _loadSettings();
    fetchRatesThenReload();
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::setSubTabNotifier(ObservableValue<int> &subTabNotifier)
{
    // Switching to the notifier already followed is a no-op, so the same listener is never added
    // twice.
    if (_subTabNotifier == &subTabNotifier)
        return;
    _subTabNotifier = &subTabNotifier;
    _subTabSubscription = subTabNotifier.addListener([this](const int &) { _onSubTabChanged(); });
    // Refreshes right away, so the page shows the new notifier's current value without waiting for
    // a change.
    _onSubTabChanged();
}

void SettingsScreen::_onSubTabChanged()
{
    _activeTab = _subTabNotifier->value();
    _buildActiveTabContent();
}

void SettingsScreen::_buildActiveTabContent()
{
    // Any value other than 1 or 2 falls back to the general page, e.g. 1 → LAN, 2 → receipt, 5 or
    // -1 → general. _activeTab itself keeps the raw value.
    const int index = (_activeTab == kLanTab || _activeTab == kReceiptTab) ? _activeTab : kGeneralTab;
    _contentStack->setCurrentIndex(index);
}

QWidget *SettingsScreen::activeContent() const
{
    return _contentStack->currentWidget();
}

void SettingsScreen::setLoading(bool loading)
{
    _isLoading = loading;
    // Index 0 is the spinner and 1 is the content stack, in the order _buildPage adds them.
    _pageStack->setCurrentIndex(loading ? 0 : 1);
}

QScrollArea *SettingsScreen::scrollContent(QWidget *content)
{
    // Wraps a content widget in a transparent scroll area with 24-pixel margins. The scroll area
    // belongs to _contentStack.
    auto *scroll = new QScrollArea(_contentStack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal scrolling, the content always takes the viewport width, and that width
    // drives the side-by-side choice.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(Sheets::scrollTransparent());
    // Created without a parent; QScrollArea::setWidget takes ownership of it below.
    auto *margin = new QWidget;
    margin->setObjectName(QStringLiteral("settingsContent"));
    margin->setStyleSheet(Sheets::settingsContent());
    auto *layout = new QVBoxLayout(margin);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(content);
    // The stretch after the content keeps short content pinned to the top of the viewport.
    layout->addStretch(1);
    scroll->setWidget(margin);
    return scroll;
}

void SettingsScreen::_buildPage()
{
    setObjectName(QStringLiteral("SettingsScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pageStack = new QStackedWidget(this);
    layout->addWidget(_pageStack);

    auto *spinnerPage = new QWidget(_pageStack);
    spinnerPage->setObjectName(QStringLiteral("settingsSpinner"));
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new Spinner(40, 4, spinnerPage), 0, Qt::AlignCenter);
    _pageStack->addWidget(spinnerPage);

    _contentStack = new QStackedWidget(_pageStack);
    _pageStack->addWidget(_contentStack);

    auto *general = new QWidget;
    // A QBoxLayout rather than a fixed vertical one, so updateGeneralLayout can switch its
    // direction between stacked and side by side.
    _generalCards = new QBoxLayout(QBoxLayout::TopToBottom, general);
    _generalCards->setContentsMargins(0, 0, 0, 0);
    _generalCards->setSpacing(24);
    _ratesCard = _buildTasasYPreciosCard();
    _profileCard = _buildPersonalizacionCard();
    // The card builders create the cards under the page. Reparenting them into the general widget
    // keeps them inside the scroll area's content.
    _ratesCard->setParent(general);
    _profileCard->setParent(general);
    _generalCards->addWidget(_ratesCard, 0, Qt::AlignTop);
    _generalCards->addWidget(_profileCard, 0, Qt::AlignTop);
    _generalScroll = scrollContent(general);
    _generalScroll->setObjectName(QStringLiteral("generalContent"));
    // Resize events of this scroll area reach eventFilter, which re-runs the side-by-side choice.
    _generalScroll->installEventFilter(this);
    _contentStack->addWidget(_generalScroll);

    QWidget *lanCard = _buildModoRedCard();
    auto *lanScroll = scrollContent(lanCard);
    lanScroll->setObjectName(QStringLiteral("lanContent"));
    _contentStack->addWidget(lanScroll);

    QWidget *receiptCard = _buildReciboConfigCard();
    auto *receiptScroll = scrollContent(receiptCard);
    receiptScroll->setObjectName(QStringLiteral("receiptContent"));
    _contentStack->addWidget(receiptScroll);

    // Makes the first layout choice before any resize event has arrived.
    updateGeneralLayout();
}

int SettingsScreen::generalContentWidth() const
{
    // Subtracts the 24-pixel left and right margins set in scrollContent. E.g. a 900-pixel
    // viewport gives 852, which is side by side; 840 gives 792, which is stacked.
    return _generalScroll->maximumViewportSize().width() - 48;
}

void SettingsScreen::updateGeneralLayout()
{
    // The choice follows the width the content has without a scroll bar, so a scroll bar that
    // appears when the cards stack cannot flip the choice back.
    _sideBySide = sideBySideFor(generalContentWidth());
    // Side by side, the rates card gets three parts of the width and the profile card two.
    // Stacked, both stretches go back to 0.
    _generalCards->setDirection(_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _generalCards->setStretch(0, _sideBySide ? 3 : 0);
    _generalCards->setStretch(1, _sideBySide ? 2 : 0);
}

bool SettingsScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only the general scroll area has this filter installed. Returning the base result lets the
    // resize go on to the watched widget as usual.
    if (watched == _generalScroll && event->type() == QEvent::Resize)
        updateGeneralLayout();
    return QWidget::eventFilter(watched, event);
}

void SettingsScreen::_showToast(const QString &message, Snackbar::Kind kind)
{
    Snackbar::show(this, message, kind, kToastMs);
}

// ---- rates and prices card ----

QWidget *SettingsScreen::_buildTasasYPreciosCard()
{
    QVBoxLayout *body = nullptr;
    QFrame *card =
        UiKit::card(QStringLiteral("Tasas de Cambio y Precios"), Icons::currencyExchange, &body, this);
    card->setObjectName(QStringLiteral("settingsCard"));
    card->setProperty("cardName", QStringLiteral("tasas"));

    // Every rate field shares this setup. The object name is also the member name, which lets the
    // field be found by name.
    auto rateField = [card](const char *name, char16_t icon) {
        QLineEdit *field = inputField(QStringLiteral("0.00"), icon, card);
        field->setObjectName(QString::fromLatin1(name));
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        return field;
    };
    _tasaBcvCtrl = rateField("_tasaBcvCtrl", Icons::attachMoney);
    _tasaEuroCtrl = rateField("_tasaEuroCtrl", Icons::euro);
    _tasaUsdtCtrl = rateField("_tasaUsdtCtrl", Icons::paid);
    _tasaPersonalizadaCtrl = rateField("_tasaPersonalizadaCtrl", Icons::edit);
    body->addWidget(row(labelled(QStringLiteral("TASA OFICIAL (BCV)"), _tasaBcvCtrl, card),
                        labelled(QStringLiteral("TASA EURO (BCV)"), _tasaEuroCtrl, card), card));
    body->addWidget(row(labelled(QStringLiteral("TASA USDT"), _tasaUsdtCtrl, card),
                        labelled(QStringLiteral("TASA PERSONALIZADA"), _tasaPersonalizadaCtrl, card), card));

    // The auto-update checkbox is on the left and the history button on the right, with the
    // stretch between them.
    auto *autoRow = new QHBoxLayout;
    _autoActualizarCheck = new QCheckBox(QStringLiteral("Auto-actualizar (3pm)"), card);
    _autoActualizarCheck->setObjectName(QStringLiteral("autoActualizarTasa"));
    autoRow->addWidget(_autoActualizarCheck);
    autoRow->addStretch(1);
    QPushButton *historyButton = textButton(QStringLiteral("HISTORIAL"), Colors::primary, 6, 6, Colors::primaryLight, card);
    historyButton->setObjectName(QStringLiteral("historialButton"));
    historyButton->setIcon(QIcon(icon(Icons::history, Colors::primary, 18, card)));
    autoRow->addWidget(historyButton);
    body->addLayout(autoRow);

    _posTasaCombo = new Dropdown(card);
    _posTasaCombo->setObjectName(QStringLiteral("posTasaType"));
    // Each item's data is the string stored as the POS rate type. refreshRatesCard and the
    // activated handler look items up by this data, not by row.
    _posTasaCombo->addItem(QStringLiteral("Tasa Oficial (BCV)"), QStringLiteral("bcv"));
    _posTasaCombo->addItem(QStringLiteral("Euro Oficial (BCV)"), QStringLiteral("euro"));
    _posTasaCombo->addItem(QStringLiteral("Tasa USDT"), QStringLiteral("usdt"));
    _posTasaCombo->addItem(QStringLiteral("Tasa Personalizada"), QStringLiteral("personalizada"));
    body->addWidget(labelled(QStringLiteral("TASA DE COBRO PRINCIPAL (POS)"), _posTasaCombo, card));
    body->addWidget(divider(card));

    auto *miscFrame = new QFrame(card);
    miscFrame->setObjectName(QStringLiteral("miscFrame"));
    miscFrame->setStyleSheet(Sheets::frame(QStringLiteral("miscFrame"), 0, Colors::border, 10));
    auto *miscRow = new QHBoxLayout(miscFrame);
    miscRow->setContentsMargins(12, 10, 12, 10);
    auto *miscText = new QVBoxLayout;
    miscText->setSpacing(2);
    auto *miscTitle = new QLabel(QStringLiteral("Sumar Tasa Misceláneos a cualquier tasa"), miscFrame);
    miscTitle->setStyleSheet(Sheets::text({.color = Colors::heading, .pixelSize = 13, .bold = true}));
    miscText->addWidget(miscTitle);
    _miscelaneosStatus = new QLabel(miscFrame);
    _miscelaneosStatus->setObjectName(QStringLiteral("miscelaneosStatus"));
    miscText->addWidget(_miscelaneosStatus);
    miscRow->addLayout(miscText, 1);
    // Toggling the switch sets _miscelaneosEnabled and redraws the card, so the status label under
    // the title follows the switch before anything is saved.
    _miscelaneosSwitch = new ToggleSwitch(miscFrame);
    _miscelaneosSwitch->setObjectName(QStringLiteral("miscelaneosEnabled"));
    miscRow->addWidget(_miscelaneosSwitch);
    _tasaMiscelaneosCtrl = inputField(QStringLiteral("0.00995 (0.995%)"), Icons::percent, card);
    _tasaMiscelaneosCtrl->setObjectName(QStringLiteral("_tasaMiscelaneosCtrl"));
    _tasaMiscelaneosCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *miscBox = new QWidget(card);
    auto *miscColumn = new QVBoxLayout(miscBox);
    miscColumn->setContentsMargins(0, 0, 0, 0);
    miscColumn->setSpacing(6);
    miscColumn->addWidget(fieldLabel(QStringLiteral("TASA MISCELÁNEOS"), miscBox));
    // The frame and the surcharge field are moved under miscBox, so the label, the switch frame
    // and the field form one labelled column.
    miscFrame->setParent(miscBox);
    miscColumn->addWidget(miscFrame);
    miscColumn->addWidget(_tasaMiscelaneosCtrl);
    _tasaMiscelaneosCtrl->setParent(miscBox);
    body->addWidget(miscBox);
    body->addWidget(divider(card));

    _metodoGroup = new QButtonGroup(card);
    // Button ids 0 and 1 become "simple" and "fiscal" in the idClicked handler below, and
    // refreshRatesCard checks them back by the same ids.
    auto *metodo = row(radioTile(_metodoGroup, 0, QStringLiteral("simple"), QStringLiteral("Simple (Recargo)"),
                                 QStringLiteral("Precio = Costo + Ganancia"), card),
                       radioTile(_metodoGroup, 1, QStringLiteral("fiscal"), QStringLiteral("Fiscal (Margen)"),
                                 QStringLiteral("Precio = Costo / (1 - %)"), card),
                       card);
    body->addWidget(labelled(QStringLiteral("MÉTODO DE CÁLCULO"), metodo, card));
    body->addWidget(divider(card));

    _ivaCtrl = inputField(QStringLiteral("Ingresa el % de IVA"), Icons::percent, card);
    _ivaCtrl->setObjectName(QStringLiteral("_ivaCtrl"));
    _ivaCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *ivaBox = labelled(QStringLiteral("IVA (%)"), _ivaCtrl, card);
    auto *ivaHelp = new QLabel(QStringLiteral("Ingresa 0 para deshabilitar el IVA. Ej: 16 para 16%."), ivaBox);
    ivaHelp->setStyleSheet(Sheets::text({.color = Colors::caption, .pixelSize = 11}));
    // Adds the help line under the field in the layout of the box that labelled returned.
    ivaBox->layout()->addWidget(ivaHelp);
    body->addWidget(ivaBox);

    _modoIvaGroup = new QButtonGroup(card);
    auto *modo = row(radioTile(_modoIvaGroup, 0, QStringLiteral("incluido"), QStringLiteral("IVA Incluido"),
                               QStringLiteral("El IVA ya está dentro del precio"), card),
                     radioTile(_modoIvaGroup, 1, QStringLiteral("sumar"), QStringLiteral("Sumar al Precio"),
                               QStringLiteral("El IVA se suma al total"), card),
                     card);
    body->addWidget(labelled(QStringLiteral("MODO DE APLICACIÓN DEL IVA"), modo, card));
    body->addWidget(divider(card));

    _syncServiceCheck = new QCheckBox(QStringLiteral("Habilitar Sync Service"), card);
    _syncServiceCheck->setObjectName(QStringLiteral("syncServiceEnabled"));
    body->addWidget(
        checkWithLine(_syncServiceCheck, QStringLiteral("Sincronización en segundo plano (Experimental)"), card));
    _ventaMayorCheck = new QCheckBox(QStringLiteral("Habilitar Venta al Mayor"), card);
    _ventaMayorCheck->setObjectName(QStringLiteral("ventaMayorEnabled"));
    body->addWidget(checkWithLine(_ventaMayorCheck, QStringLiteral("Mostrar opción de bultos/mayor en el POS"), card));

    auto *save = primaryButton(QStringLiteral("Guardar Cambios"), card);
    save->setObjectName(QStringLiteral("guardarTasas"));
    body->addWidget(save);

    // Choices change only the page state; nothing is stored before "Guardar Cambios".
    connect(_autoActualizarCheck, &QCheckBox::toggled, this, [this](bool on) { _autoActualizarTasa = on; });
    connect(_miscelaneosSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        _miscelaneosEnabled = on;
        refreshRatesCard();
    });
    connect(_syncServiceCheck, &QCheckBox::toggled, this, [this](bool on) { _syncServiceEnabled = on; });
    connect(_ventaMayorCheck, &QCheckBox::toggled, this, [this](bool on) { _ventaMayorEnabled = on; });
    // activated fires only on a user choice, so setting the index from code in refreshRatesCard
    // does not overwrite _posTasaType.
    connect(_posTasaCombo, &QComboBox::activated, this,
            [this](int index) { _posTasaType = _posTasaCombo->itemData(index).toString(); });
    // idClicked fires only on clicks, so refreshRatesCard checking a button from code triggers
    // none of these handlers.
    connect(_metodoGroup, &QButtonGroup::idClicked, this,
            [this](int id) { _metodoCalculo = id == 1 ? QStringLiteral("fiscal") : QStringLiteral("simple"); });
    connect(_modoIvaGroup, &QButtonGroup::idClicked, this,
            [this](int id) { _modoIva = id == 1 ? QStringLiteral("sumar") : QStringLiteral("incluido"); });
    connect(historyButton, &QPushButton::clicked, this, [this] { _showTasaHistorial(); });
    connect(save, &QPushButton::clicked, this, [this] { _saveTasasYPrecios(); });

    // Puts the default page state into the controls before any settings are loaded.
    refreshRatesCard();
    return card;
}

void SettingsScreen::refreshRatesCard()
{
    // Blocking the controls' signals keeps these setChecked calls from running the toggled
    // handlers. The switch handler would otherwise call this method again from inside itself.
    const QSignalBlocker blockAuto(_autoActualizarCheck), blockMisc(_miscelaneosSwitch), blockSync(_syncServiceCheck),
        blockMayor(_ventaMayorCheck), blockCombo(_posTasaCombo);
    _autoActualizarCheck->setChecked(_autoActualizarTasa);
    _miscelaneosSwitch->setChecked(_miscelaneosEnabled);
    _syncServiceCheck->setChecked(_syncServiceEnabled);
    _ventaMayorCheck->setChecked(_ventaMayorEnabled);
    // A type that matches none of the four data strings gives index -1, and the combo then shows
    // no item.
    _posTasaCombo->setCurrentIndex(_posTasaCombo->findData(_posTasaType));
    if (_miscelaneosEnabled) {
        _miscelaneosStatus->setText(QStringLiteral("ACTIVADA: Aplica recargo al calcular montos en Bs"));
        _miscelaneosStatus->setStyleSheet(Sheets::text({.color = Colors::success, .pixelSize = 11, .bold = true}));
    } else {
        _miscelaneosStatus->setText(QStringLiteral("DESACTIVADA: Sin recargo adicional"));
        _miscelaneosStatus->setStyleSheet(Sheets::text({.color = Colors::hint, .pixelSize = 11}));
    }
    // Any method other than "fiscal" checks Simple, and any IVA mode other than "sumar" checks
    // Incluido.
    _metodoGroup->button(_metodoCalculo == QLatin1String("fiscal") ? 1 : 0)->setChecked(true);
    _modoIvaGroup->button(_modoIva == QLatin1String("sumar") ? 1 : 0)->setChecked(true);
}

void SettingsScreen::rememberLoadedRates()
{
    // Takes a snapshot of the texts as shown now. _saveTasasYPrecios compares each field with this
    // snapshot to tell edited rates from untouched ones.
    QLineEdit *fields[4] = {_tasaBcvCtrl, _tasaEuroCtrl, _tasaUsdtCtrl, _tasaPersonalizadaCtrl};
    for (int i = 0; i < 4; ++i)
        _loadedRateTexts[i] = fields[i]->text();
}

// ---- load ----

QCoro::Task<void> SettingsScreen::fetchRatesThenReload()
{
    // The fetch can outlast the page, so the page is checked through this pointer after the await.
    QPointer<SettingsScreen> self(this);
    bool fetched = true;
    try {
        // The task is stored first and then awaited, the same pattern used for the other awaits in
        // this file.
        auto fetching = _rates.fetchAndSaveTasa(false);
        co_await std::move(fetching);
    } catch (...) {
        // A failed fetch is only logged. The page keeps what the first load showed and skips the
        // reload.
        fetched = false;
        Log::line(QStringLiteral("Error al actualizar tasas desde Configuración: ") +
                  errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (fetched)
        co_await _loadSettings();
    // The flag is set whether the fetch failed or the reload ran, so it means the startup refresh
    // has ended, not that it succeeded.
    if (self)
        _startupRefreshDone = true;
}

QCoro::Task<void> SettingsScreen::_loadSettings()
{
    QPointer<SettingsScreen> self(this);
    // Sets the spinner again because this task also runs as the reload after the rate fetch.
    setLoading(true);
    try {
        co_await _loadLanConfig();
        if (!self)
            co_return;
        const QString version = QStringLiteral(VELNOR_VERSION);
        // All stored values are read into locals before any field or state is touched. If a read
        // throws, the page keeps what it showed before and only the error message appears.
        double rates[4];
        for (int i = 0; i < 4; ++i)
            rates[i] = ShopSettings::storedRate(kRates[i]);
        const double miscelaneos = ShopSettings::tasaMiscelaneos();
        const bool miscelaneosEnabled = ShopSettings::miscelaneosEnabled();
        const bool autoActualizar = ShopSettings::autoActualizarTasa();
        const QString metodo = ShopSettings::metodoCalculo();
        const QString modoIva = ShopSettings::modoIva();
        const bool syncService = ShopSettings::syncServiceEnabled();
        const bool ventaMayor = ShopSettings::ventaMayorEnabled();
        const QString logo = ShopSettings::businessLogoPath();
        const QString posTasa = ShopSettings::posTasaType();
        const BusinessProfile profile = ShopSettings::businessProfile();
        const double iva = ShopSettings::fiscalIva();
        const qint64 control = ShopSettings::fiscalControlInicial();

        _appVersion = version;
        QLineEdit *rateFields[4] = {_tasaBcvCtrl, _tasaEuroCtrl, _tasaUsdtCtrl, _tasaPersonalizadaCtrl};
        for (int i = 0; i < 4; ++i)
            rateFields[i]->setText(SettingsFormat::fixed(rates[i], kRateDecimals[i]));
        // The new texts become the baseline for edit detection, so a save right after a load
        // writes no rate that the user left alone.
        rememberLoadedRates();
        _tasaMiscelaneosCtrl->setText(SettingsFormat::surcharge(miscelaneos));
        _miscelaneosEnabled = miscelaneosEnabled;
        _autoActualizarTasa = autoActualizar;
        _metodoCalculo = metodo;
        _modoIva = modoIva;
        _syncServiceEnabled = syncService;
        _ventaMayorEnabled = ventaMayor;
        _logoPath = logo;
        _posTasaType = posTasa;
        _nombreCtrl->setText(profile.nombre);
        _rifCtrl->setText(profile.rif);
        _direccionCtrl->setPlainText(profile.direccion);
        _telefonoCtrl->setText(profile.telefono);
        _ivaCtrl->setText(SettingsFormat::fixed(iva, 1));
        _controlInicialCtrl->setText(QString::number(control));
        // The state members were set above, and these refresh calls push them into the radio
        // buttons, switches, combo and the other cards.
        refreshRatesCard();
        refreshProfileCard();
        refreshReceiptCard();
    } catch (...) {
        // The error text is taken before the self check. After a failed load the spinner still
        // goes away below, so the page stays usable.
        const QString reason = errorText(std::current_exception());
        if (!self)
            co_return;
        _showToast(QStringLiteral("Error al cargar la configuración: ") + reason, Snackbar::Kind::Error);
    }
    if (self)
        setLoading(false);
}

// ---- save ----

QCoro::Task<void> SettingsScreen::_saveTasasYPrecios()
{
    // A save pressed while a load or another save is running is ignored, because both keep
    // _isLoading set until they finish.
    if (_isLoading)
        co_return;
    QPointer<SettingsScreen> self(this);
    setLoading(true);
    try {
        // The history compares the typed official dollar rate with the stored one, never with the
        // rate in force (which may be the euro or USDT rate).
        const double previousBcv = ShopSettings::storedRate(StoredRate::Bcv);

        QLineEdit *rateFields[4] = {_tasaBcvCtrl, _tasaEuroCtrl, _tasaUsdtCtrl, _tasaPersonalizadaCtrl};
        double rates[4];
        bool edited[4];
        for (int i = 0; i < 4; ++i) {
            rates[i] = SettingsFormat::parseDecimal(rateFields[i]->text());
            // An edited field is one whose text differs from the snapshot, even when it parses to
            // the same number. E.g. "36.5000" retyped as "36.5" counts as edited.
            edited[i] = rateFields[i]->text() != _loadedRateTexts[i];
        }
        const double miscelaneos = SettingsFormat::parseDecimal(_tasaMiscelaneosCtrl->text());
        const double iva = SettingsFormat::parseDecimal(_ivaCtrl->text());

        // A rate field left as loaded is not written back: the rate service may have stored a
        // fresher rate since the page loaded.
        for (int i = 0; i < 4; ++i)
            if (edited[i])
                ShopSettings::setStoredRate(kRates[i], rates[i]);
        // The surcharge, the switch and the other settings are always written from page state and
        // the parsed text, whether or not they changed.
        ShopSettings::setTasaMiscelaneos(miscelaneos);
        ShopSettings::setMiscelaneosEnabled(_miscelaneosEnabled);
        // Besides storing them, these set the rate service's observable values to the new
        // surcharge settings.
        _rates.miscelaneosEnabled->setValue(_miscelaneosEnabled);
        _rates.tasaMiscelaneos->setValue(miscelaneos);
        ShopSettings::setAutoActualizarTasa(_autoActualizarTasa);
        ShopSettings::setMetodoCalculo(_metodoCalculo);
        ShopSettings::setFiscalIva(iva);
        ShopSettings::setModoIva(_modoIva);
        ShopSettings::setSyncServiceEnabled(_syncServiceEnabled);
        ShopSettings::setVentaMayorEnabled(_ventaMayorEnabled);
        ShopSettings::setPosTasaType(_posTasaType);

        // The page may be gone once the rate service has published; the history write does not need it.
        auto saveToHistorial = _rates.saveToHistorial;
        // Settings are stored before this call, so the active rate it publishes follows the saved
        // choices.
        auto publishing = _rates.updateActiveTasaNotifier();
        co_await std::move(publishing);
        // A history entry is added only for an edited BCV rate that differs from the stored one by
        // more than 0.0001. E.g. stored 36.5000 and typed 36.50005 gives a difference of 0.00005,
        // so no entry is written.
        if (edited[0] && std::abs(rates[0] - previousBcv) > 0.0001) {
            // Arguments are bound outside the co_await: GCC 12 may destroy temporaries of a
            // co_await full-expression twice.
            auto saving = saveToHistorial(QStringLiteral("Edición Manual"), rates[0]);
            co_await std::move(saving);
        }
        if (!self)
            co_return;

        // Untouched rate fields show what is stored now; edited ones keep their typed text.
        for (int i = 0; i < 4; ++i) {
            if (!edited[i])
                rateFields[i]->setText(SettingsFormat::fixed(ShopSettings::storedRate(kRates[i]), kRateDecimals[i]));
        }
        // The texts shown now become the new baseline, so a second save with no changes writes no
        // rate at all.
        rememberLoadedRates();
        _showToast(QStringLiteral("Tasas de cambio y precios guardados."), Snackbar::Kind::Confirmation);
    } catch (...) {
        // The error text is taken before the self check. Any step above that throws ends the save
        // here, and the spinner is cleared below.
        const QString reason = errorText(std::current_exception());
        if (!self)
            co_return;
        _showToast(QStringLiteral("Error al guardar tasas: ") + reason, Snackbar::Kind::Error);
    }
    if (self)
        setLoading(false);
}

// ---- history dialog ----

QCoro::Task<void> SettingsScreen::_showTasaHistorial()
{
    QPointer<SettingsScreen> self(this);
    // The entries are read before any dialog widget is built, and the dialog lists them in the
    // order returned.
    const std::vector<TasaHistorialEntry> entries = _rates.getTasaHistorial();
    if (!self)
        co_return;

    // The dialog frame has no parent; it is handed to DialogHost::show below.
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("tasaHistorialDialog"));
    card->setStyleSheet(Sheets::historyDialog());
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(Icons::history, 24, Colors::blueIce, card));
    auto *title = new QLabel(QStringLiteral("Historial de Tasas"), card);
    title->setStyleSheet(Sheets::text({.color = Colors::onPrimary, .pixelSize = 18, .bold = true}));
    header->addWidget(title, 1);
    column->addLayout(header);

    // With no entries, a fixed 400×100 message replaces the list. Otherwise a 400×300 scroll area
    // holds one row per entry.
    if (entries.empty()) {
        auto *empty = new QLabel(QStringLiteral("No hay registros en el historial."), card);
        empty->setObjectName(QStringLiteral("historialEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setFixedSize(400, 100);
        column->addWidget(empty);
    } else {
        auto *scroll = new QScrollArea(card);
        scroll->setObjectName(QStringLiteral("historialList"));
        scroll->setFixedSize(400, 300);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(Sheets::historyScroll());
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 8, 0);
        rows->setSpacing(0);
        for (size_t i = 0; i < entries.size(); ++i) {
            const TasaHistorialEntry &entry = entries[i];
            // A one-pixel line goes between rows only, so no line comes before the first row or
            // after the last.
            if (i > 0) {
                auto *line = new QFrame(list);
                line->setFixedHeight(1);
                line->setStyleSheet(Sheets::fill(Colors::darkLine));
                rows->addWidget(line);
            }
            auto *item = new QWidget(list);
            item->setObjectName(QStringLiteral("historialEntry"));
            auto *itemRow = new QHBoxLayout(item);
            itemRow->setContentsMargins(4, 10, 4, 10);
            auto *left = new QVBoxLayout;
            left->setSpacing(2);
            auto *fecha = new QLabel(entry.fecha, item);
            fecha->setObjectName(QStringLiteral("fecha"));
            // Plain text format shows the date and origin exactly as stored, so rich-text markup
            // in them is never rendered.
            fecha->setTextFormat(Qt::PlainText);
            fecha->setStyleSheet(Sheets::text({.color = Colors::darkTextStrong, .pixelSize = 14}));
            auto *origen = new QLabel(entry.origen, item);
            origen->setObjectName(QStringLiteral("origen"));
            origen->setTextFormat(Qt::PlainText);
            origen->setStyleSheet(Sheets::text({.color = Colors::hint, .pixelSize = 11}));
            left->addWidget(fecha);
            left->addWidget(origen);
            itemRow->addLayout(left, 1);
            // The rate service writes only numbers; anything else shows as a dash.
            auto *tasa = new QLabel(QStringLiteral("Bs. ") + (std::isnan(entry.tasa)
                                                                  ? QStringLiteral("-")
                                                                  : SettingsFormat::fixed(entry.tasa, 4)),
                                    item);
            tasa->setObjectName(QStringLiteral("tasa"));
            tasa->setTextFormat(Qt::PlainText);
            tasa->setStyleSheet(Sheets::text({.color = Colors::successBright, .pixelSize = 14, .bold = true}));
            itemRow->addWidget(tasa);
            rows->addWidget(item);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll);
    }

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *close = textButton(QStringLiteral("Cerrar"), Colors::blueIce, 8, 12, 0, card);
    close->setObjectName(QStringLiteral("cerrarHistorial"));
    actions->addWidget(close);
    column->addLayout(actions);
    // The close button ends the dialog with result 0, the same as a tap outside or Escape allowed
    // by the options below.
    connect(close, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });

    const DialogHost::Options options{.dismissOnTapOutside = true, .escapeCloses = true};
    auto showing = DialogHost::show(card, options);
    // The coroutine stays suspended while the dialog is open and does not touch the page after it
    // closes.
    co_await std::move(showing);
}
