/*
 * Tests the cashier assistant dialog by opening it over a shown host window and working it only
 * through its named fields, labels and buttons, as a cashier would. The fixture's open() builds
 * the dialog from a total and a rate, hands it to CashierAssistantDialog::open and keeps the
 * returned task in showing. The helpers find children by object name or by exact button text, so
 * renaming an objectName or relabelling a button breaks these tests. panel() joins the result
 * panel's title, both figures and its tone property into one string. TearDown closes any dialog
 * still open before clearing the host window.
 */
#include "widgets/cashier_assistant_dialog.h"

#include "widget_test_env.h"
#include "widgets/dialog_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

// Readable failures.
void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {
// A host window with the assistant open over it, driven through its own controls.
class CashierAssistantDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1366, 768);
        window.show();
        // DialogHost places dialogs over this window, so it must be set before any open() call.
        DialogHost::setHostWindow(&window);
    }
    void TearDown() override
    {
        // Dialogs still open over the window are closed while it is still the host; only then is
        // the host cleared.
        closeDialogs(&window);
        DialogHost::setHostWindow(nullptr);
    }

    CashierAssistantDialog *open(double total, double tasa)
    {
        dialog = new CashierAssistantDialog(total, tasa);
        // The task completes with the dialog's result; ListoClosesAndEscapeDismisses waits on it
        // and reads that result.
        showing = CashierAssistantDialog::open(dialog);
        // Lets the dialog be shown and laid out before the first check reads its widgets.
        QCoreApplication::processEvents();
        return dialog;
    }
    QLineEdit *field(const char *name) const { return dialog->findChild<QLineEdit *>(QLatin1String(name)); }
    // The label must exist under that name, because the findChild result is dereferenced
    // unchecked.
    QString shown(const char *name) const { return dialog->findChild<QLabel *>(QLatin1String(name))->text(); }
    QString tone() const
    {
        // The tone is a string property on the result panel; the tests expect "missing", "change"
        // or "neutral".
        return dialog->findChild<QWidget *>(QStringLiteral("resultPanel"))->property("tone").toString();
    }
    // The panel as one line: title, dollars, bolívares, tone.
    QString panel() const
    {
        return shown("resultTitle") + QLatin1Char(' ') + shown("resultDolar") + QLatin1Char(' ') + shown("resultBs") +
               QLatin1Char(' ') + tone();
    }
    QString display() const { return field("calcDisplay")->text(); }
    void tap(const QString &text)
    {
        // Clicks the first button whose text matches exactly. If none matches, the failure is
        // recorded and the test goes on.
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == text) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    void keys(const QString &sequence)
    {
        // Each character is one button, so operators such as "×" and "÷" must match
        // single-character button texts.
        for (QChar key : sequence)
            tap(QString(key));
    }
    void type(const char *name, const QString &text)
    {
        QLineEdit *f = field(name);
        // Clears the field with select-all and Backspace, then types the text as key events, so
        // the dialog updates on each keystroke as it does for the cashier.
        f->selectAll();
        QTest::keyClick(f, Qt::Key_Backspace);
        QTest::keyClicks(f, text);
    }

    QWidget window;
    // A QPointer becomes null if the dialog is deleted once it closes.
    QPointer<CashierAssistantDialog> dialog;
    // Holds the open coroutine; runTask takes it by move to read the result.
    QCoro::Task<int> showing;
};
} // namespace

