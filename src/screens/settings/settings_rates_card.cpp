// The rates-and-prices card of the settings page: the four stored rates, the rate charged, the
// surcharge, the price method, the IVA and its mode, and the rate history dialog.
#include "screens/settings/settings_rates_card.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/dialogs/rate_range_dialog.h"
#include "screens/settings/settings_format.h"
#include "services/shop_settings.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/toggle_switch.h"
#include "widgets/ui_kit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using namespace UiKit;

namespace {
// Index i means the same rate in kRates, kRateDecimals, every four-field array of line edits,
// _loadedRateTexts and Values::rates. Reordering one of them without the others pairs fields with
// the wrong stored rate.
const StoredRate kRates[4] = {StoredRate::Bcv, StoredRate::Euro, StoredRate::Usdt, StoredRate::Personalizada};
// The three market rates show 4 decimals and the custom rate shows 2. For example, 36.5 is shown
// as "36.5000" in the BCV field and as "36.50" in the custom field.
const int kRateDecimals[4] = {4, 4, 4, 2};

// A checkbox with a second, smaller line under its text.
QWidget *checkWithLine(QCheckBox *check, const QString &line, QWidget *parent)
{
    // The checkbox is reparented into the new box. The note is indented 26px so that it lines up
    // with the checkbox text rather than with its indicator.
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    check->setParent(box);
    column->addWidget(check);
    auto *note = new QLabel(line, box);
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
    auto *radio = new QRadioButton(title, tile);
    radio->setObjectName(objectName);
    radio->setStyleSheet(Sheets::text({.color = Colors::heading, .pixelSize = 13, .bold = true}));
    // The id given here is what idClicked reports and what refresh() looks up with button(id), so
    // the callers' 0/1 ids must match those lookups.
    group->addButton(radio, id);
    column->addWidget(radio);
    auto *note = new QLabel(line, tile);
    note->setStyleSheet(Sheets::text({.color = Colors::caption, .pixelSize = 11, .marginLeft = 24}));
    column->addWidget(note);
    return tile;
}

// Puts two widgets side by side at equal stretch, reparenting both into the new row.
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

SettingsRatesCard::SettingsRatesCard(SettingsCardHost &host, RateServices &rates, QWidget *parent)
    : QFrame(parent), _host(host), _rates(rates)
{
    QFrame *card = this;
    QVBoxLayout *body = UiKit::cardBody(this, QStringLiteral("Tasas de Cambio y Precios"), Icons::currencyExchange);
    card->setObjectName(QStringLiteral("settingsCard"));
    card->setProperty("cardName", QStringLiteral("tasas"));

    // The input hint only shapes on-screen keyboards. The text itself is parsed only on save, by
    // SettingsFormat::parseDecimal.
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

    // This layout is created without a parent; addLayout below adopts it into the card's body.
    auto *autoRow = new QHBoxLayout;
    _autoActualizarCheck = new QCheckBox(QStringLiteral("Auto-actualizar (3pm)"), card);
    _autoActualizarCheck->setObjectName(QStringLiteral("autoActualizarTasa"));
    autoRow->addWidget(_autoActualizarCheck);
    autoRow->addStretch(1);
    QPushButton *historyButton =
        textButton(QStringLiteral("HISTORIAL"), Colors::primary, 6, 6, Colors::primaryLight, card);
    historyButton->setObjectName(QStringLiteral("historialButton"));
    historyButton->setIcon(QIcon(icon(Icons::history, Colors::primary, 18, card)));
    autoRow->addWidget(historyButton);
    body->addLayout(autoRow);

    // Each entry carries its stored key as item data. refresh() selects an entry by that key, and
    // the activated handler reads the key back from the data.
    _posTasaCombo = new Dropdown(card);
    _posTasaCombo->setObjectName(QStringLiteral("posTasaType"));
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
    _miscelaneosSwitch = new ToggleSwitch(miscFrame);
    _miscelaneosSwitch->setObjectName(QStringLiteral("miscelaneosEnabled"));
    miscRow->addWidget(_miscelaneosSwitch);
    // The placeholder shows the surcharge typed as a fraction, with its percentage in brackets.
    _tasaMiscelaneosCtrl = inputField(QStringLiteral("0.00995 (0.995%)"), Icons::percent, card);
    _tasaMiscelaneosCtrl->setObjectName(QStringLiteral("_tasaMiscelaneosCtrl"));
    _tasaMiscelaneosCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *miscBox = new QWidget(card);
    auto *miscColumn = new QVBoxLayout(miscBox);
    miscColumn->setContentsMargins(0, 0, 0, 0);
    miscColumn->setSpacing(6);
    miscColumn->addWidget(fieldLabel(QStringLiteral("TASA MISCELÁNEOS"), miscBox));
    // The frame and the surcharge field were created under the card and are moved into miscBox, so
    // the caption, toggle frame and field stack together as one block.
    miscFrame->setParent(miscBox);
    miscColumn->addWidget(miscFrame);
    miscColumn->addWidget(_tasaMiscelaneosCtrl);
    _tasaMiscelaneosCtrl->setParent(miscBox);
    body->addWidget(miscBox);
    body->addWidget(divider(card));

    // A captioned pair of radio tiles (ids 0 and 1), then a rule.
    struct Choice {
        const char *name;
        QString title;
        QString line;
    };
    // The button group is parented to the card. The first choice always gets id 0 and the second
    // id 1.
    auto choicePair = [card, body](const QString &caption, const Choice &first, const Choice &second) {
        auto *group = new QButtonGroup(card);
        QWidget *pair = row(radioTile(group, 0, QLatin1String(first.name), first.title, first.line, card),
                            radioTile(group, 1, QLatin1String(second.name), second.title, second.line, card), card);
        body->addWidget(labelled(caption, pair, card));
        body->addWidget(divider(card));
        return group;
    };
    // Id 0 maps to "simple" and id 1 to "fiscal", matching the idClicked handler and refresh()
    // below.
    _metodoGroup =
        choicePair(QStringLiteral("MÉTODO DE CÁLCULO"),
                   {"simple", QStringLiteral("Simple (Recargo)"), QStringLiteral("Precio = Costo + Ganancia")},
                   {"fiscal", QStringLiteral("Fiscal (Margen)"), QStringLiteral("Precio = Costo / (1 - %)")});

    _ivaCtrl = inputField(QStringLiteral("Ingresa el % de IVA"), Icons::percent, card);
    _ivaCtrl->setObjectName(QStringLiteral("_ivaCtrl"));
    _ivaCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *ivaBox = labelled(QStringLiteral("IVA (%)"), _ivaCtrl, card);
    auto *ivaHelp = new QLabel(QStringLiteral("Ingresa 0 para deshabilitar el IVA. Ej: 16 para 16%."), ivaBox);
    ivaHelp->setStyleSheet(Sheets::text({.color = Colors::caption, .pixelSize = 11}));
    ivaBox->layout()->addWidget(ivaHelp);
    body->addWidget(ivaBox);

    // Id 0 maps to "incluido" and id 1 to "sumar".
    _modoIvaGroup =
        choicePair(QStringLiteral("MODO DE APLICACIÓN DEL IVA"),
                   {"incluido", QStringLiteral("IVA Incluido"), QStringLiteral("El IVA ya está dentro del precio")},
                   {"sumar", QStringLiteral("Sumar al Precio"), QStringLiteral("El IVA se suma al total")});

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
    // The switch also calls refresh() so the status line under it switches between its ACTIVADA
    // and DESACTIVADA texts.
    connect(_miscelaneosSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        _miscelaneosEnabled = on;
        refresh();
    });
    connect(_syncServiceCheck, &QCheckBox::toggled, this, [this](bool on) { _syncServiceEnabled = on; });
    connect(_ventaMayorCheck, &QCheckBox::toggled, this, [this](bool on) { _ventaMayorEnabled = on; });
    // activated fires only on a user choice, never on setCurrentIndex, so refresh() selecting an
    // entry never rewrites _posTasaType.
    connect(_posTasaCombo, &QComboBox::activated, this,
            [this](int index) { _posTasaType = _posTasaCombo->itemData(index).toString(); });
    connect(_metodoGroup, &QButtonGroup::idClicked, this,
            [this](int id) { _metodoCalculo = id == 1 ? QStringLiteral("fiscal") : QStringLiteral("simple"); });
    connect(_modoIvaGroup, &QButtonGroup::idClicked, this,
            [this](int id) { _modoIva = id == 1 ? QStringLiteral("sumar") : QStringLiteral("incluido"); });
    connect(historyButton, &QPushButton::clicked, this, [this] { _showTasaHistorial(); });
    connect(save, &QPushButton::clicked, this, [this] { _saveTasasYPrecios(); });

