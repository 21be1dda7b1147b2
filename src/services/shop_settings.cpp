#include "services/shop_settings.h"

#include "core/errors.h"
#include "platform/preference_store.h"
#include "services/database_service.h"
#include "services/preference_keys.h"
#include "utils/identifiers.h"

#include <limits>

namespace {

PreferenceStore &prefs() { return PreferenceStore::instance(); }

QString text(QLatin1StringView key, const QString &absent) { return prefs().getString(key).value_or(absent); }
bool flag(QLatin1StringView key, bool absent) { return prefs().getBool(key).value_or(absent); }
double number(QLatin1StringView key, double absent) { return prefs().getDouble(key).value_or(absent); }

QLatin1StringView rateKey(StoredRate rate)
{
    switch (rate) {
    case StoredRate::Bcv: return PrefKey::tasaBcv;
    case StoredRate::Euro: return PrefKey::tasaEuro;
    case StoredRate::Usdt: return PrefKey::tasaUsdt;
    case StoredRate::Personalizada: return PrefKey::tasaPersonalizada;
    }
    return PrefKey::tasaBcv;
}

double rateDefault(StoredRate rate)
{
    const StoredRates defaults;
    switch (rate) {
    case StoredRate::Bcv: return defaults.bcv;
    case StoredRate::Euro: return defaults.euro;
    case StoredRate::Usdt: return defaults.usdt;
    case StoredRate::Personalizada: return defaults.personalizada;
    }
    return defaults.bcv;
}

} // namespace

QString ShopSettings::defaultTenantId() { return DatabaseService::defaultTenantId(); }

BusinessProfile ShopSettings::businessProfile(const BusinessProfile &absent)
{
    BusinessProfile profile;
    profile.nombre = text(PrefKey::fiscalNombre, absent.nombre);
    profile.rif = text(PrefKey::fiscalRif, absent.rif);
    profile.direccion = text(PrefKey::fiscalDireccion, absent.direccion);
    profile.telefono = text(PrefKey::fiscalTelefono, absent.telefono);
    return profile;
}

BusinessProfile ShopSettings::printedProfileDefaults()
{
    return {QStringLiteral("BODEGA QUIRVANO"), QStringLiteral("J-12345678-9"),
            QStringLiteral("Av. Principal, Turvelo, Sandemar"), QStringLiteral("0414-5550123")};
}

QString ShopSettings::businessLogoPath() { return text(PrefKey::businessLogoPath, QString()); }

void ShopSettings::setBusinessProfile(const BusinessProfile &profile, const QString &logoPath)
{
    PreferenceStore &store = prefs();
    store.setString(PrefKey::fiscalNombre, profile.nombre.trimmed());
    store.setString(PrefKey::fiscalRif, Identifiers::fiscalIdNormalForm(profile.rif));
    store.setString(PrefKey::fiscalDireccion, profile.direccion.trimmed());
    store.setString(PrefKey::fiscalTelefono, profile.telefono.trimmed());
    store.setString(PrefKey::businessLogoPath, logoPath);
}

double ShopSettings::storedRate(StoredRate rate) { return number(rateKey(rate), rateDefault(rate)); }
std::optional<double> ShopSettings::storedRateIfAny(StoredRate rate) { return prefs().getDouble(rateKey(rate)); }

StoredRates ShopSettings::storedRates()
{
    return {storedRate(StoredRate::Bcv), storedRate(StoredRate::Euro), storedRate(StoredRate::Usdt),
            storedRate(StoredRate::Personalizada)};
}

void ShopSettings::setStoredRate(StoredRate rate, double value) { prefs().setDouble(rateKey(rate), value); }

QString ShopSettings::posTasaType() { return text(PrefKey::posTasaType, defaultPosTasaType()); }
void ShopSettings::setPosTasaType(const QString &type) { prefs().setString(PrefKey::posTasaType, type); }

double ShopSettings::tasaMiscelaneos() { return number(PrefKey::tasaMiscelaneos, kDefaultTasaMiscelaneos); }
void ShopSettings::setTasaMiscelaneos(double value) { prefs().setDouble(PrefKey::tasaMiscelaneos, value); }

bool ShopSettings::miscelaneosEnabled() { return flag(PrefKey::miscelaneosEnabled, true); }
void ShopSettings::setMiscelaneosEnabled(bool enabled) { prefs().setBool(PrefKey::miscelaneosEnabled, enabled); }

bool ShopSettings::autoActualizarTasa() { return flag(PrefKey::autoActualizarTasa, true); }
void ShopSettings::setAutoActualizarTasa(bool enabled) { prefs().setBool(PrefKey::autoActualizarTasa, enabled); }

void ShopSettings::setTasaType(const QString &code) { prefs().setString(PrefKey::tasaType, code); }

QString ShopSettings::metodoCalculo() { return text(PrefKey::metodoCalculo, defaultMetodoCalculo()); }
void ShopSettings::setMetodoCalculo(const QString &metodo) { prefs().setString(PrefKey::metodoCalculo, metodo); }

double ShopSettings::fiscalIva() { return number(PrefKey::fiscalIva, kDefaultFiscalIva); }
void ShopSettings::setFiscalIva(double percent) { prefs().setDouble(PrefKey::fiscalIva, percent); }

QString ShopSettings::modoIva() { return text(PrefKey::modoIva, defaultModoIva()); }
void ShopSettings::setModoIva(const QString &modo) { prefs().setString(PrefKey::modoIva, modo); }

bool ShopSettings::ventaMayorEnabled() { return flag(PrefKey::ventaMayorEnabled, true); }
void ShopSettings::setVentaMayorEnabled(bool enabled) { prefs().setBool(PrefKey::ventaMayorEnabled, enabled); }

bool ShopSettings::syncServiceEnabled() { return flag(PrefKey::syncServiceEnabled, true); }
void ShopSettings::setSyncServiceEnabled(bool enabled) { prefs().setBool(PrefKey::syncServiceEnabled, enabled); }

qint64 ShopSettings::fiscalControlInicial()
{
    return prefs().getInt(PrefKey::fiscalControlInicial).value_or(kDefaultFiscalControlInicial);
}

void ShopSettings::setFiscalControlInicial(qint64 next) { prefs().setInt(PrefKey::fiscalControlInicial, next); }

qint64 ShopSettings::takeInvoiceNumber()
{
    const qint64 next = fiscalControlInicial();
    if (next == std::numeric_limits<qint64>::max())
        throw StateError(QStringLiteral("the invoice counter has reached its largest number"));
    setFiscalControlInicial(next + 1);
    return next;
}

std::optional<QString> ShopSettings::storedTenantId() { return prefs().getString(PrefKey::tenantId); }
QString ShopSettings::tenantId() { return storedTenantId().value_or(defaultTenantId()); }
void ShopSettings::setTenantId(const QString &id) { prefs().setString(PrefKey::tenantId, id); }

bool ShopSettings::adminPanelEnabled() { return flag(PrefKey::adminPanelEnabled, false); }