TEST_F(CashierAssistantDialogTest, OpensWithTheTotalAndFollowsEachKeystroke)
{
    open(10, 40);
    EXPECT_EQ(dialog->size(), QSize(700, 520));
    EXPECT_EQ(field("totalField")->text(), QStringLiteral("10.00"));
    EXPECT_EQ(shown("totalBsLabel"), QStringLiteral("Bs. 400,00"));
    // 10 dollars at a rate of 40 is 400 bolívares. Dollar figures use a decimal point and bolívar
    // figures a decimal comma.
    EXPECT_EQ(panel(), QStringLiteral("FALTA POR PAGAR: $10.00 Bs. 400,00 missing"));

    type("paidDolarField", QStringLiteral("5"));
    type("paidBsField", QStringLiteral("100"));
    // 100 Bs at 40 is 2.50 dollars, so 7.50 of 10 is paid. That leaves 2.50 short, shown as 100,00
    // Bs.
    EXPECT_EQ(panel(), QStringLiteral("FALTA POR PAGAR: $2.50 Bs. 100,00 missing"));
    // Appending "0" makes 1000 Bs (25 dollars). With the 5 dollars that is 30 against 10, so 20
    // dollars (800 Bs) of change.
    QTest::keyClicks(field("paidBsField"), QStringLiteral("0"));
    EXPECT_EQ(panel(), QStringLiteral("CAMBIO / VUELTO A ENTREGAR: $20.00 Bs. 800,00 change"));
    type("paidBsField", QStringLiteral("200"));
    // 200 Bs is 5 dollars, which with the 5 dollars pays exactly 10, so the panel is neutral.
    EXPECT_EQ(panel(), QStringLiteral("CAMBIO / VUELTO A ENTREGAR: $0.00 Bs. 0,00 neutral"));

    // The total field is the cashier's too: a new total settles against the same payment.
    type("totalField", QStringLiteral("9.996"));
    // Paid 10 against 9.996 is 0.004 over, within half a cent, so nothing is handed back.
    EXPECT_EQ(panel(), QStringLiteral("CAMBIO / VUELTO A ENTREGAR: $0.00 Bs. 0,00 neutral"));
    type("totalField", QStringLiteral("10.008"));
    // Paid 10 against 10.008 is 0.008 short. That rounds to $0.01, while the bolívares come from
    // the unrounded gap: 0.008 × 40 = 0,32.
    EXPECT_EQ(panel(), QStringLiteral("FALTA POR PAGAR: $0.01 Bs. 0,32 missing"));
}

TEST_F(CashierAssistantDialogTest, EmptyCartLeavesTheTotalFieldEmpty)
{
    open(0, 40);
    // A zero total shows as an empty field rather than 0.00, and nothing is owed.
    EXPECT_EQ(field("totalField")->text(), QString());
    EXPECT_EQ(panel(), QStringLiteral("CAMBIO / VUELTO A ENTREGAR: $0.00 Bs. 0,00 neutral"));
}

TEST_F(CashierAssistantDialogTest, ChipsAddToWhatTheFieldHolds)
{
    open(10, 40);
    struct Case {
        const char *name;
        QString before;
        QString chip;
        const char *fieldName;
        int presses;
        QString after;
    } cases[] = {
        {"twice on an empty field", QString(), QStringLiteral("+$5"), "paidDolarField", 2, QStringLiteral("10.00")},
        {"on 2.5", QStringLiteral("2.5"), QStringLiteral("+$5"), "paidDolarField", 1, QStringLiteral("7.50")},
        {"on a decimal comma", QStringLiteral("2,5"), QStringLiteral("+$5"), "paidDolarField", 1,
         QStringLiteral("5.00")},
        {"bolívares", QStringLiteral("30"), QStringLiteral("+Bs.500"), "paidBsField", 1, QStringLiteral("530.00")},
    };
    // The cases run in order on one dialog, so each field keeps its last value for the panel
    // check. The field holding "2,5" ends as 5.00, the same result as an empty field.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        type(c.fieldName, c.before);
        for (int i = 0; i < c.presses; ++i)
            tap(c.chip);
        EXPECT_EQ(field(c.fieldName)->text(), c.after);
    }
    // 5 dollars and 530 bolívares (13.25 dollars) against 10: 8.25 of change.
    EXPECT_EQ(panel(), QStringLiteral("CAMBIO / VUELTO A ENTREGAR: $8.25 Bs. 330,00 change"));

    // Clears both paid fields but keeps the total, so the panel returns to the full amount owed.
    tap(QStringLiteral("Limpiar importes"));
    EXPECT_EQ(field("paidDolarField")->text(), QString());
    EXPECT_EQ(field("paidBsField")->text(), QString());
    EXPECT_EQ(field("totalField")->text(), QStringLiteral("10.00"));
    EXPECT_EQ(panel(), QStringLiteral("FALTA POR PAGAR: $10.00 Bs. 400,00 missing"));
}