    // The first refresh() shows the members' default values until show() supplies stored ones.
    refresh();
}

SettingsRatesCard::Values SettingsRatesCard::read()
{
    Values v;
    for (int i = 0; i < 4; ++i)
        v.rates[i] = ShopSettings::storedRate(kRates[i]);
    v.miscelaneos = ShopSettings::tasaMiscelaneos();
    v.miscelaneosEnabled = ShopSettings::miscelaneosEnabled();
    v.autoActualizar = ShopSettings::autoActualizarTasa();
    v.metodo = ShopSettings::metodoCalculo();
    v.modoIva = ShopSettings::modoIva();
    v.syncService = ShopSettings::syncServiceEnabled();
    v.ventaMayor = ShopSettings::ventaMayorEnabled();
    v.posTasa = ShopSettings::posTasaType();
    v.iva = ShopSettings::fiscalIva();
    return v;
}

// The rate texts are remembered exactly as formatted here. A later save compares text, not
// numbers: "36.5000" left alone is unedited, but retyping it as "36.50" counts as edited.
void SettingsRatesCard::show(const Values &v)
{
    QLineEdit *rateFields[4] = {_tasaBcvCtrl, _tasaEuroCtrl, _tasaUsdtCtrl, _tasaPersonalizadaCtrl};
    for (int i = 0; i < 4; ++i)
        rateFields[i]->setText(SettingsFormat::fixed(v.rates[i], kRateDecimals[i]));
    rememberLoadedRates();
    _tasaMiscelaneosCtrl->setText(SettingsFormat::surcharge(v.miscelaneos));
    _miscelaneosEnabled = v.miscelaneosEnabled;
    _autoActualizarTasa = v.autoActualizar;
    _metodoCalculo = v.metodo;
    _modoIva = v.modoIva;
    _syncServiceEnabled = v.syncService;
    _ventaMayorEnabled = v.ventaMayor;
    _posTasaType = v.posTasa;
    // One decimal, so a stored 16 appears as "16.0".
    _ivaCtrl->setText(SettingsFormat::fixed(v.iva, 1));
    refresh();
}

