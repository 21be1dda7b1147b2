#include "shell/fake_shell.h"
#include "platform/preference_store.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/common/manual_rate_dialog.h"
#include "screens/shell/top_bar.h"
#include "test_env.h"
#include "widgets/dialog_host.h"
#include "widgets/snackbar.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {
class ManualRateDialogTest : public AppDirTest {
protected:
    void SetUp() override
    {
        AppDirTest::SetUp();
        _window = std::make_unique<QWidget>();
        _window->resize(1200, 760);
        DialogHost::setHostWindow(_window.get());
    }
    void TearDown() override
    {
        closeDialogs(_window.get());
        _layout.reset();
        _window.reset();
        DialogHost::setHostWindow(nullptr);
        AppDirTest::TearDown();
    }
    // Opens the main layout and its manual rate dialog.
    ManualRateDialog *openDialog()
    {
        _layout = std::make_unique<MainLayoutScreen>(fake.services, _window.get());
        _layout->resize(_window->size());
        _window->show();
        // With no store open the dashboard reports its failed load; these tests read the dialog's
        // own messages.
        Snackbar::dismiss(_window.get());
        _layout->topBar()->rateChip()->doubleTapped(); // a double tap on the rate chip
        return qobject_cast<ManualRateDialog *>(DialogHost::topCard());
    }
    static void choose(ManualRateDialog *dialog, const QString &code)
    {
        const int index = dialog->sourceBox()->findData(code);
        dialog->sourceBox()->setCurrentIndex(index);
        Q_EMIT dialog->sourceBox()->activated(index);
    }
    std::optional<double> storedBcv() const
    {
        return PreferenceStore::instance().getDouble(QStringLiteral("tasa_bcv"));
    }
    std::optional<QString> storedType() const
    {
        return PreferenceStore::instance().getString(QStringLiteral("tasa_type"));
    }

    FakeShell fake;
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<MainLayoutScreen> _layout;
};
} // namespace

TEST_F(ManualRateDialogTest, TypedRatesAreStoredOrRefused)
{
    struct Case {
        const char *name;
        QString typed;
        std::optional<double> stored; // none: refused, the dialog stays open
        QString message;
    };
    const Case cases[] = {
        {"comma as decimal separator is refused", QStringLiteral("42,50"), std::nullopt, QString()},
        {"blanks around a point decimal", QStringLiteral("  42.5 "), 42.5,
         QStringLiteral("Tasa manual establecida a 42.50 Bs./$")},
        {"zero is refused", QStringLiteral("0"), std::nullopt, QString()},
        {"a negative rate is refused", QStringLiteral("-3"), std::nullopt, QString()},
        {"not a number is refused", QStringLiteral("abc"), std::nullopt, QString()},
        {"an infinite rate is refused", QStringLiteral("inf"), std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::instance().clear();
        Snackbar::dismiss(_window.get());
        fake.tasa.setValue(36.12);
        fake.tasaType.setValue(QStringLiteral("bcv_usd"));
        ManualRateDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->rateField()->isHidden());
        choose(dialog, QStringLiteral("custom"));
        EXPECT_FALSE(dialog->rateField()->isHidden());
        dialog->rateField()->setText(c.typed);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Steps 1 and 2 take effect either way; "pos_tasa_type" is not touched.
        EXPECT_EQ(storedType(), QStringLiteral("custom"));
        EXPECT_EQ(fake.tasaType.value(), QStringLiteral("custom"));
        EXPECT_FALSE(PreferenceStore::instance().containsKey(QStringLiteral("pos_tasa_type")));
        EXPECT_EQ(storedBcv(), c.stored);
        if (c.stored) {
            EXPECT_DOUBLE_EQ(fake.tasa.value(), *c.stored);
            ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
            ASSERT_NE(Snackbar::current(_window.get()), nullptr);
            EXPECT_EQ(Snackbar::current(_window.get())->text(), c.message);
            EXPECT_EQ(Snackbar::current(_window.get())->kind(), Snackbar::Kind::Success);
        } else {
            EXPECT_DOUBLE_EQ(fake.tasa.value(), 36.12);
            EXPECT_TRUE(DialogHost::isOpen());
            EXPECT_EQ(Snackbar::current(_window.get()), nullptr);
            DialogHost::close(dialog);
            ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
        }
        EXPECT_EQ(fake.forcedFetches, 0); // a manual rate starts no refresh
        _layout.reset();
    }
}

