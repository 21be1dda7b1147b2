#include "screens/reports/dialogs/cierre_caja_dialog.h"

#include "core/clock.h"
#include "dialog_window_test.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <coroutine>
#include <optional>
#include <vector>

namespace {
class CierreCajaDialogTest : public DialogWindowTest {
protected:
    const CierreExpected expected{.totalVendidoUsd = 15.5,
                                  .esperadoEfectivoUsd = 12.5,
                                  .esperadoPagoMovilBs = 120,
                                  .facturaInicial = 21,
                                  .facturaFinal = 22};
    // What the store was handed, what it answers, and whether its closeIfOpen() found the dialog open.
    std::vector<CierreCaja> handed;
    bool storing = false;
    std::optional<bool> closedOpen;
    // A store held until release().
    bool holding = false;
    std::coroutine_handle<> held;
    bool done = false;
    std::optional<QCoro::Task<void>> task;

    void TearDown() override
    {
        release();
        Clock::resetForTests();
        DialogWindowTest::TearDown();
    }
    static void setNow(DateTime when)
    {
        const int64_t us = when.microsecondsSinceEpoch();
        Clock::setNowForTests([us] { return us; });
    }
    static QCoro::Task<bool> store(CierreCajaDialogTest *self, CierreCaja cierre, std::function<bool()> closeIfOpen)
    {
        self->handed.push_back(std::move(cierre));
        if (self->holding) {
            struct Hold {
                CierreCajaDialogTest *test;
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<> h) { test->held = h; }
                void await_resume() const noexcept {}
            };
            co_await Hold{self};
        }
        if (!self->storing)
            co_return false;
        self->closedOpen = closeIfOpen();
        co_return true;
    }
    void release()
    {
        if (auto h = std::exchange(held, {}))
            h.resume();
    }
    void open()
    {
        done = false;
        task.emplace([](CierreCajaDialogTest *self) -> QCoro::Task<void> {
            auto showing = showCierreCaja(QDate(2026, 3, 11), self->expected,
                                          [self](CierreCaja c, std::function<bool()> closeIfOpen) {
                                              return store(self, std::move(c), std::move(closeIfOpen));
                                          });
            co_await std::move(showing);
            self->done = true;
        }(this));
        ASSERT_TRUE(DialogHost::isOpen());
    }
    template <typename W> static W *find(const char *name)
    {
        return DialogHost::topCard()->findChild<W *>(QLatin1String(name));
    }
    static QPushButton *confirm() { return find<QPushButton>("cierreConfirmar"); }
};
} // namespace

// A closing the store refuses can be confirmed again; one it stores closes the dialog. Each is
// dated when it is confirmed, not when the dialog opened.
TEST_F(CierreCajaDialogTest, TheStoreDecidesWhetherTheButtonComesBackOrTheDialogCloses)
{
    setNow(DateTime::local(2026, 3, 11, 15));
    open();
    find<QLineEdit>("cierreEfectivo")->setText(QStringLiteral("12.50"));
    find<QLineEdit>("cierrePagoMovil")->setText(QStringLiteral(" 100 "));
    find<QPlainTextEdit>("cierreObservaciones")->setPlainText(QStringLiteral("  Faltan 20 Bs \n"));
    setNow(DateTime::local(2026, 3, 11, 15, 7));
    QTest::mouseClick(confirm(), Qt::LeftButton);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0],
              expected.record(DateTime::local(2026, 3, 11, 15, 7), 12.5, 100, QStringLiteral("Faltan 20 Bs")));
    EXPECT_TRUE(DialogHost::isOpen());
    EXPECT_TRUE(confirm()->isEnabled());

    storing = true;
    setNow(DateTime::local(2026, 3, 11, 15, 9));
    QTest::mouseClick(confirm(), Qt::LeftButton);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1].fechaCierre, DateTime::local(2026, 3, 11, 15, 9));
    EXPECT_EQ(closedOpen, true);
    EXPECT_TRUE(done);
    EXPECT_FALSE(DialogHost::isOpen());
}

// The dialog may be cancelled while a closing is being stored: the store then finds it closed
// (and the card gone) rather than closing it again. A tap outside does not close it.
TEST_F(CierreCajaDialogTest, CancelledWhileStoringTheStoreFindsItClosed)
{
    storing = true;
    holding = true;
    open();
    QTest::mouseClick(DialogHost::topCard()->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4)); // the scrim
    ASSERT_TRUE(DialogHost::isOpen());
    QTest::mouseClick(confirm(), Qt::LeftButton);
    EXPECT_FALSE(confirm()->isEnabled());
    QTest::mouseClick(confirm(), Qt::LeftButton); // off: nothing more is stored
    EXPECT_EQ(handed.size(), 1u);
    QTest::mouseClick(find<QPushButton>("cierreCancelar"), Qt::LeftButton);
    EXPECT_TRUE(done);
    EXPECT_FALSE(DialogHost::isOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    release();
    EXPECT_EQ(closedOpen, false);
}
