/*
 * Implements the "Configurar Tasa de Cobro" dialog: a source combo, the surcharge switch and a
 * typed-rate field that shows only for the "custom" source. The chosen source code stays local in
 * `_selectedCode` until "Guardar". Listeners on the surcharge value and its switch call rebuild,
 * the one place where the widgets are brought in line with the RateServices values. save either
 * stores a typed rate as the official dollar rate (after confirmTypedRate) and closes with a
 * snackbar, or stores the source code, closes and starts the online refresh. open builds the card
 * and leaves it running in a coroutine nobody awaits.
 */
#include "screens/common/manual_rate_dialog.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/dialogs/rate_range_dialog.h"
#include "services/shop_settings.h"
#include "services/tasa_service.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"
#include "widgets/snackbar.h"
#include "widgets/toggle_switch.h"
#include "widgets/ui_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {
// Uses plain text so a label's text is never read as rich text, and wraps it to the label's width.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
} // namespace

// Built once, on the first call, as a function-local static. The order here is the order of the
// combo's entries.
const QList<std::pair<QString, QString>> &ManualRateDialog::sources()
{
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("bcv_usd"), QStringLiteral("Dólar Oficial (BCV)")},
        {QStringLiteral("bcv_eur"), QStringLiteral("Euro Oficial (BCV)")},
        {QStringLiteral("paralelo_usd"), QStringLiteral("Dólar Paralelo (Promedio)")},
        {QStringLiteral("paralelo_eur"), QStringLiteral("Euro Paralelo (Promedio)")},
        {QStringLiteral("custom"), QStringLiteral("Tasa Manual (Personalizada)")},
    };
    return list;
}

