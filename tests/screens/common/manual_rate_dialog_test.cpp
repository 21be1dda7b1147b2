/*
 * Tests for the manual rate dialog, opened the way a user does it: a double tap on the top bar's
 * rate chip in a main layout built over FakeShell. The fixture creates a host window and registers
 * it with DialogHost. On teardown it closes any dialogs, destroys the layout before the window,
 * and then unregisters. Each test checks the result through three things: the "tasa_bcv" and
 * "tasa_type" preferences, the fake shell's observable values and counters, and the snackbar or
 * question card shown. Looping tests clear the preferences, reset the fake's values and destroy
 * the layout in every case, so each case opens a new dialog on a new layout.
 */
#include "platform/preference_store.h"
#include "screens/common/manual_rate_dialog.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/shell/top_bar.h"
#include "shell/fake_shell.h"
#include "widget_test_env.h"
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
// Gives every test a 1200 x 760 host window for its dialogs; the layout is built only when
// openDialog is called.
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
        // Dialogs are closed first and the layout is destroyed before its parent window, so
        // nothing is left pointing at a deleted host.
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
        // The double tap is emitted directly. The result is null if the top card is not a
        // ManualRateDialog.
        _layout->topBar()->rateChip()->doubleTapped(); // a double tap on the rate chip
        return qobject_cast<ManualRateDialog *>(DialogHost::topCard());
    }
    // Selects by item data, not by label. activated is emitted by hand because setCurrentIndex
    // alone does not emit it, and the dialog reacts to activated.
    static void choose(ManualRateDialog *dialog, const QString &code)
    {
        const int index = dialog->sourceBox()->findData(code);
        dialog->sourceBox()->setCurrentIndex(index);
        Q_EMIT dialog->sourceBox()->activated(index);
    }
    // Empty when the key was never written, which is how "nothing stored" is checked.
    std::optional<double> storedBcv() const
    {
        return PreferenceStore::instance().getDouble(QStringLiteral("tasa_bcv"));
    }
    std::optional<QString> storedType() const
    {
        return PreferenceStore::instance().getString(QStringLiteral("tasa_type"));
    }

    // Shared by every case of a looping test. Its counters, such as forcedFetches, are not reset
    // between cases.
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
    // Only a point-decimal number above zero is accepted, and surrounding blanks are trimmed. The
    // message shows the rate with two decimals, so 42.5 appears as 42.50.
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
        // Cleared per case, so storedType and storedBcv reflect only this case.
        PreferenceStore::instance().clear();
        Snackbar::dismiss(_window.get());
        fake.tasa.setValue(36.12);
        fake.tasaType.setValue(QStringLiteral("bcv_usd"));
        ManualRateDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // The rate field is hidden while an online source is selected and appears once "custom" is
        // chosen.
        EXPECT_TRUE(dialog->rateField()->isHidden());
        choose(dialog, QStringLiteral("custom"));
        EXPECT_FALSE(dialog->rateField()->isHidden());
        dialog->rateField()->setText(c.typed);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Steps 1 and 2 take effect either way; "pos_tasa_type" is not touched.
        EXPECT_EQ(storedType(), QStringLiteral("custom"));
        EXPECT_EQ(fake.tasaType.value(), QStringLiteral("custom"));
        EXPECT_FALSE(PreferenceStore::instance().containsKey(QStringLiteral("pos_tasa_type")));
        // For refused input, std::nullopt means tasa_bcv must be absent.
        EXPECT_EQ(storedBcv(), c.stored);
        if (c.stored) {
            EXPECT_DOUBLE_EQ(fake.tasa.value(), *c.stored);
            // An accepted rate closes the dialog, and the success snackbar is checked only after
            // it has gone.
            ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
            ASSERT_NE(Snackbar::current(_window.get()), nullptr);
            EXPECT_EQ(Snackbar::current(_window.get())->text(), c.message);
            EXPECT_EQ(Snackbar::current(_window.get())->kind(), Snackbar::Kind::Success);
        } else {
            // A refused rate leaves the published rate at its starting 36.12 and keeps the dialog
            // open with no snackbar.
            EXPECT_DOUBLE_EQ(fake.tasa.value(), 36.12);
            EXPECT_TRUE(DialogHost::isOpen());
            EXPECT_EQ(Snackbar::current(_window.get()), nullptr);
            DialogHost::close(dialog);
            ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
        }
        EXPECT_EQ(fake.forcedFetches, 0); // a manual rate starts no refresh
        // Destroys this case's layout so the next case builds a new one.
        _layout.reset();
    }
}

