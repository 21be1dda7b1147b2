/*
 * Asks whether to keep a typed exchange rate that lies far from the stored one, and decides when
 * the question is needed. askSaveRateOutOfRange builds a DialogCard whose two buttons close it
 * with their own codes, then awaits the code that DialogHost::show yields. confirmTypedRate reads
 * the stored rate through ShopSettings and shows the question only when TasaService::isWithinRange
 * rejects the typed value.
 */
#include "screens/common/dialogs/rate_range_dialog.h"

#include "services/tasa_service.h"
#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace Colors = AppTheme::Colors;
using UiKit::label;
using UiKit::textButton;

namespace {
constexpr int kGuardarDeTodosModos = 1;
} // namespace

QCoro::Task<bool> askSaveRateOutOfRange(QString campo, double nueva, double guardada)
{
    auto *card = new DialogCard(QStringLiteral("tasaFueraDeRangoDialog"),
                                {.margins = {24, 24, 24, 20}, .spacing = 12, .width = 440});
    card->addHeader({.title = label(QStringLiteral("Tasa fuera de rango"), 20, 700, Colors::heading, card)});
    QLabel *text =
        label(QStringLiteral("La tasa ") + campo + QStringLiteral(" escrita (") + TasaService::rateFigure(nueva) +
                  QStringLiteral(") es más del doble o menos de la mitad de la guardada (") +
                  TasaService::rateFigure(guardada) + QStringLiteral(")."),
              14, 400, Colors::body, card);
    text->setObjectName(QStringLiteral("tasaFueraDeRangoText"));
    text->setWordWrap(true);
    card->column()->addWidget(text);
    auto *cancel = textButton(QStringLiteral("Cancelar"), Colors::caption, 8, 16, Colors::muted, card);
    cancel->setObjectName(QStringLiteral("tasaFueraDeRangoCancelar"));
    auto *save = textButton(QStringLiteral("Guardar de todos modos"), Colors::danger, 8, 16, Colors::dangerLight, card);
    save->setObjectName(QStringLiteral("tasaFueraDeRangoGuardar"));
    card->closesWith(cancel, 0);
    card->closesWith(save, kGuardarDeTodosModos);
    card->addButtonRow({cancel, save});
    // Escape and a tap outside answer as "Cancelar" does, which also holds the first focus.
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .initialFocus = cancel});
    // Suspends until the card closes; the host yields the code of whatever closed it.
    const int answer = co_await std::move(showing);
    co_return answer == kGuardarDeTodosModos;
}

QCoro::Task<bool> confirmTypedRate(StoredRate rate, double typed)
{
    const std::optional<double> stored = ShopSettings::storedRateIfAny(rate);
    if (TasaService::isWithinRange(stored, typed))
        co_return true;
    // This line runs only when isWithinRange refused. Per the header's contract that never happens
    // while no rate is stored, so `stored` holds a value here. For example, with 40 stored, a
    // typed 400 (more than twice) lands here.
    auto asking = askSaveRateOutOfRange(TasaService::rateName(rate), typed, *stored);
    co_return co_await std::move(asking);
}