TEST_F(ManualRateDialogTest, CustomInForceShowsTheFieldAndStoresTheTwoDecimalRate)
{
    fake.tasa.setValue(36.1234);
    fake.tasaType.setValue(QStringLiteral("custom"));
    ManualRateDialog *dialog = openDialog();
    EXPECT_FALSE(dialog->rateField()->isHidden());
    EXPECT_EQ(dialog->rateField()->text(), QStringLiteral("36.12"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(storedBcv(), 36.12);
    EXPECT_DOUBLE_EQ(fake.tasa.value(), 36.12);
}

TEST_F(ManualRateDialogTest, AnOnlineSourceShowsUntilTheForcedRefreshDerivesTheCodeAgain)
{
    fake.fetchHangs = true;
    fake.typeAfterFetch = QStringLiteral("bcv_usd"); // "pos_tasa_type" is "bcv"
    ManualRateDialog *dialog = openDialog();
    choose(dialog, QStringLiteral("bcv_eur"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    EXPECT_EQ(storedType(), QStringLiteral("bcv_eur"));
    EXPECT_FALSE(storedBcv().has_value());
    EXPECT_EQ(fake.forcedFetches, 1);
    EXPECT_TRUE(_layout->isSyncingTasa());
    EXPECT_EQ(_layout->topBar()->rateChip()->text(), QStringLiteral("Euro Oficial (BCV): 36.12 Bs/€"));
    fake.releaseFetch = true;
    ASSERT_TRUE(waitUntil([&] { return !_layout->isSyncingTasa(); }));
    EXPECT_EQ(_layout->topBar()->rateChip()->text(), QStringLiteral("Dólar Oficial (BCV): 36.12 Bs/$"));
    EXPECT_EQ(Snackbar::current(_window.get())->text(),
              QStringLiteral("Dólar Oficial (BCV) sincronizada: 36.12 Bs/Ref"));
}

TEST_F(ManualRateDialogTest, CancelStoresNothingButTheSurchargeSwitchHasTakenEffect)
{
    ManualRateDialog *dialog = openDialog();
    EXPECT_EQ(dialog->surchargeLabel()->text(), QStringLiteral("Recargo: 0.99%"));
    EXPECT_TRUE(dialog->surchargeSwitch()->isChecked());
    choose(dialog, QStringLiteral("custom"));
    dialog->rateField()->setText(QStringLiteral("50"));
    QTest::mouseClick(dialog->surchargeSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fake.surchargeWrites == 1; }));
    EXPECT_FALSE(fake.miscelaneosEnabled.value());
    EXPECT_FALSE(dialog->surchargeSwitch()->isChecked());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    EXPECT_FALSE(fake.miscelaneosEnabled.value());
    EXPECT_FALSE(storedType().has_value());
    EXPECT_FALSE(storedBcv().has_value());
    EXPECT_EQ(fake.tasaType.value(), QStringLiteral("bcv_usd"));
}

TEST(ManualRateDialog, SurchargeAndRateTexts)
{
    struct Case {
        double value;
        QString text;
    };
    // 0.995 is stored just below itself; 0.00995 times 100 comes out just above 0.995.
    const Case cases[] = {{0.995, QStringLiteral("Recargo: 0.99%")},
                          {0.00995, QStringLiteral("Recargo: 1.00%")},
                          {0.0, QStringLiteral("Recargo: 0.00%")},
                          {0.05, QStringLiteral("Recargo: 0.05%")},
                          {2.5, QStringLiteral("Recargo: 2.50%")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ManualRateDialog::surchargeText(c.value), c.text);
    }
    EXPECT_EQ(ManualRateDialog::sources().size(), 5);
    EXPECT_EQ(ManualRateDialog::sources().last().second, QStringLiteral("Tasa Manual (Personalizada)"));
    EXPECT_DOUBLE_EQ(ManualRateDialog::parseRate(QStringLiteral(" 42.5 ")), 42.5);
    EXPECT_DOUBLE_EQ(ManualRateDialog::parseRate(QStringLiteral("42,50")), 0.0);
    EXPECT_DOUBLE_EQ(ManualRateDialog::parseRate(QStringLiteral("nan")), 0.0);
}