void SettingsRatesCard::refresh()
{
    // The blockers keep setChecked and setCurrentIndex from firing the toggled handlers. Without
    // them, the surcharge switch would re-enter refresh() from inside refresh().
    const QSignalBlocker blockAuto(_autoActualizarCheck), blockMisc(_miscelaneosSwitch), blockSync(_syncServiceCheck),
        blockMayor(_ventaMayorCheck), blockCombo(_posTasaCombo);
    _autoActualizarCheck->setChecked(_autoActualizarTasa);
    _miscelaneosSwitch->setChecked(_miscelaneosEnabled);
    _syncServiceCheck->setChecked(_syncServiceEnabled);
    _ventaMayorCheck->setChecked(_ventaMayorEnabled);
    // findData returns -1 for a key that is not in the list, and setCurrentIndex(-1) leaves the
    // dropdown with no selection.
    _posTasaCombo->setCurrentIndex(_posTasaCombo->findData(_posTasaType));
    if (_miscelaneosEnabled) {
        _miscelaneosStatus->setText(QStringLiteral("ACTIVADA: Aplica recargo al calcular montos en Bs"));
        _miscelaneosStatus->setStyleSheet(Sheets::text({.color = Colors::success, .pixelSize = 11, .bold = true}));
    } else {
        _miscelaneosStatus->setText(QStringLiteral("DESACTIVADA: Sin recargo adicional"));
        _miscelaneosStatus->setStyleSheet(Sheets::text({.color = Colors::hint, .pixelSize = 11}));
    }
    // Any method other than "fiscal" checks "Simple". Likewise, any IVA mode other than "sumar"
    // checks "IVA Incluido" on the next line.
    _metodoGroup->button(_metodoCalculo == QLatin1String("fiscal") ? 1 : 0)->setChecked(true);
    _modoIvaGroup->button(_modoIva == QLatin1String("sumar") ? 1 : 0)->setChecked(true);
}

