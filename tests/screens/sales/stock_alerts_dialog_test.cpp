#include "screens/sales/dialogs/stock_alerts_dialog.h"

#include "dialog_window_test.h"

#include <QListWidget>
#include <QScrollBar>
#include <QTest>

namespace {
class StockAlertsDialogTest : public DialogWindowTest {
protected:
    // Keys as the window system delivers them: to the focus widget.
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    }

    static std::vector<Producto> lowStock(int count)
    {
        std::vector<Producto> productos;
        for (int i = 0; i < count; ++i)
            productos.push_back(
                {.id = QString::number(i), .nombre = QStringLiteral("Producto %1").arg(i), .stockLocal = i % 11});
        return productos;
    }
};
} // namespace

// The alert list took no focus, so a cashier read the first five of 65 entries and no more
// without the mouse. It opens with the keyboard and scrolls by the arrows and the page keys;
// Enter and Escape still close it.
TEST_F(StockAlertsDialogTest, TheListOpensWithTheKeyboardAndScrollsByKeys)
{
    for (const Qt::Key closing : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(QKeySequence(closing).toString().toStdString());
        showStockAlerts(lowStock(65));
        ASSERT_TRUE(DialogHost::isOpen());
        auto *list = DialogHost::topCard()->findChild<QListWidget *>(QStringLiteral("alertsList"));
        ASSERT_TRUE(list);
        EXPECT_EQ(QApplication::focusWidget(), list);
        QScrollBar *bar = list->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 2 * bar->pageStep());

        key(Qt::Key_Down);
        key(Qt::Key_Down);
        EXPECT_EQ(bar->value(), 2 * bar->singleStep());
        key(Qt::Key_Up);
        EXPECT_EQ(bar->value(), bar->singleStep());
        key(Qt::Key_PageDown);
        EXPECT_EQ(bar->value(), bar->singleStep() + bar->pageStep());
        key(Qt::Key_PageUp);
        key(Qt::Key_PageUp);
        EXPECT_EQ(bar->value(), 0);
        for (int i = 0; i < 20; ++i)
            key(Qt::Key_PageDown);
        EXPECT_EQ(bar->value(), bar->maximum()); // the last entries can be read
        EXPECT_EQ(list->item(list->count() - 1)->data(Qt::UserRole).toString(),
                  QStringLiteral("Producto 64 / Quedan solo 9 unidades"));

        key(closing, closing == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_FALSE(DialogHost::isOpen());
    }
}

// With nothing to tell the dialog opens on "Cerrar", which Enter presses.
TEST_F(StockAlertsDialogTest, WithoutAlertsEnterPressesCerrar)
{
    showStockAlerts(lowStock(0));
    ASSERT_TRUE(DialogHost::isOpen());
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("notificationsClose"));
    key(Qt::Key_Return);
    EXPECT_FALSE(DialogHost::isOpen());
}
