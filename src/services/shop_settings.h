#pragma once

#include <QString>

#include <optional>

// The business profile: printed on the receipt and the Z report, shown in the top bar and
// edited on the settings page. The logo is kept apart: only the receipt prints it.
struct BusinessProfile {
    QString nombre;
    QString rif;
    QString direccion;
    QString telefono;

    bool operator==(const BusinessProfile &) const = default;
};

// The four stored exchange rates, bolívares per unit of each currency.
enum class StoredRate { Bcv, Euro, Usdt, Personalizada };

struct StoredRates {
    double bcv = 36.12;
    double euro = 800;
    double usdt = 745;
    double personalizada = 745;

    bool operator==(const StoredRates &) const = default;
};

// The shop's settings in the preference store, typed, with the defaults every reader applies
// when a key is absent. Static; each call reads or writes the store at once.
//
// Reads: an absent key gives the default named here; a key stored with another type throws
// TypeError (callers catch it as they would any failed read), except the invoice counter, whose
// number must not stop the sales: with another type it reads as absent. Values keep their stored type: a
// double stays a double, the invoice counter an integer.
// Writes: each is on disk when it returns; a failed write throws PlatformError and leaves the
// value as it was.
class ShopSettings final {
public:
    ShopSettings() = delete;

    static constexpr double kDefaultTasaMiscelaneos = 0.995;
    static constexpr double kDefaultFiscalIva = 16;
    static constexpr qint64 kDefaultFiscalControlInicial = 1;
    static QString defaultModoIva() { return QStringLiteral("incluido"); }
    static QString defaultMetodoCalculo() { return QStringLiteral("simple"); }
    static QString defaultPosTasaType() { return QStringLiteral("bcv"); }
    static QString defaultTenantId(); // "dostrelino_default", as the database service opens

    // ---- business profile ----

    // The stored profile; each absent field takes the matching field of `absent` (by default
    // the empty text, as the settings page shows it). An empty stored text stays empty.
    static BusinessProfile businessProfile(const BusinessProfile &absent = {});
    // The fields the printed documents fall back to when nothing is stored.
    static BusinessProfile printedProfileDefaults();
    // The path of the logo copy; empty (no logo) when absent.
    static QString businessLogoPath();
    // Stores, in this order, nombre, rif, direccion, telefono and the logo path. The texts are
    // trimmed and the rif put in its normal form (trimmed, upper case); the path is stored as
    // given.
    static void setBusinessProfile(const BusinessProfile &profile, const QString &logoPath);

    // ---- rates ----

    // Defaults 36.12, 800, 745 and 745.
    static double storedRate(StoredRate rate);
    // The rate stored under that key, or nothing when none has ever been stored.
    static std::optional<double> storedRateIfAny(StoredRate rate);
    static StoredRates storedRates();
    static void setStoredRate(StoredRate rate, double value);
    // Which stored rate is charged: "bcv", "euro", "usdt" or "personalizada"; "bcv" when absent.
    // Other stored texts come back as stored.
    static QString posTasaType();
    static void setPosTasaType(const QString &type);
    // The surcharge exactly as stored (in percent; older stores hold a fraction, which readers
    // of the rate take times 100); 0.995 when absent.
    static double tasaMiscelaneos();
    static void setTasaMiscelaneos(double value);
    // Defaults true.
    static bool miscelaneosEnabled();
    static void setMiscelaneosEnabled(bool enabled);
    static bool autoActualizarTasa();
    static void setAutoActualizarTasa(bool enabled);
    // The source code the manual rate dialog saved last; nothing reads it back.
    static void setTasaType(const QString &code);

    // ---- prices and tax ----

    // "simple" or "fiscal"; "simple" when absent.
    static QString metodoCalculo();
    static void setMetodoCalculo(const QString &metodo);
    // IVA percent, 0 for none; 16 when absent.
    static double fiscalIva();
    static void setFiscalIva(double percent);
    // "incluido" or "sumar"; "incluido" when absent. Other stored texts come back as stored.
    static QString modoIva();
    static void setModoIva(const QString &modo);
    // Defaults true.
    static bool ventaMayorEnabled();
    static void setVentaMayorEnabled(bool enabled);
    static bool syncServiceEnabled();
    static void setSyncServiceEnabled(bool enabled);

    // ---- invoice counter ----

    // The invoice number the next sale carries. Any integer, 0 and negative numbers included, is
    // kept as stored. When the counter is in doubt (absent, lost, one of its slots lost, left in
    // preferences.json as text or a double, or taken from by an older build since it moved) and
    // the store is open, the number is the counter's or, when a stored sale (one received over the
    // LAN included) already carries it or a higher one, the one above the highest stored, never
    // back to 1; within a lower number the owner saved on purpose, the one after the counter's.
    // With the store closed it is the counter as read, 1 when absent.
    static qint64 fiscalControlInicial();
    // The owner's number, written to both of the counter's slots. At or below the highest stored
    // invoice, that number is kept with it, so that a counter in doubt later stays within the
    // owner's numbering.
    static void setFiscalControlInicial(qint64 next);
    // Takes the next invoice number: returns N (fiscalControlInicial()) after storing N + 1 with one
    // write and one data sync. When the store fails, nothing is taken and the error reaches the
    // caller. The largest integer has no successor, and a counter in doubt cannot be checked while
    // the store is closed: StateError, nothing stored.
    static qint64 takeInvoiceNumber();

    // ---- business (tenant) and admin access ----

    // The stored tenant id, or nothing.
    static std::optional<QString> storedTenantId();
    // The stored tenant id, or "dostrelino_default".
    static QString tenantId();
    static void setTenantId(const QString &id);
    // True only when true is stored. Nothing in the program writes it.
    static bool adminPanelEnabled();
};