// A rate in force of 36.1234 is shown as "36.12". Saving without editing stores that two-decimal
// value, and the full value is not kept.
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
    // The forced fetch is held open until releaseFetch is set, so the state during syncing can be
    // checked. When released, the fetch reports the type "bcv_usd".
    fake.fetchHangs = true;
    fake.typeAfterFetch = QStringLiteral("bcv_usd"); // "pos_tasa_type" is "bcv"
    ManualRateDialog *dialog = openDialog();
    choose(dialog, QStringLiteral("bcv_eur"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    // An online source stores only its type, never a rate, and starts exactly one forced fetch.
    EXPECT_EQ(storedType(), QStringLiteral("bcv_eur"));
    EXPECT_FALSE(storedBcv().has_value());
    EXPECT_EQ(fake.forcedFetches, 1);
    EXPECT_TRUE(_layout->isSyncingTasa());
    // While the fetch is pending, the chip shows the chosen euro source with the current 36.12.
    EXPECT_EQ(_layout->topBar()->rateChip()->text(), QStringLiteral("Euro Oficial (BCV): 36.12 Bs/€"));
    fake.releaseFetch = true;
    ASSERT_TRUE(waitUntil([&] { return !_layout->isSyncingTasa(); }));
    // After the fetch, the chip follows the type the fetch derived, not the source chosen in the
    // dialog.
    EXPECT_EQ(_layout->topBar()->rateChip()->text(), QStringLiteral("Dólar Oficial (BCV): 36.12 Bs/$"));
    EXPECT_EQ(Snackbar::current(_window.get())->text(),
              QStringLiteral("Dólar Oficial (BCV) sincronizada: 36.12 Bs/Ref"));
}

// The surcharge switch writes at once, and Cancel does not undo it. Cancel also discards the typed
// rate and the chosen source.
TEST_F(ManualRateDialogTest, CancelStoresNothingButTheSurchargeSwitchHasTakenEffect)
{
    ManualRateDialog *dialog = openDialog();
    EXPECT_EQ(dialog->surchargeLabel()->text(), QStringLiteral("Recargo: 0.99%"));
    EXPECT_TRUE(dialog->surchargeSwitch()->isChecked());
    choose(dialog, QStringLiteral("custom"));
    dialog->rateField()->setText(QStringLiteral("50"));
    QTest::mouseClick(dialog->surchargeSwitch(), Qt::LeftButton);
    // The write is awaited, and surchargeWrites counts each one.
    ASSERT_TRUE(waitUntil([&] { return fake.surchargeWrites == 1; }));
    EXPECT_FALSE(fake.miscelaneosEnabled.value());
    EXPECT_FALSE(dialog->surchargeSwitch()->isChecked());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    EXPECT_FALSE(fake.miscelaneosEnabled.value());
    EXPECT_FALSE(storedType().has_value());
    EXPECT_FALSE(storedBcv().has_value());
    // The fake's type is unchanged from its starting "bcv_usd".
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
    // Each value is formatted with two decimals after "Recargo: "; for example, 2.5 gives
    // "Recargo: 2.50%".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ManualRateDialog::surchargeText(c.value), c.text);
    }
    // Five sources are offered, and the custom one is last.
    EXPECT_EQ(ManualRateDialog::sources().size(), 5);
    EXPECT_EQ(ManualRateDialog::sources().last().second, QStringLiteral("Tasa Manual (Personalizada)"));
    // parseRate trims blanks and returns 0.0 for a comma decimal or "nan". The dialog refuses zero
    // in the same way as other bad input.
    EXPECT_DOUBLE_EQ(ManualRateDialog::parseRate(QStringLiteral(" 42.5 ")), 42.5);
    EXPECT_DOUBLE_EQ(ManualRateDialog::parseRate(QStringLiteral("42,50")), 0.0);
    EXPECT_DOUBLE_EQ(ManualRateDialog::parseRate(QStringLiteral("nan")), 0.0);
}

