/*
 * Reads and writes the shop's settings in the preference store, each getter falling back to its
 * default when the key is absent. Most members are one-line wrappers over the text, flag and
 * number helpers, and the rates go through rateKey and rateDefault, which map each StoredRate to
 * its key and its default. The invoice counter is the one part with logic. When the store reports
 * the counter in doubt, nextInDoubt reconciles it with the highest invoice in the database, read
 * by highestStoredInvoice. setFiscalControlInicial keeps a reissue mark so that this reconciling
 * respects a lower number the owner chose.
 */
#include "services/shop_settings.h"

#include "core/errors.h"
#include "core/soft_assert.h"
#include "platform/preference_store.h"
#include "services/database_service.h"
#include "services/preference_keys.h"
#include "utils/identifiers.h"

#include <QCoroTask>

#include <exception>
#include <limits>
#include <string_view>

namespace {

// Makes a string_view of a Latin-1 key so that the keys can be compared at compile time.
constexpr std::string_view view(QLatin1StringView key) { return {key.data(), size_t(key.size())}; }
// takeInvoiceNumber writes this key with setInt, and this check keeps the key equal to the name
// the preference store gives its counter.
static_assert(view(PrefKey::fiscalControlInicial) == view(PreferenceStore::kCounterKey),
              "the preference store keeps the invoice counter apart under this name");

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
    // Reached only by a value outside the four enumerators, which falls back to the BCV key.
    return PrefKey::tasaBcv;
}

double rateDefault(StoredRate rate)
{
    // A default-constructed StoredRates holds the defaults, so the numbers live in one place.
    const StoredRates defaults;
    switch (rate) {
    case StoredRate::Bcv: return defaults.bcv;
    case StoredRate::Euro: return defaults.euro;
    case StoredRate::Usdt: return defaults.usdt;
    case StoredRate::Personalizada: return defaults.personalizada;
    }
    // As in rateKey, an unlisted value falls back to the BCV default.
    return defaults.bcv;
}

constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

// Saturates instead of overflowing: after(5) is 6, and after(kLargest) stays kLargest, which
// takeInvoiceNumber then refuses.
qint64 after(qint64 n) { return n == kLargest ? n : n + 1; }

// The highest invoice number a stored sale carries (sales received over the LAN among them). The
// store is synchronous: its task has completed when it is returned.
std::optional<int64_t> highestStoredInvoice()
{
    DatabaseService &db = DatabaseService::instance();
    // A counter in doubt cannot be settled without the sales, so this throws rather than guessing.
    if (!db.isInitialized())
        throw StateError(QStringLiteral("the invoice counter is in doubt and the store is not open to check it"));
    auto reading = db.getHighestNroFactura();
    std::optional<int64_t> highest;
    std::exception_ptr failure;
    // Awaits the store's task and stores its value or its exception in the caller's locals, so a
    // synchronous result can be read without suspending this function.
    auto collect = [](QCoro::Task<std::optional<int64_t>> task, std::optional<int64_t> &out,
                      std::exception_ptr &error) -> QCoro::Task<void> {
        try {
            out = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    auto collecting = collect(std::move(reading), highest, failure);
    // The locals are valid only once the coroutine has finished; if it has not, the failure action
    // throws StateError.
    VELNOR_ASSERT(collecting.isReady(), throw StateError(QStringLiteral("the store did not answer at once")));
    // A failed read reaches the caller as the store raised it.
    if (failure)
        std::rethrow_exception(failure);
    return highest;
}

// The next invoice number for a counter in doubt: it may be behind what was given out, by one
// number when its newer slot was lost, by any when it is absent. A jump is better than a number
// given out twice.
qint64 nextInDoubt(const PreferenceStore::Counter &counter, std::optional<int64_t> highest)
{
    // With no counter, the next number is one above the highest stored sale (120 gives 121), or 1
    // when no sale carries a number.
    if (!counter.value)
        return highest ? after(*highest) : ShopSettings::kDefaultFiscalControlInicial;
    const qint64 value = *counter.value;
    // The owner chose to number again from below the stored sales: up to the mark they are the
    // older ones and say nothing of this counter. The number in hand may have been used, so the
    // next one is taken.
    if (counter.reissueUpTo && value <= *counter.reissueUpTo)
        return after(value);
    // Counter 100 with highest stored 120 gives 121; with highest 90, or no sales, it gives 100.
    return highest && *highest >= value ? after(*highest) : value;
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
    // Unlike the other fields, the rif is put in normal form by Identifiers rather than only
    // trimmed.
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
    const PreferenceStore::Counter counter = prefs().counter();
    // The database is consulted only when the counter is in doubt and the store is open; otherwise
    // the counter is returned as read.
    if (counter.inDoubt && DatabaseService::instance().isInitialized())
        return nextInDoubt(counter, highestStoredInvoice());
    return counter.value.value_or(kDefaultFiscalControlInicial);
}

void ShopSettings::setFiscalControlInicial(qint64 next)
{
    std::optional<qint64> reissueUpTo;
    // With the store closed no reissue mark is kept, even for a number below the stored sales.
    if (DatabaseService::instance().isInitialized()) {
        const std::optional<int64_t> highest = highestStoredInvoice();
        // With highest 120, next 50 keeps the mark 120 and next 200 keeps none; a later doubt then
        // returns 51 instead of 121.
        if (highest && next <= *highest)
            reissueUpTo = *highest;
    }
    prefs().setCounter(next, reissueUpTo);
}

qint64 ShopSettings::takeInvoiceNumber()
{
    const PreferenceStore::Counter counter = prefs().counter();
    // Unlike fiscalControlInicial, a counter in doubt with the store closed reaches
    // highestStoredInvoice, which throws StateError before anything is written.
    const qint64 next = counter.inDoubt ? nextInDoubt(counter, highestStoredInvoice())
                                        : counter.value.value_or(kDefaultFiscalControlInicial);
    // kLargest has no successor to store, so it is refused rather than given out.
    if (next == kLargest)
        throw StateError(QStringLiteral("the invoice counter has reached its largest number"));
    // N + 1 is written before N is returned; if the write throws, the caller gets no number and
    // the counter is unchanged.
    prefs().setInt(PrefKey::fiscalControlInicial, next + 1);
    return next;
}

std::optional<QString> ShopSettings::storedTenantId() { return prefs().getString(PrefKey::tenantId); }
// Falls back to the database service's default tenant when none is stored.
QString ShopSettings::tenantId() { return storedTenantId().value_or(defaultTenantId()); }
void ShopSettings::setTenantId(const QString &id) { prefs().setString(PrefKey::tenantId, id); }

// Absent reads as false, unlike the other flags here, which default to true.
bool ShopSettings::adminPanelEnabled() { return flag(PrefKey::adminPanelEnabled, false); }