// Takes a snapshot of the four rate texts as they stand; the save compares against this snapshot
// to decide which rates were edited.
void SettingsRatesCard::rememberLoadedRates()
{
    QLineEdit *fields[4] = {_tasaBcvCtrl, _tasaEuroCtrl, _tasaUsdtCtrl, _tasaPersonalizadaCtrl};
    for (int i = 0; i < 4; ++i)
        _loadedRateTexts[i] = fields[i]->text();
}

QCoro::Task<void> SettingsRatesCard::_saveTasasYPrecios()
{
    // _isSaving blocks a second click while confirmations or publishing are awaited. It is set
    // before the first suspension and cleared on cancel and at the end.
    if (_host.isLoading() || _isSaving)
        co_return;
    QPointer<SettingsRatesCard> self(this);
    _isSaving = true;
    try {
        // The history compares the typed official dollar rate with the stored one, never with the
        // rate in force (which may be the euro or USDT rate).
        const double previousBcv = ShopSettings::storedRate(StoredRate::Bcv);

        QLineEdit *rateFields[4] = {_tasaBcvCtrl, _tasaEuroCtrl, _tasaUsdtCtrl, _tasaPersonalizadaCtrl};
        double rates[4];
        bool edited[4];
        for (int i = 0; i < 4; ++i) {
            rates[i] = SettingsFormat::parseDecimal(rateFields[i]->text());
            // A field counts as edited only when its text differs from the snapshot taken at
            // show() or after the last save.
            edited[i] = rateFields[i]->text() != _loadedRateTexts[i];
        }
        const double miscelaneos = SettingsFormat::parseDecimal(_tasaMiscelaneosCtrl->text());
        const double iva = SettingsFormat::parseDecimal(_ivaCtrl->text());

        // A typed rate far from the stored one of its field is stored only once the owner says
        // so, asked one field at a time over the form as typed; one "Cancelar" stores nothing.
        for (int i = 0; i < 4; ++i) {
            if (!edited[i])
                continue;
            // The task is bound outside the co_await, following the same GCC note given below.
            // Only edited fields are confirmed, in kRates order.
            auto confirming = confirmTypedRate(kRates[i], rates[i]);
            const bool confirmed = co_await std::move(confirming);
            if (!self)
                co_return;
            if (!confirmed) {
                _isSaving = false;
                co_return;
            }
        }
        // Loading starts only after every confirmation has passed, so a cancelled save never
        // leaves the host in its loading state.
        _host.setLoading(true);

        // A rate field left as loaded is not written back: the rate service may have stored a
        // fresher rate since the page loaded.
        for (int i = 0; i < 4; ++i)
            if (edited[i])
                ShopSettings::setStoredRate(kRates[i], rates[i]);
        ShopSettings::setTasaMiscelaneos(miscelaneos);
        ShopSettings::setMiscelaneosEnabled(_miscelaneosEnabled);
        // The surcharge settings are pushed to the rate services' live values as well as to the
        // store.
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
        auto publishing = _rates.updateActiveTasaNotifier();
        co_await std::move(publishing);
        // Example: a stored 36.5 with "36.50" typed is edited but differs by 0, so no history
        // entry is written. Typing 36.6 records 36.6 as "Edición Manual".
        if (edited[0] && std::abs(rates[0] - previousBcv) > 0.0001) {
            // Arguments are bound outside the co_await: GCC 12 may destroy temporaries of a
            // co_await full-expression twice.
            auto saving = saveToHistorial(QStringLiteral("Edición Manual"), rates[0]);
            co_await std::move(saving);
        }
        // From here on, widgets are touched, so the card must still exist.
        if (!self)
            co_return;

        // Untouched rate fields show what is stored now; edited ones keep their typed text.
        for (int i = 0; i < 4; ++i) {
            // Example: if the service stored a newer euro rate meanwhile and the euro field was
            // untouched, the field now shows that newer rate.
            if (!edited[i])
                rateFields[i]->setText(SettingsFormat::fixed(ShopSettings::storedRate(kRates[i]), kRateDecimals[i]));
        }
        // A new snapshot, so the next save compares against the texts shown now.
        rememberLoadedRates();
        _host.showToast(QStringLiteral("Tasas de cambio y precios guardados."), Snackbar::Kind::Confirmation);
    } catch (...) {
        const QString reason = errorText(std::current_exception());
        if (!self)
            co_return;
        _host.showToast(QStringLiteral("Error al guardar tasas: ") + reason, Snackbar::Kind::Error);
    }
    // Reached after success and after a reported error, so loading and _isSaving are cleared on
    // both paths.
    if (!self)
        co_return;
    _host.setLoading(false);
    _isSaving = false;
}

