#pragma once

#include <cstdint>

// The shop the end-to-end tests sell in: what e2e_store seeds and what the tests scan.
namespace E2eShop {

struct Item {
    const char *codigoBarras; // 13 digits, as a keyboard-wedge scanner types them
    const char *nombre;
    double precioDolar;
    int64_t stock;
};

// Malta Polar comes last in store order, so the unfiltered catalogue never has it on its first
// row: only a search that narrowed the list to it lets Enter add it.
inline constexpr Item kItems[] = {
    {"7591001000011", "Harina PAN", 1.50, 20},
    {"7591001000028", "Arroz Mary", 2.25, 20},
    {"7591001000035", "Café Madrid", 3.00, 20},
    {"7591001000042", "Malta Polar", 0.75, 20},
};
inline constexpr const Item &kHarina = kItems[0];
inline constexpr const Item &kArroz = kItems[1];
inline constexpr const Item &kCafe = kItems[2];
inline constexpr const Item &kMalta = kItems[3];

// The shop's stored clients, in the order the client search lists them (by name). The phone is
// the one a credit sale is given (the client search fills only the name and the RIF).
struct Client {
    const char *cedulaRif;
    const char *nombre;
    const char *telefono;
};
inline constexpr Client kClients[] = {
    {"V-12345678", "Ana Perez", "04141234567"},
    {"J-40000001", "Bodega Luis", "04127654321"},
};
inline constexpr const Client &kAna = kClients[0];

// The BCV rate the till charges (no online refresh, no surcharge, prices with IVA included), so
// every amount is known in advance.
inline constexpr double kTasa = 40.0;
// The invoice number the first sale carries.
inline constexpr int64_t kFirstInvoice = 100;

} // namespace E2eShop