double ManualRateDialog::parseRate(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString ManualRateDialog::surchargeText(double value)
{
    return QStringLiteral("Recargo: ") + QString::number(TasaService::surchargePercent(value), 'f', 2) +
           QStringLiteral("%");
}

// `_selectedCode` starts from the published source, so the combo opens on the source in force;
// nothing is stored until save runs.
ManualRateDialog::ManualRateDialog(RateServices &services, QWidget *messages, std::function<void()> onlineRefresh,
                                   QWidget *parent)
    : DialogCard(QStringLiteral("manualRateDialog"), {.margins = {24, 22, 24, 18}, .spacing = 14}, parent),
      _services(services), _messages(messages), _onlineRefresh(std::move(onlineRefresh)),
      _selectedCode(services.tasaType->value())
{
    setProperty("card", true);

    QVBoxLayout *column = this->column();
    QLabel *icon = UiKit::iconLabel(AppTheme::Icons::currencyExchange, 24, AppTheme::Colors::primary, this);
    auto *title = plainLabel(QStringLiteral("Configurar Tasa de Cobro"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setProperty("textStyle", QStringLiteral("titleLarge"));
    addHeader({.icon = icon, .title = title, .spacing = 10});

    auto *content = new QWidget(this);
    content->setFixedWidth(380);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    auto *intro = plainLabel(QStringLiteral("Seleccione la fuente para calcular los cobros en Bolívares:"), content);
    intro->setProperty("textStyle", QStringLiteral("bodyMedium"));
    body->addWidget(intro);

    _source = new QComboBox(content);
    _source->setObjectName(QStringLiteral("rateSource"));
    for (const auto &[code, label] : sources())
        _source->addItem(label, code);
    // findData yields -1 for a code that is not one of the five, which leaves the combo with no
    // selection while `_selectedCode` still holds that code.
    _source->setCurrentIndex(_source->findData(_selectedCode));
    // activated fires only on a user's choice, not on setCurrentIndex. The choice is only
    // remembered and shown (the rate field for "custom"); it is stored by save.
    connect(_source, &QComboBox::activated, this, [this](int index) {
        _selectedCode = _source->itemData(index).toString();
        rebuild();
    });
    body->addWidget(_source);

    auto *surchargeBox = new QFrame(content);
    surchargeBox->setObjectName(QStringLiteral("surchargeBox"));
    surchargeBox->setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("surchargeBox"), AppTheme::Colors::scaffold,
                                                        AppTheme::Colors::border, 10));
    auto *surchargeRow = new QHBoxLayout(surchargeBox);
    surchargeRow->setContentsMargins(14, 10, 12, 10);
    auto *surchargeTexts = new QVBoxLayout;
    surchargeTexts->setSpacing(2);
    auto *surchargeTitle = plainLabel(QStringLiteral("Sumar Tasa Misceláneos"), surchargeBox);
    surchargeTitle->setProperty("textStyle", QStringLiteral("titleMedium"));
    surchargeTitle->setStyleSheet(AppTheme::Sheets::bare());
    _surcharge = plainLabel(QString(), surchargeBox);
    _surcharge->setObjectName(QStringLiteral("surchargeValue"));
    _surcharge->setFont(AppTheme::font(13, 600));
    surchargeTexts->addWidget(surchargeTitle);
    surchargeTexts->addWidget(_surcharge);
    _switch = new ToggleSwitch(surchargeBox);
    _switch->setObjectName(QStringLiteral("surchargeSwitch"));
    // The switch's own checked state does not count: toggleSurcharge flips the published value,
    // and rebuild then sets the switch from the store's outcome. The returned task is dropped.
    connect(_switch, &QAbstractButton::clicked, this, [this] { toggleSurcharge(); });
    surchargeRow->addLayout(surchargeTexts, 1);
    surchargeRow->addWidget(_switch);
    body->addWidget(surchargeBox);

    _rateCaption = plainLabel(QStringLiteral("Ingrese la tasa de cambio en Bolívares (Bs. por 1 USD):"), content);
    _rateCaption->setProperty("textStyle", QStringLiteral("bodyMedium"));
    // Prefilled with the rate in force at two decimals, e.g. 36.12.
    _rateField = new QLineEdit(QString::number(services.tasa->value(), 'f', 2), content);
    _rateField->setObjectName(QStringLiteral("manualRate"));
    _rateField->setPlaceholderText(QStringLiteral("Ej. 42.50"));
    body->addWidget(_rateCaption);
    body->addWidget(_rateField);
    column->addWidget(content);

    // "Cancelar" closes the card with code 0. "Guardar" does not close by itself, because save may
    // keep the dialog open (a refused or zero rate).
    _cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    _cancel->setProperty("textButton", true);
    _save = new QPushButton(QStringLiteral("Guardar"), this);
    for (QPushButton *b : {_cancel, _save})
        b->setCursor(Qt::PointingHandCursor);
    addButtonRow({_cancel, _save});
    closesWith(_cancel, 0);
    connect(_save, &QPushButton::clicked, this, [this] { save(); });

    // Keeps the surcharge line and the switch in step when either value changes from elsewhere,
    // including the write made by toggleSurcharge.
    _surchargeSub = services.tasaMiscelaneos->addListener([this](const double &) { rebuild(); });
    _enabledSub = services.miscelaneosEnabled->addListener([this](const bool &) { rebuild(); });
    rebuild();
}

// The card has no parent; DialogHost shows it. The coroutine lambda takes the card as a parameter
// rather than a capture: parameters are copied into the coroutine frame, while captures live in
// the lambda object, which is gone once open returns. QCoro tasks start at once, so the dialog
// shows before open returns, and the task is dropped.
void ManualRateDialog::open(RateServices &services, QWidget *messages, std::function<void()> onlineRefresh)
{
    auto *card = new ManualRateDialog(services, messages, std::move(onlineRefresh));
    auto run = [](ManualRateDialog *c) -> QCoro::Task<void> {
        // Enter in the rate field saves.
        auto showing = DialogHost::show(c, DialogHost::Options{.confirm = c->_save});
        co_await std::move(showing);
    };
    run(card);
}

// Every call reads both service values afresh, so it also serves as the listener callback. The
// caption and the rate field exist only for "custom", and adjustSize lets the card shrink or grow
// as they hide or show.
void ManualRateDialog::rebuild()
{
    const bool on = _services.miscelaneosEnabled->value();
    _surcharge->setText(surchargeText(_services.tasaMiscelaneos->value()));
    _surcharge->setStyleSheet(AppTheme::Sheets::bare(on ? AppTheme::Colors::success : AppTheme::Colors::hint));
    _switch->setChecked(on);
    const bool custom = _selectedCode == QLatin1String("custom");
    _rateCaption->setVisible(custom);
    _rateField->setVisible(custom);
    adjustSize();
}

// `self` and `services` are taken before the first suspension, because the card may be destroyed
// while the store runs; the services set outlives the screens built over it. A failure is only
// logged, and the closing rebuild resets the switch to the value actually published.
QCoro::Task<void> ManualRateDialog::toggleSurcharge()
{
    QPointer<ManualRateDialog> self(this);
    RateServices *services = &_services;
    // Taken from the published value, not from the switch, which the click has already flipped.
    const bool next = !services->miscelaneosEnabled->value();
    try {
        auto storing = services->setMiscelaneosEnabled(next);
        co_await std::move(storing);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("Error al guardar el recargo: ") + errorText(e));
    }
    if (self)
        self->rebuild();
}

