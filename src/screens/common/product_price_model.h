#pragma once

#include "models/producto.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class DatabaseService;

// The settings the product editor reads once when it opens; it never writes them and does not
// follow later changes.
struct PriceSettings {
    double tasaBcv = 36.12;
    double tasaEuro = 800;
    double tasaUsdt = 745;
    double tasaPersonalizada = 745;
    QString metodoCalculo = QStringLiteral("simple");
    bool ventaMayorEnabled = true;

    // The shop's stored values. A rate that is not a finite number above 0, and a key that cannot
    // be read (logged), count as their default, so no conversion ever divides by 0.
    static PriceSettings read();
    bool operator==(const PriceSettings &) const = default;
};

// The texts of the product editor's eleven input fields.
struct ProductFields {
    QString barcode;
    QString name;
    QString cost;
    QString price;
    QString priceMayor;
    QString stock;
    QString gananciaDetal;
    QString gananciaMayor;
    QString costoBulto;
    QString unidadesPorBulto;
    QString alertaMinima;

    bool operator==(const ProductFields &) const = default;
};

// The product editor's model, without a window: the field texts and the choices beside them, the
// price arithmetic between cost, margin and price in bolívares, the pack step, the dollar hint and
// the save. The editor copies the user's typing into `fields` before each call and shows the texts
// back afterwards; texts the model writes are never treated as typing.
//
// Prices are in bolívares: cost × the rate of the cost currency, with the margin as a markup on the
// cost ("simple") or as a share of the price (any other method). The stored product keeps its
// prices in dollars at the official rate and its cost in the cost currency.
class ProductPriceModel final {
public:
    struct SaveOutcome {
        bool stored = false;
        QString error;     // the error line's text when not stored
        Producto producto; // the record as stored (with its localId) when stored
    };

    // A model for editing `editing` (a copy; the caller's record is never touched here) or, without
    // one, for a new product whose barcode field starts with `initialBarcode`.
    ProductPriceModel(std::optional<Producto> editing, const QString &initialBarcode);

    static QStringList defaultCategorias();
    // The rate that turns one unit of `divisa` into bolívares (the official rate for an unknown one).
    static double rateFor(const QString &divisa, const PriceSettings &settings);
    // A double as text: its shortest exact form, with ".0" after a whole number ("1.0", "2.5").
    static QString doubleText(double value);
    // A typed whole number (blanks around it ignored, an optional sign), else `fallback`.
    static int64_t readInt(const QString &typed, int64_t fallback);

    // Appends the stored categories (in their order, empty ones and repeats dropped) that are not
    // offered yet.
    void addCategories(const QStringList &stored);
    // The opening's last step: takes the settings and ends the loading state. An edited product
    // shows its stored choices, margins (up to two decimals) and prices (in bolívares at the
    // official rate); a new product's prices are computed from the default margins.
    void loadPrefs(const PriceSettings &settings) { _loadPrefs(settings); }

    // Rewrites both prices from the cost and margins (fromMargins), or the margin of the typed
    // retail or wholesale price (the other side stays as it is).
    void recalculatePrices(bool fromMargins, bool forWholesale = false)
    {
        _recalculatePrices(fromMargins, forWholesale);
    }
    // The unit cost from the pack cost and the units per pack, then the prices from the margins.
    void bultoChanged() { _onBultoChanged(); }
    // "≈ $x (BCV) | $y (USDT)" for the retail price text.
    QString dollarHint() const;

    // Choices; each recomputes as the user's choice would.
    void chooseDivisa(const QString &divisa);
    void chooseIngresoCostoTipo(const QString &tipo);
    // Adds a category (trimmed) unless offered already and selects it; false for a blank name.
    bool addCategory(const QString &name);
    // Selects one of the offered categories.
    void chooseCategoria(const QString &categoria) { _categoria = categoria; }
    void setExentoIva(bool exento) { _exentoIva = exento; }

    // The cost currencies offered: the shown text and the stored value.
    std::vector<std::pair<QString, QString>> divisaEntries() const;

    // The field checks and the record that would be stored: the error text of the first failing
    // check, or the record. A new product takes its id from `uuid` once; a retry reuses it. Of an
    // edited product, each price and margin whose text is still the one it opened with keeps its
    // stored value, so a save that changes only the name, stock or category reprices nothing.
    std::optional<QString> check() const;
    Producto record(const std::function<QString()> &uuid);
    // Checks, then stores the record through `database`. The model's own copy of the product is
    // updated only when the store accepted it, so a failed save leaves it (and its localId) as it was.
    QCoro::Task<SaveOutcome> saveProduct(DatabaseService &database, std::function<QString()> uuid)
    {
        return _saveProduct(database, std::move(uuid));
    }

    ProductFields fields;
    PriceSettings settings;

    bool isEditing() const { return _isEditing; }
    // True until loadPrefs has run.
    bool isLoading() const { return _isLoading; }
    bool exentoIva() const { return _exentoIva; }
    const QString &divisaCosto() const { return _divisaCosto; }
    const QString &ingresoCostoTipo() const { return _ingresoCostoTipo; }
    // The categories offered, in their order, and the selected one.
    const QStringList &categorias() const { return _categorias; }
    const QString &categoria() const { return _categoria; }
    const std::optional<Producto> &product() const { return _product; }

private:
    void _loadPrefs(const PriceSettings &settings);
    void _recalculatePrices(bool fromMargins, bool forWholesale = false);
    void _onBultoChanged();
    QCoro::Task<SaveOutcome> _saveProduct(DatabaseService &database, std::function<QString()> uuid);
    double rate() const { return rateFor(_divisaCosto, settings); }

    bool _isEditing = false;
    bool _isLoading = true;
    bool _exentoIva = false;
    QString _divisaCosto = QStringLiteral("Dólar");
    QString _ingresoCostoTipo = QStringLiteral("unitario");
    QStringList _categorias = defaultCategorias();
    QString _categoria = Producto::kCategoriaGeneral;

    std::optional<Producto> _product;
    // The field texts a stored product opened with (and after each save, those saved).
    std::optional<ProductFields> _opened;
    QString _newId; // the id given to a new product at its first save attempt
};
