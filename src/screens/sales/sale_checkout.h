#pragma once

#include "models/venta.h"
#include "screens/sales/sale_records.h"
#include "screens/sales/sales_cart.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class DatabaseService;
struct SalesServices;

// The sale's road without widgets: the guards a request must pass, the stock check against the
// store, and storing a confirmed snapshot (invoice number, records, new client, one transaction),
// then the pending count and the sync. The page decides the order, the confirmation and what is
// shown. The services must outlive every call; a call reads what it needs of the checkout before
// its first wait, so it may outlive the checkout itself.
class SaleCheckout final {
public:
    explicit SaleCheckout(SalesServices &sales);

    // Why a request is refused before anything is read: the message and whether it is a warning
    // (an empty cart) rather than an error.
    struct Refusal {
        QString text;
        bool warning = false;
    };
    // The first guard `cart` fails: an empty cart, a payment short of the total, or a credit
    // sale without the buyer's name (blank or "CONSUMIDOR FINAL") or phone. None when it may go on.
    static std::optional<Refusal> guard(const SalesCart &cart);

    // The first line the store cannot serve, as the message shown (a product gone, or fewer units
    // stored than the line holds); none when all can. Raises the store's failures.
    QCoro::Task<std::optional<QString>> checkStock(std::vector<CartItem> lines);

    // What a stored sale left: its invoice number and its records, first the one that lowered the
    // stock.
    struct Stored {
        int64_t nroFactura = 0;
        Venta first;
    };
    // Stores `sale`: takes the next invoice number before any record exists (a sale that fails
    // afterwards leaves a gap), builds its records, adds a client for a cédula/RIF the store does
    // not know, and stores it all in one transaction. Raises when anything of it failed; nothing of
    // the sale is stored then.
    QCoro::Task<Stored> store(SaleSnapshot sale);

    // After a stored sale: counts the pending sales again and, online, starts the sync (not awaited).
    // Never raises: a failure comes back as its text, since the sale itself is stored.
    QCoro::Task<std::optional<QString>> afterStored();

private:
    SalesServices *_sales;
    DatabaseService *_db;
};
