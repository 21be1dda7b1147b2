#pragma once

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/date_time.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "screens/common/app_services.h"
#include "services/cloudflare_sync_service.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "services/print_sink.h"
#include "widget_test_env.h"
#include "widgets/dialog_host.h"
#include "widgets/snackbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Driving a page through its widgets: find a control, click it, type into it, tap a list row.

// The widget `name` (of type T) inside `in`; a failed expectation when there is none.
template <typename T = QWidget> T *find(const QWidget *in, const QString &name)
{
    T *w = in ? in->findChild<T *>(name) : nullptr;
    EXPECT_TRUE(w) << name.toStdString();
    return w;
}

// A left click on `button`; a check box or a radio button where it has its box, which a stretched
// one does not have at its centre.
inline void click(QWidget *button)
{
    ASSERT_TRUE(button);
    const bool boxed = qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, boxed ? QPoint(8, button->height() / 2) : QPoint());
}
// A click on the button `name` inside `in`.
inline void click(const QWidget *in, const QString &name) { click(find<QAbstractButton>(in, name)); }

// The monotonic time of the last key type() sent; PageTest sets it back for each test.
inline int64_t typedUntilMs = 0;

// Types `text` into `field` as key presses (characters beyond ASCII as the events' text),
// replacing what it holds; "" empties it. The keys come 300 ms apart on the monotonic clock, as
// typed by hand: no run of them reads as a scanner's burst, also across calls (the clock carries
// on from the last key and never runs back to the real one, which lags behind).
inline void type(QWidget *field, const QString &text)
{
    ASSERT_TRUE(field);
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->selectAll();
    if (auto *area = qobject_cast<QPlainTextEdit *>(field))
        area->selectAll();
    if (text.isEmpty()) {
        QKeyEvent remove(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &remove);
        return;
    }
    auto clock = std::make_shared<int64_t>(std::max(Clock::monotonicMs(), typedUntilMs));
    Clock::setMonotonicForTests([clock] { return *clock += 300; });
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, ch.unicode() < 128 ? QChar(ch).toUpper().unicode() : 0, Qt::NoModifier,
                        QString(ch));
        QCoreApplication::sendEvent(field, &press);
    }
    typedUntilMs = *clock;
    Clock::setMonotonicForTests({});
}

// Clicks row `row` of the list view `listName` inside `in`.
inline void tapRow(const QWidget *in, const QString &listName, int row)
{
    auto *list = find<QListView>(in, listName);
    ASSERT_TRUE(list);
    const QModelIndex index = list->model()->index(row, 0);
    ASSERT_TRUE(index.isValid()) << row;
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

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
        typedUntilMs = 0;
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
    // Runs `sql` on the store file through a SQLite connection of its own, as another program
    // (or another till's process) would write it.
    static void writeFromAnotherConnection(const char *sql)
    {
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(store().filePath()).constData(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
        sqlite3_close(other);
    }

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

    // The page under test: the widget the fixture put last into its window (dialogs and
    // messages aside).
    QWidget *pageUnderTest() const
    {
        const QObjectList &children = window.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            auto *w = qobject_cast<QWidget *>(*it);
            if (w && !qobject_cast<DialogOverlay *>(w) && !qobject_cast<Snackbar *>(w))
                return w;
        }
        return nullptr;
    }
    // The helpers above, and the same over the page under test when no widget is named.
    template <typename T = QWidget> static T *find(const QWidget *in, const QString &name)
    {
        return ::find<T>(in, name);
    }
    template <typename T = QWidget> T *find(const QString &name, const QWidget *in = nullptr) const
    {
        return ::find<T>(in ? in : pageUnderTest(), name);
    }
    static void click(QWidget *button) { ::click(button); }
    static void click(const QWidget *in, const QString &name) { ::click(in, name); }
    void click(const QString &name, const QWidget *in = nullptr) const { ::click(in ? in : pageUnderTest(), name); }
    static void type(QWidget *field, const QString &text) { ::type(field, text); }
    void typeIn(const QString &name, const QString &text, const QWidget *in = nullptr) const
    {
        ::type(find<QWidget>(name, in), text);
    }
    static void tapRow(const QWidget *in, const QString &listName, int row) { ::tapRow(in, listName, row); }
    void tapRow(const QString &listName, int row) const { ::tapRow(pageUnderTest(), listName, row); }
};

// The rate set (and the sync calls a page makes after a change) over fixed values that a test
// sets, recording the refreshes and syncs asked for. A fixture derives from it beside PageTest and
// calls useFakeRates(sets) once `sets` holds the services.
class FakeRateSet {
protected:
    ObservableValue<double> tasa{40};
    ObservableValue<QString> tasaType{QStringLiteral("bcv_usd")};
    ObservableValue<double> tasaMiscelaneos{0};
    ObservableValue<bool> miscelaneosEnabled{false};
    ObservableValue<bool> tasaIsDefault{false};
    ObservableValue<bool> online{false};
    std::vector<bool> fetches; // the force flag of each rate refresh
    RateServices::Refresh fetchResult{40, false};
    int syncs = 0;
    int pendingCounts = 0;

    void useFakeRates(AppServices &sets)
    {
        sets.rates.tasa = &tasa;
        sets.rates.tasaType = &tasaType;
        sets.rates.tasaMiscelaneos = &tasaMiscelaneos;
        sets.rates.miscelaneosEnabled = &miscelaneosEnabled;
        sets.rates.tasaIsDefault = &tasaIsDefault;
        sets.rates.takeHeldBackNotices = [] { return QStringList(); };
        sets.rates.takeDefaultTasaNotice = [] { return std::optional<QString>(); };
        sets.rates.fetchAndSaveTasa = [this](bool force) -> QCoro::Task<RateServices::Refresh> {
            fetches.push_back(force);
            co_return fetchResult;
        };
        sets.sales.isOnline = &online;
        sets.sales.syncPendingVentas = [this]() -> QCoro::Task<void> {
            ++syncs;
            co_return;
        };
        sets.sales.updatePendingCount = [this]() -> QCoro::Task<void> {
            ++pendingCounts;
            co_return;
        };
    }
};