QCoro::Task<void> SettingsRatesCard::_showTasaHistorial()
{
    QPointer<SettingsRatesCard> self(this);
    // The history is fetched synchronously before any widget is built. The self check after it
    // mirrors the other coroutines' guard.
    const std::vector<TasaHistorialEntry> entries = _rates.getTasaHistorial();
    if (!self)
        co_return;

    // The dialog card has no parent here; it is handed to DialogHost::show below.
    auto *card = new DialogCard(QStringLiteral("tasaHistorialDialog"), {.tone = DialogCard::Tone::dark,
                                                                        .margins = {24, 20, 24, 16},
                                                                        .spacing = 16,
                                                                        .styleSheet = Sheets::historyDialog()});
    QVBoxLayout *column = card->column();
    QLabel *icon = iconLabel(Icons::history, 24, Colors::blueIce, card);
    auto *title = new QLabel(QStringLiteral("Historial de Tasas"), card);
    title->setStyleSheet(Sheets::text({.color = Colors::onPrimary, .pixelSize = 18, .bold = true}));
    card->addHeader({.icon = icon, .title = title});

    // With no entries, a fixed 400x100 message replaces the 400x300 scrolling list.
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
        // The list widget has no parent until setWidget hands it to the scroll area.
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 8, 0);
        rows->setSpacing(0);
        for (size_t i = 0; i < entries.size(); ++i) {
            const TasaHistorialEntry &entry = entries[i];
            // A one-pixel rule goes before every entry except the first, so rules only ever
            // separate two entries.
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
            // Date and origin come from stored history, so they are shown as plain text rather
            // than as markup.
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
            auto *tasa =
                new QLabel(QStringLiteral("Bs. ") +
                               (std::isnan(entry.tasa) ? QStringLiteral("-") : SettingsFormat::fixed(entry.tasa, 4)),
                           item);
            tasa->setObjectName(QStringLiteral("tasa"));
            tasa->setTextFormat(Qt::PlainText);
            tasa->setStyleSheet(Sheets::text({.color = Colors::successBright, .pixelSize = 14, .bold = true}));
            itemRow->addWidget(tasa);
            rows->addWidget(item);
        }
        // The stretch keeps a short list packed at the top of the scroll area.
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll);
    }

    QPushButton *close = textButton(QStringLiteral("Cerrar"), Colors::blueIce, 8, 12, 0, card);
    close->setObjectName(QStringLiteral("cerrarHistorial"));
    card->addButtonRow({close});
    card->closesWith(close, 0);

    // Besides "Cerrar", the dialog also closes with Escape or a tap outside it.
    const DialogHost::Options options{.dismissOnTapOutside = true, .escapeCloses = true};
    auto showing = DialogHost::show(card, options);
    co_await std::move(showing);
}
