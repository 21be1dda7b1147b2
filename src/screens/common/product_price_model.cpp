/*
 * Holds the state behind the product editor's pricing: shop rates and settings read with per-key
 * fallbacks, the editable field texts, and the product being edited. The constructor fills the
 * fields from the product or from defaults, and `_loadPrefs` then applies the stored settings and
 * takes a snapshot (`_opened`) of the texts as first shown. Edits reprice either from margins or
 * from a typed price. `record` merges the texts into a copy of the product, using the snapshot to
 * leave untouched prices as stored. `_saveProduct` checks the fields, stores the copy and adopts
 * it only once the store has accepted it.
 */
#include "screens/common/product_price_model.h"

#include "core/errors.h"
#include "core/log.h"
#include "services/database_service.h"
#include "services/shop_settings.h"
#include "utils/number_text.h"

#include <QLocale>

#include <cmath>
#include <exception>

namespace {

// A stored rate that is unusable as a divisor falls back to its default.
double usableRate(double stored, double fallback) { return std::isfinite(stored) && stored > 0 ? stored : fallback; }

// Runs `read`, and on any exception logs the setting's name with the error and returns `fallback`,
// so one unreadable setting still lets the editor load.
template <typename Read, typename Value> Value readOr(const char *what, Read read, Value fallback)
{
    try {
        return read();
    } catch (...) {
        Log::line(QStringLiteral("Ajuste ilegible en el editor de productos (") + QLatin1StringView(what) +
                  QStringLiteral("): ") + errorText(std::current_exception()));
        return fallback;
    }
}

// A stored margin with up to two decimals, without trailing zeros: 45 shows as "45", 22.5 as "22.5".
QString marginText(double stored, const QString &fallback)
{
    // `!(stored > 0)` also sends NaN to the fallback. Trimming stops at the '.', so "100.00"
    // becomes "100." and then "100", never "1".
    if (!(stored > 0) || !std::isfinite(stored))
        return fallback;
    QString text = NumberText::fixed(stored, 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// A stored dollar price in bolívares at the official rate, as the save turns it back.
QString priceText(double dollars, double tasaBcv)
{
    // For example, 2.5 dollars at a rate of 36.5 gives "91.25". An infinite or NaN product gives
    // an empty text.
    const double bs = dollars * tasaBcv;
    return std::isfinite(bs) ? NumberText::fixed(bs, 2) : QString();
}

} // namespace

PriceSettings PriceSettings::read()
{
    const PriceSettings defaults;
    PriceSettings s;
    // `readOr` covers a setting that throws, and `usableRate` covers a stored zero, negative or
    // non-finite value. Either case yields that rate's default.
    const auto rate = [&](const char *key, StoredRate which, double fallback) {
        return usableRate(readOr(
                              key, [which] { return ShopSettings::storedRate(which); }, fallback),
                          fallback);
    };
    s.tasaBcv = rate("tasa_bcv", StoredRate::Bcv, defaults.tasaBcv);
    s.tasaEuro = rate("tasa_euro", StoredRate::Euro, defaults.tasaEuro);
    s.tasaUsdt = rate("tasa_usdt", StoredRate::Usdt, defaults.tasaUsdt);
    s.tasaPersonalizada = rate("tasa_personalizada", StoredRate::Personalizada, defaults.tasaPersonalizada);
    // These two settings are only guarded against exceptions; the values read are not checked.
    s.metodoCalculo = readOr(
        "metodo_calculo", [] { return ShopSettings::metodoCalculo(); }, defaults.metodoCalculo);
    s.ventaMayorEnabled = readOr(
        "venta_mayor_enabled", [] { return ShopSettings::ventaMayorEnabled(); }, defaults.ventaMayorEnabled);
    return s;
}

ProductPriceModel::ProductPriceModel(std::optional<Producto> editing, const QString &initialBarcode)
    : _isEditing(editing.has_value()), _product(std::move(editing))
{
    // A new product starts with cost "1.0" and stock "0". The margin, bulk and alert texts are
    // placeholders that `_loadPrefs` replaces for a stored product.
    fields.barcode = _product ? _product->codigoBarras : initialBarcode;
    fields.name = _product ? _product->nombre : QString();
    fields.cost = _product ? doubleText(_product->precioCompra) : QStringLiteral("1.0");
    fields.stock = _product ? QString::number(_product->stockLocal) : QStringLiteral("0");
    fields.gananciaDetal = QStringLiteral("30");
    fields.gananciaMayor = QStringLiteral("20");
    fields.unidadesPorBulto = QStringLiteral("12");
    fields.alertaMinima = QStringLiteral("5");
}

QStringList ProductPriceModel::defaultCategorias()
{
    return {QStringLiteral("General"),     QStringLiteral("Víveres"),   QStringLiteral("Bebidas"),
            QStringLiteral("Charcutería"), QStringLiteral("Golosinas"), QStringLiteral("Higiene"),
            QStringLiteral("Limpieza")};
}

// Any other value, "Dólar" and "BCV" included, gets the BCV rate.
double ProductPriceModel::rateFor(const QString &divisa, const PriceSettings &settings)
{
    if (divisa == QStringLiteral("Euro"))
        return settings.tasaEuro;
    if (divisa == QStringLiteral("USDT"))
        return settings.tasaUsdt;
    if (divisa == QStringLiteral("Personalizada"))
        return settings.tasaPersonalizada;
    return settings.tasaBcv;
}

// Gives the shortest text that reads back as the same double, always with a decimal point: 12
// shows as "12.0", and NaN or infinity as "0.0".
QString ProductPriceModel::doubleText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// Surrounding spaces are ignored. Empty text or text such as "12a" yields `fallback`.
int64_t ProductPriceModel::readInt(const QString &typed, int64_t fallback)
{
    bool ok = false;
    const qlonglong value = typed.trimmed().toLongLong(&ok, 10);
    return ok ? value : fallback;
}

// Appends in order of first appearance and skips empty names and names already listed.
void ProductPriceModel::addCategories(const QStringList &stored)
{
    for (const QString &categoria : stored) {
        if (!categoria.isEmpty() && !_categorias.contains(categoria))
            _categorias.append(categoria);
    }
}

void ProductPriceModel::_loadPrefs(const PriceSettings &read)
{
    settings = read;
    if (_product) {
        const Producto &p = *_product;
        _exentoIva = p.exentoIva;
        // A stored "Paralelo" cost currency is shown as "USDT".
        _divisaCosto = p.divisaCosto == QStringLiteral("Paralelo") ? QStringLiteral("USDT") : p.divisaCosto;
        _ingresoCostoTipo = p.ingresoCostoTipo;
        _categoria = p.effectiveCategoria();
        fields.cost = doubleText(p.precioCompra);
        fields.gananciaDetal = marginText(p.gananciaDetal, QStringLiteral("30"));
        fields.gananciaMayor = marginText(p.gananciaMayor, QStringLiteral("20"));
        fields.costoBulto = p.costoBulto > 0 ? doubleText(p.costoBulto) : QString();
        fields.unidadesPorBulto = QString::number(p.unidadesPorBulto);
        fields.alertaMinima = QString::number(p.alertaMinima);
        // Prices are shown at the BCV rate, the same rate `record` divides by, so an unchanged
        // text maps back to the stored dollars.
        fields.price = priceText(p.precioDolar, settings.tasaBcv);
        fields.priceMayor = priceText(p.precioMayorDolar, settings.tasaBcv);
        // Snapshot taken after every field is filled. `record` compares against it to tell
        // untouched texts from edited ones.
        _opened = fields;
    } else {
        _categoria = Producto::kCategoriaGeneral;
    }
    // Keeps the product's category selectable even when the stored category list lacks it.
    if (!_categorias.contains(_categoria))
        _categorias.append(_categoria);
    _isLoading = false;
    // A stored product keeps the prices it was sold at; only a new one starts from its margins.
    if (!_product)
        _recalculatePrices(true);
}

// With `fromMargins`, both prices follow their margins. Otherwise only one margin follows its
// typed price: the wholesale one when `forWholesale` is set, the retail one if not.
void ProductPriceModel::_recalculatePrices(bool fromMargins, bool forWholesale)
{
    const double cost = NumberText::read(fields.cost, 0);
    const double r = rate();
    const bool simple = settings.metodoCalculo == QStringLiteral("simple");
    if (fromMargins) {
        const auto priceText = [&](const QString &marginTyped) {
            const double margin = NumberText::read(marginTyped, 0);
            // As a share of the price, a margin of 100 % or more has no price at all.
            if (!simple && margin >= 100)
                return QString();
            // With cost 1, rate 36 and margin 30, "simple" marks up the cost to 46.80. The other
            // method treats the margin as a share of the price: 1 / 0.7 × 36 = 51.43.
            const double price = simple ? (margin / 100 + 1) * cost * r : cost / (1 - margin / 100) * r;
            return std::isfinite(price) ? NumberText::fixed(price, 2) : QString();
        };
        fields.price = priceText(fields.gananciaDetal);
        fields.priceMayor = priceText(fields.gananciaMayor);
        return;
    }
    const double price = NumberText::read(forWholesale ? fields.priceMayor : fields.price, 0);
    double margin = 0;
    if (cost > 0)
        margin = simple ? (price / r / cost - 1) * 100 : (1 - cost / (price / r)) * 100;
    if (!std::isfinite(margin))
        margin = 0;
    (forWholesale ? fields.gananciaMayor : fields.gananciaDetal) = NumberText::fixed(margin, 0);
}

void ProductPriceModel::_onBultoChanged()
{
    const double bulk = NumberText::read(fields.costoBulto, 0);
    int64_t units = readInt(fields.unidadesPorBulto, 1);
    if (units < 1)
        units = 1;
    // The cost per unit becomes bulk cost over units: 120 over 12 gives "10.0000". Unreadable or
    // sub-1 units count as 1. Margins then reprice both prices.
    fields.cost = NumberText::fixed(bulk / static_cast<double>(units), 4);
    _recalculatePrices(true);
}

QString ProductPriceModel::dollarHint() const
{
    const double price = NumberText::read(fields.price, 0);
    // 365 Bs at a BCV rate of 36.5 shows "≈ $10.00 (BCV)". The USDT part is computed the same way.
    return QStringLiteral("≈ $") + NumberText::fixed(price / settings.tasaBcv, 2) + QStringLiteral(" (BCV) | $") +
           NumberText::fixed(price / settings.tasaUsdt, 2) + QStringLiteral(" (USDT)");
}

void ProductPriceModel::chooseDivisa(const QString &divisa)
{
    // A new currency changes the rate, so prices are recomputed from the margins.
    _divisaCosto = divisa;
    _recalculatePrices(true);
}

void ProductPriceModel::chooseIngresoCostoTipo(const QString &tipo)
{
    _ingresoCostoTipo = tipo;
    // "bulto" first derives the unit cost from the bulk fields, which then reprices.
    if (tipo == QStringLiteral("bulto"))
        _onBultoChanged();
    else
        _recalculatePrices(true);
}

bool ProductPriceModel::addCategory(const QString &name)
{
    // Blank names are refused. An existing name is selected without being listed again.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (!_categorias.contains(trimmed))
        _categorias.append(trimmed);
    _categoria = trimmed;
    return true;
}

std::vector<std::pair<QString, QString>> ProductPriceModel::divisaEntries() const
{
    const auto bs = [](const QString &name, double rate) {
        return QStringLiteral("Bs. - Tasa ") + name + QStringLiteral(" (Bs. ") + NumberText::fixed(rate, 2) +
               QStringLiteral(")");
    };
    // Each pair is (shown label, stored currency value). The labels show the current rates to two
    // decimals.
    return {{QStringLiteral("Dólar ($)"), QStringLiteral("Dólar")},
            {bs(QStringLiteral("Oficial BCV"), settings.tasaBcv), QStringLiteral("BCV")},
            {bs(QStringLiteral("Euro"), settings.tasaEuro), QStringLiteral("Euro")},
            {bs(QStringLiteral("USDT"), settings.tasaUsdt), QStringLiteral("USDT")},
            {bs(QStringLiteral("Personalizada"), settings.tasaPersonalizada), QStringLiteral("Personalizada")}};
}

std::optional<QString> ProductPriceModel::check() const
{
    // The first failing check wins, in the order barcode, name, price. A price that can't be read
    // counts as 0 and fails.
    if (fields.barcode.trimmed().isEmpty())
        return QStringLiteral("El código de barras no puede estar vacío.");
    if (fields.name.trimmed().isEmpty())
        return QStringLiteral("El nombre/descripción no puede estar vacío.");
    if (!(NumberText::read(fields.price, 0) > 0))
        return QStringLiteral("Ingrese un precio final en bolívares válido (mayor a 0).");
    return std::nullopt;
}

Producto ProductPriceModel::record(const std::function<QString()> &uuid)
{
    Producto p;
    if (_product) {
        p = *_product;
    } else {
        // The new id is made once and kept, so a retry after a failed store reuses it instead of
        // minting a second product.
        if (_newId.isEmpty())
            _newId = uuid();
        p.id = _newId;
        p.sincronizado = false;
    }
    // Prices go to dollars at the official rate, whatever the cost currency.
    const double tasa = settings.tasaBcv;
    p.codigoBarras = fields.barcode.trimmed();
    p.nombre = fields.name.trimmed();
    p.precioCompra = NumberText::read(fields.cost, 0);
    // The price and margin texts are rounded for display: read back, they would reprice a product
    // whose prices the user never touched. One still showing what the editor opened with keeps
    // its stored value.
    const auto untouched = [this](QString ProductFields::*field) {
        return _opened && fields.*field == (*_opened).*field;
    };
    if (!untouched(&ProductFields::price))
        p.precioDolar = NumberText::read(fields.price, 0) / tasa;
    if (!untouched(&ProductFields::priceMayor))
        p.precioMayorDolar = NumberText::read(fields.priceMayor, 0) / tasa;
    // Unreadable texts fall back to stock 0, alert 5 and, below, 12 units per bulk.
    p.stockLocal = readInt(fields.stock, 0);
    p.exentoIva = _exentoIva;
    p.alertaMinima = readInt(fields.alertaMinima, 5);
    // A margin shown as its default (a stored 0 shows as 30 or 20) that priced a recomputed price is
    // the margin of that price now: it is kept as stored only while its price is too.
    if (!untouched(&ProductFields::gananciaDetal) || !untouched(&ProductFields::price))
        p.gananciaDetal = NumberText::read(fields.gananciaDetal, 0);
    if (!untouched(&ProductFields::gananciaMayor) || !untouched(&ProductFields::priceMayor))
        p.gananciaMayor = NumberText::read(fields.gananciaMayor, 0);
    p.divisaCosto = _divisaCosto;
    p.ingresoCostoTipo = _ingresoCostoTipo;
    p.unidadesPorBulto = readInt(fields.unidadesPorBulto, 12);
    p.costoBulto = NumberText::read(fields.costoBulto, 0);
    p.categoria = _categoria;
    return p;
}

QCoro::Task<ProductPriceModel::SaveOutcome> ProductPriceModel::_saveProduct(DatabaseService &database,
                                                                            std::function<QString()> uuid)
{
    SaveOutcome outcome;
    // A refusal returns before anything is stored, with the message in `error`.
    if (auto refusal = check()) {
        outcome.error = *refusal;
        co_return outcome;
    }
    try {
        Producto copy = record(uuid);
        auto saving = database.saveProducto(copy);
        // The model's product, snapshot and editing flag change only after the store completes
        // without throwing. A failure leaves them as they were, so saving again retries the same
        // record.
        co_await std::move(saving);
        _product = copy;
        // A new snapshot makes the stored texts count as untouched on a later save.
        _opened = fields;
        _isEditing = true;
        outcome.stored = true;
        outcome.producto = std::move(copy);
    } catch (...) {
        outcome.error = QStringLiteral("Error al registrar producto: ") + errorText(std::current_exception());
    }
    co_return outcome;
}
