#pragma once

#include <QLatin1StringView>

// Every key the program uses in the preference store, spelled once. The texts are stored names:
// changing one loses what earlier installations stored under it. Readers and their defaults live
// with the code that reads each key (the shop's own settings in ShopSettings).
namespace PrefKey {

// Exchange rates: the stored rates, which one is charged, the surcharge, the refresh state and
// the history (a JSON array, newest first).
inline constexpr QLatin1StringView posTasaType{"pos_tasa_type"};
inline constexpr QLatin1StringView tasaBcv{"tasa_bcv"};
inline constexpr QLatin1StringView tasaEuro{"tasa_euro"};
inline constexpr QLatin1StringView tasaUsdt{"tasa_usdt"};
inline constexpr QLatin1StringView tasaPersonalizada{"tasa_personalizada"};
inline constexpr QLatin1StringView tasaMiscelaneos{"tasa_miscelaneos"};
inline constexpr QLatin1StringView miscelaneosEnabled{"miscelaneos_enabled"};
inline constexpr QLatin1StringView autoActualizarTasa{"auto_actualizar_tasa"};
inline constexpr QLatin1StringView tasaLastAttemptTime{"tasa_last_attempt_time"};
inline constexpr QLatin1StringView tasaLastFetchTime{"tasa_last_fetch_time"};
inline constexpr QLatin1StringView tasaHistorial{"tasa_historial"};
// The source code last saved by the manual rate dialog; nothing reads it.
inline constexpr QLatin1StringView tasaType{"tasa_type"};

// Prices and tax.
inline constexpr QLatin1StringView metodoCalculo{"metodo_calculo"};
inline constexpr QLatin1StringView fiscalIva{"fiscal_iva"};
inline constexpr QLatin1StringView modoIva{"modo_iva"};
inline constexpr QLatin1StringView ventaMayorEnabled{"venta_mayor_enabled"};
inline constexpr QLatin1StringView syncServiceEnabled{"sync_service_enabled"};

// Business profile and receipt.
inline constexpr QLatin1StringView fiscalNombre{"fiscal_nombre"};
inline constexpr QLatin1StringView fiscalRif{"fiscal_rif"};
inline constexpr QLatin1StringView fiscalDireccion{"fiscal_direccion"};
inline constexpr QLatin1StringView fiscalTelefono{"fiscal_telefono"};
inline constexpr QLatin1StringView businessLogoPath{"business_logo_path"};
// The invoice number the next sale carries. The preference store keeps it apart from the other
// preferences, under the same name (its kCounterKey).
inline constexpr QLatin1StringView fiscalControlInicial{"fiscal_control_inicial"};

// Business (tenant), admin access and the till's identity.
inline constexpr QLatin1StringView tenantId{"tenant_id"};
inline constexpr QLatin1StringView adminPanelEnabled{"admin_panel_enabled"};
inline constexpr QLatin1StringView hwFingerprint{"hw_fingerprint"};
// Followed by the tenant id: set once that tenant's demo products were removed.
inline constexpr QLatin1StringView demoCleanupPrefix{"legacy_demo_products_removed_"};

// LAN role, server address and port.
inline constexpr QLatin1StringView lanMode{"lan_mode"};
inline constexpr QLatin1StringView lanServerIp{"lan_server_ip"};
inline constexpr QLatin1StringView lanServerPort{"lan_server_port"};

// Secrets that older installations kept here; each is moved into the credential store on its
// first read and removed from the preferences.
inline constexpr QLatin1StringView legacyAuthToken{"auth_token"};
inline constexpr QLatin1StringView legacyLanSecret{"lan_secret_key"};

} // namespace PrefKey