// Typing 1000000 or 24 over a stored 50 saved at once and was charged from the next sale on. A
// typed rate beyond twice or half the stored rate it replaces (the official dollar's) asks first;
// "Cancelar", Escape and Enter on the first focus store nothing and leave the dialog open.
TEST_F(ManualRateDialogTest, ARateFarFromTheStoredOneAsksBeforeItIsSaved)
{
    // A case where storedAfter equals stored is a declined one. The checks after the question rely
    // on this.
    struct Case {
        const char *name;
        std::optional<double> stored;
        const char *typed;
        const char *answer; // "Escape", "Enter", a button's object name, or nullptr: nothing is asked
        QString question;
        std::optional<double> storedAfter;
    };
    const QString millionOverFifty = QStringLiteral("La tasa Dólar Oficial (BCV) escrita (1000000.00) es más del doble "
                                                    "o menos de la mitad de la guardada (50.00).");
    // Checks against a stored 50: 1000000 is more than 100 and 24 is less than 25, so both ask
    // first. 52.5 does not ask, and 100 is exactly twice, so it is accepted without a question.
    // With nothing stored there is no rate to compare, so 1000000 is saved directly.
    const Case cases[] = {
        {"Cancelar", 50, "1000000", "tasaFueraDeRangoCancelar", millionOverFifty, 50},
        {"Escape", 50, "1000000", "Escape", millionOverFifty, 50},
        {"Enter on the first focus", 50, "1000000", "Enter", millionOverFifty, 50},
        {"Guardar de todos modos", 50, "24", "tasaFueraDeRangoGuardar",
         QStringLiteral("La tasa Dólar Oficial (BCV) escrita (24.00) es más del doble o menos de la mitad de la "
                        "guardada (50.00)."),
         24},
        {"a plausible rate", 50, "52.5", nullptr, {}, 52.5},
        {"exactly twice", 50, "100", nullptr, {}, 100},
        {"nothing stored", std::nullopt, "1000000", nullptr, {}, 1000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::instance().clear();
        if (c.stored)
            PreferenceStore::instance().setDouble(QStringLiteral("tasa_bcv"), *c.stored);
        // The published rate matches the stored one, or is 36.12 when nothing is stored.
        // tasaIsDefault is true only in that second case.
        fake.tasa.setValue(c.stored.value_or(36.12));
        fake.tasaType.setValue(QStringLiteral("bcv_usd"));
        fake.tasaIsDefault.setValue(!c.stored);
        ManualRateDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // Makes the host window active so that QApplication::focusWidget reports the focus inside
        // the question.
        QApplication::setActiveWindow(_window.get());
        choose(dialog, QStringLiteral("custom"));
        dialog->rateField()->setText(QString::fromLatin1(c.typed));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

        if (c.answer) {
            QWidget *question = DialogHost::topCard();
            ASSERT_TRUE(question);
            ASSERT_EQ(question->objectName(), QStringLiteral("tasaFueraDeRangoDialog"));
            QStringList texts;
            for (auto *l : question->findChildren<QLabel *>())
                texts << l->text();
            // The question holds exactly two labels, title then text, in this order.
            EXPECT_EQ(texts, (QStringList{QStringLiteral("Tasa fuera de rango"), c.question}));
            auto *cancel = question->findChild<QPushButton *>(QStringLiteral("tasaFueraDeRangoCancelar"));
            EXPECT_EQ(cancel->text(), QStringLiteral("Cancelar"));
            EXPECT_EQ(question->findChild<QPushButton *>(QStringLiteral("tasaFueraDeRangoGuardar"))->text(),
                      QStringLiteral("Guardar de todos modos"));
            EXPECT_EQ(QApplication::focusWidget(), cancel) << "the first focus is the answer that stores nothing";
            EXPECT_FALSE(storedType()) << "nothing is stored while the question is open";
            // Escape goes to the question card, Enter goes to the focused Cancel button, and named
            // answers are clicked.
            if (c.answer == std::string("Escape"))
                QTest::keyClick(question, Qt::Key_Escape);
            else if (c.answer == std::string("Enter"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                QTest::mouseClick(question->findChild<QPushButton *>(QLatin1String(c.answer)), Qt::LeftButton);
            // Waits until the question has left the top of the DialogHost stack.
            ASSERT_TRUE(waitUntil([&] { return DialogHost::topCard() != question; }));
        }
        EXPECT_EQ(storedBcv(), c.storedAfter);
        // When declined, the manual dialog is back on top. It is closed here so the wait below can
        // finish.
        if (c.storedAfter == c.stored) {
            // Declined: nothing at all is stored or published, and the dialog waits for another rate.
            EXPECT_FALSE(storedType());
            EXPECT_EQ(fake.tasaType.value(), QStringLiteral("bcv_usd"));
            // Only declined cases with a stored rate reach this line, so dereferencing stored is
            // valid.
            EXPECT_EQ(fake.tasa.value(), *c.stored);
            EXPECT_EQ(DialogHost::topCard(), dialog);
            DialogHost::close(dialog);
        } else {
            EXPECT_EQ(storedType(), QStringLiteral("custom"));
            // An accepted rate is published as the new rate, and it also clears the built-in
            // default flag.
            EXPECT_EQ(fake.tasa.value(), *c.storedAfter);
            EXPECT_FALSE(fake.tasaIsDefault.value()) << "a typed rate is no longer the built-in default";
        }
        ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
        // Each case ends with no dialog open and no layout, ready for the next openDialog.
        _layout.reset();
    }
}
