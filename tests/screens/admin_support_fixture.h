/*
 * Test fixture for the admin and support pages: a fresh app folder with one open tenant store,
 * service hooks that record what the pages do, and a host window for dialogs. TenantStores keeps
 * at most one ObjectStore, under the tenant folder. It counts each tenant initialisation, sales
 * notification and pending recount. PageTest opens the default tenant and then clears the init
 * list, so a test sees only the inits it causes. services() starts from the real services and
 * replaces the store, tenant, connectivity, URL and message hooks with closures over this fixture,
 * so the returned object must not outlive it. addProduct and addSale write into whichever store is
 * current.
 */
#pragma once

#include "core/app_paths.h"
#include "core/date_time.h"
#include "platform/object_store.h"
#include "screens/admin_support_services.h"
#include "test_env.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <vector>

// The tenant stores as the database service keeps them: one open store under
// <app folder>/tenants/<id>; a failed open leaves the previous store open and current.
struct TenantStores {
    // The only open store, or null before the first open and after TearDown.
    std::unique_ptr<ObjectStore> store;
    // Every id passed to open, in order, including repeats that reuse the open store.
    QStringList inits;
    int salesNotified = 0;
    int pendingRecounts = 0;

    // The next store is opened before the old one is closed. If ObjectStore::open throws, store is
    // never reassigned and the old store stays open.
    void open(const QString &id)
    {
        inits << id;
        // Opening the tenant that is already open keeps its store and does not reopen it.
        if (store && store->name() == id)
            return;
        auto next = ObjectStore::open(AppPaths::appDataDir() + QStringLiteral("/tenants/") + id, id);
        if (store)
            store->close();
        store = std::move(next);
    }
    // Throws StateError when no store is open, for example once TearDown has reset it.
    ObjectStore &current()
    {
        if (!store)
            throw StateError(QStringLiteral("store not initialised"));
        return *store;
    }
};

struct ShownMessage {
    QString text;
    AdminSupportServices::MessageKind kind;
    int durationMs;
};

// A fixture over a fresh app folder with the default tenant's store open, messages captured and
// a host window for dialogs.
class PageTest : public AppDirTest {
protected:
    TenantStores db;
    std::vector<ShownMessage> messages;
    QWidget window;

    void SetUp() override
    {
        AppDirTest::SetUp();
        db.open(QStringLiteral("dostrelino_default"));
        // Drops the default tenant's entry so inits lists only what the test itself opens.
        db.inits.clear();
        window.resize(1280, 760);
    }
    void TearDown() override
    {
        // The store is released before the base fixture's teardown, so it does not outlive the
        // test's app folder.
        db.store.reset();
        AppDirTest::TearDown();
    }

    AdminSupportServices services()
    {
        AdminSupportServices s = AdminSupportServices::real();
        // The store is looked up on every call, so after initTenant switches tenants, later calls
        // reach the new store.
        s.openStore = [this]() -> ObjectStore & { return db.current(); };
        // Opens the tenant at once; the returned task is already complete when awaited.
        s.initTenant = [this](QString id) -> QCoro::Task<void> {
            db.open(id);
            co_return;
        };
        s.notifySalesChanged = [this] { ++db.salesNotified; };
        s.updatePendingCount = [this]() -> QCoro::Task<void> {
            ++db.pendingRecounts;
            co_return;
        };
        // The connectivity hooks report no connection kinds and give an empty subscription, and
        // opening a URL reports success without opening anything.
        s.connectionKinds = []() -> QCoro::Task<QList<ConnectionKind>> { co_return QList<ConnectionKind>{}; };
        s.watchConnectivity = [](auto) { return Subscription(); };
        s.openUrl = [](const QUrl &) { return true; };
        // Messages are kept in the order shown, with their kind and duration, for messageTexts and
        // direct checks.
        s.showMessage = [this](QWidget *, const QString &text, AdminSupportServices::MessageKind kind, int ms) {
            messages.push_back({text, kind, ms});
        };
        return s;
    }

    void addProduct(const QString &id)
    {
        // Each field comes from the id; for id "a" the barcode is "759a". Every product has price
        // 1, cost 0.5 and a local stock of 10.
        Producto p{.id = id,
                   .codigoBarras = QStringLiteral("759") + id,
                   .nombre = id,
                   .precioDolar = 1,
                   .precioCompra = 0.5,
                   .stockLocal = 10};
        db.current().productos().put(p);
    }
    void addSale(const QString &id, bool synced, bool credit = false)
    {
        // A 5-dollar sale, paid fully in cash dollars, with no Bs payment and no change; only the
        // id, the synced flag and the credit flag vary.
        Venta v{.id = id,
                .totalDolar = 5,
                .fechaVenta = DateTime::now(),
                .sincronizado = synced,
                .pagoEfectivoDolar = 5,
                .pagoMobileBs = 0,
                .vueltoBs = 0,
                .tasaBcvUsada = 36,
                .esFiado = credit};
        db.current().ventas().put(v);
    }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto &m : messages)
            texts << m.text;
        return texts;
    }
};