TEST_F(CashierAssistantDialogTest, CalculatorResultGoesIntoEitherField)
{
    open(10, 40);
    // The calculator has no precedence and adds step by step: 5+3 then +2 shows 10.
    keys(QStringLiteral("5+3+2="));
    EXPECT_EQ(display(), QStringLiteral("10"));
    // Copies the result into the dollars field with two decimals.
    tap(QStringLiteral("Usar USD"));
    EXPECT_EQ(field("paidDolarField")->text(), QStringLiteral("10.00"));
    EXPECT_EQ(panel(), QStringLiteral("CAMBIO / VUELTO A ENTREGAR: $0.00 Bs. 0,00 neutral"));

    keys(QStringLiteral("4×5="));
    tap(QStringLiteral("Usar VES"));
    EXPECT_EQ(field("paidBsField")->text(), QStringLiteral("20.00"));
    // 20 Bs at 40 is 0.50 dollars on top of an exact payment, so 0.50 is handed back.
    EXPECT_EQ(panel(), QStringLiteral("CAMBIO / VUELTO A ENTREGAR: $0.50 Bs. 20,00 change"));

    // A result of 0 or below empties the field it would go into.
    keys(QStringLiteral("3-5="));
    EXPECT_EQ(display(), QStringLiteral("-2"));
    tap(QStringLiteral("Usar USD"));
    EXPECT_EQ(field("paidDolarField")->text(), QString());
    // C resets the display to 0, so "Usar VES" then empties the bolívares field.
    tap(QStringLiteral("C"));
    tap(QStringLiteral("Usar VES"));
    EXPECT_EQ(field("paidBsField")->text(), QString());
    EXPECT_EQ(panel(), QStringLiteral("FALTA POR PAGAR: $10.00 Bs. 400,00 missing"));

    // "Limpiar importes" leaves the calculator alone.
    keys(QStringLiteral("7÷2="));
    tap(QStringLiteral("Limpiar importes"));
    EXPECT_EQ(display(), QStringLiteral("3.5"));
}

TEST_F(CashierAssistantDialogTest, NewRateKeepsTheFieldsAndTheCalculator)
{
    open(10, 40);
    type("paidBsField", QStringLiteral("200"));
    keys(QStringLiteral("12+"));
    // A new rate recomputes from the same 200 Bs: the total is 500 Bs, 200 Bs is 4 dollars, and 6
    // dollars (300 Bs) stay short. The pending "12+" survives, as the next keys show.
    dialog->setTasa(50);
    EXPECT_EQ(shown("totalBsLabel"), QStringLiteral("Bs. 500,00"));
    EXPECT_EQ(field("paidBsField")->text(), QStringLiteral("200"));
    EXPECT_EQ(panel(), QStringLiteral("FALTA POR PAGAR: $6.00 Bs. 300,00 missing"));
    keys(QStringLiteral("3="));
    EXPECT_EQ(display(), QStringLiteral("15"));

    // A rate that is not usable counts the bolívares as nothing.
    dialog->setTasa(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(shown("totalBsLabel"), QStringLiteral("Bs. 0,00"));
    // With a NaN rate the 200 Bs count as nothing, so the whole 10 dollars is owed.
    EXPECT_EQ(panel(), QStringLiteral("FALTA POR PAGAR: $10.00 Bs. 0,00 missing"));
}

TEST_F(CashierAssistantDialogTest, ListoClosesAndEscapeDismisses)
{
    open(10, 40);
    tap(QStringLiteral("Listo (Cerrar)"));
    // The task finishes after the click has been handled, so the test waits for it before reading
    // the result.
    ASSERT_TRUE(waitUntil([this] { return showing.isReady(); }));
    EXPECT_EQ(runTask(std::move(showing)), 0);
    EXPECT_FALSE(DialogHost::isOpen());

    open(10, 40);
    // Escape from a field ends the dialog as dismissed rather than with Listo's 0.
    QTest::keyClick(field("totalField"), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return showing.isReady(); }));
    EXPECT_EQ(runTask(std::move(showing)), DialogHost::kDismissed);
}