// `self`, `services` and `code` are copied up front so nothing after a suspension needs the card.
// The "custom" path stores a typed rate and closes with a snackbar. The other sources store only
// the code, close and start the online refresh. Store failures land in the catch and leave the
// dialog open.
QCoro::Task<void> ManualRateDialog::save()
{
    QPointer<ManualRateDialog> self(this);
    RateServices *services = &_services;
    const QString code = _selectedCode;
    try {
        const bool custom = code == QLatin1String("custom");
        // Only the "custom" source reads the field; for the others `rate` stays 0 and is never
        // used.
        const double rate = custom ? parseRate(_rateField->text()) : 0;
        // An empty or unparsable typed rate (0) skips the range question.
        if (custom && rate > 0) {
            // The typed rate replaces the stored official dollar rate: one far from it asks
            // first, and "Cancelar" leaves everything as it was with the dialog open.
            auto confirming = confirmTypedRate(StoredRate::Bcv, rate);
            const bool confirmed = co_await std::move(confirming);
            // Returns when the card was destroyed during the question, or when the answer was
            // "Cancelar".
            if (!self || !confirmed)
                co_return;
        }
        // Stored before it is published, so a throwing store leaves `tasaType` untouched and goes
        // to the catch.
        ShopSettings::setTasaType(code);
        services->tasaType->setValue(code);
        if (custom) {
            if (rate <= 0)
                co_return; // refused without a message; the dialog stays open
            // The typed rate is stored as the official dollar rate, and `tasaIsDefault` is cleared
            // because a rate is now stored.
            ShopSettings::setStoredRate(StoredRate::Bcv, rate);
            if (services->tasaIsDefault)
                services->tasaIsDefault->setValue(false);
            services->tasa->setValue(rate);
            // Read into a local guard before the card closes, so the snackbar does not rely on the
            // card's members after DialogHost::close.
            QPointer<QWidget> messages = _messages;
            DialogHost::close(this, 1);
            if (messages)
                Snackbar::show(messages,
                               QStringLiteral("Tasa manual establecida a ") + QString::number(rate, 'f', 2) +
                                   QStringLiteral(" Bs./$"),
                               Snackbar::Kind::Success);
            co_return;
        }
        // Copied before closing for the same reason. The refresh runs only while the messages
        // widget lives, as the header's contract for both arguments requires.
        std::function<void()> refresh = _messages ? _onlineRefresh : nullptr;
        DialogHost::close(this, 1);
        if (refresh)
            refresh();
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("Error al guardar la tasa: ") + errorText(e));
        // `self` is checked before `_messages` is read, since the card may have gone during the
        // awaited steps.
        if (self && _messages)
            Snackbar::show(_messages, QStringLiteral("Error al guardar la tasa: ") + errorText(e),
                           Snackbar::Kind::Error);
    }
}
