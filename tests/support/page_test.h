#pragma once

#include "core/app_paths.h"
#include "core/date_time.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "screens/common/app_services.h"
#include "services/cloudflare_sync_service.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "services/print_sink.h"
#include "test_env.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

struct ShownMessage {
    QString text;
    Snackbar::Kind kind;
    int durationMs;
};

// Captures what would go to the print dialog.
class CapturingPrintSink final : public PrintSink {
public:
    QCoro::Task<void> print(QString jobName, QString, std::function<QByteArray()> document) override
    {
        jobs << jobName;
        pdfs << document();
        co_return;
    }
    QStringList jobs;
    QList<QByteArray> pdfs;
};

// A fixture over a fresh app folder with the database service open on the default tenant,
// messages captured and a host window for dialogs.
class PageTest : public AppDirTest {
protected:
    std::vector<ShownMessage> messages;
    AppServices sets; // the sets the page under test is built over (they outlive it)
    QWidget window;
    int salesNotified = 0;
    Subscription salesListener;

    void SetUp() override
    {
        AppDirTest::SetUp();
        // A stored fingerprint: no tool runs while stores open.
        PreferenceStore::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("test-machine"));
        HardwareService::instance().resetForTests();
        db().resetForTests();
        CloudflareSyncService::instance().resetForTests();
        runTask(db().init(QStringLiteral("dostrelino_default")));
        salesListener = DatabaseService::salesUpdateNotifier.addListener([this](const int &) { ++salesNotified; });
        window.resize(1280, 760);
    }
    void TearDown() override
    {
        salesListener.reset();
        CloudflareSyncService::instance().resetForTests();
        db().resetForTests();
        HardwareService::instance().resetForTests();
        AppDirTest::TearDown();
    }

    static DatabaseService &db() { return DatabaseService::instance(); }
    static ObjectStore &store() { return DatabaseService::instance().store(); }

    // The open dialog's card when it is `name` (waited for); nullptr when another or none is on top.
    static QWidget *dialog(const char *name)
    {
        QWidget *card = nullptr;
        waitUntil([&] {
            card = DialogHost::topCard();
            return card && card->objectName() == QLatin1String(name);
        });
        return card && card->objectName() == QLatin1String(name) ? card : nullptr;
    }
    // Clicks the button `button` of the open dialog `dialogName`.
    static void answer(const char *dialogName, const char *button)
    {
        QWidget *card = dialog(dialogName);
        ASSERT_TRUE(card) << dialogName;
        auto *b = card->findChild<QPushButton *>(QLatin1String(button));
        ASSERT_TRUE(b) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // The real services, but for the platform's connectivity, links and messages.
    AppServices services()
    {
        AppServices s = AppServices::real();
        s.connectivity.connectionKinds = []() -> QCoro::Task<QList<ConnectionKind>> {
            co_return QList<ConnectionKind>{};
        };
        s.connectivity.watchConnectivity = [](auto) { return Subscription(); };
        s.desktop.openUrl = [](const QUrl &) { return true; };
        s.desktop.showMessage = [this](QWidget *, const QString &text, Snackbar::Kind kind, int ms) {
            messages.push_back({text, kind, ms});
        };
        return s;
    }

    void addProduct(const QString &id)
    {
        Producto p{.id = id,
                   .codigoBarras = QStringLiteral("759") + id,
                   .nombre = id,
                   .precioDolar = 1,
                   .precioCompra = 0.5,
                   .stockLocal = 10};
        store().productos().put(p);
    }
    void addSale(const QString &id, bool synced, bool credit = false)
    {
        Venta v{.id = id,
                .totalDolar = 5,
                .fechaVenta = DateTime::now(),
                .sincronizado = synced,
                .pagoEfectivoDolar = 5,
                .pagoMobileBs = 0,
                .vueltoBs = 0,
                .tasaBcvUsada = 36,
                .esFiado = credit};
        store().ventas().put(v);
    }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto &m : messages)
            texts << m.text;
        return texts;
    }
};
