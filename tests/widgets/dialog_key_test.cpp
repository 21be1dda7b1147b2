#include "widgets/dialog_host.h"
#include "widgets/key_router.h"
#include "test_env.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {
struct Window {
    QWidget root;
    QWidget *page = new QWidget(&root);
    QLineEdit *field = new QLineEdit(page);
    Window()
    {
        root.resize(800, 600);
        page->resize(800, 600);
        root.show();
        QApplication::setActiveWindow(&root);
        field->setFocus();
        DialogHost::setHostWindow(&root);
    }
    ~Window() { DialogHost::setHostWindow(nullptr); }
};
} // namespace

TEST(KeyRouter, InnermostScopeWinsAndExactModifiersMatter)
{
    Window w;
    QStringList hits;
    KeyRouter::instance().bind(&w.root, QKeyCombination(Qt::Key_F2), [&] { hits << "root F2"; });
    KeyRouter::instance().bind(&w.root, QKeyCombination(Qt::ControlModifier, Qt::Key_1), [&] { hits << "root C1"; });
    KeyRouter::instance().bind(w.page, QKeyCombination(Qt::Key_F2), [&] { hits << "page F2"; });
    QStringList seen;
    QObject owner;
    KeyRouter::instance().addObserver(&owner, [&](const QKeyEvent &e) {
        if (e.key() != Qt::Key_Shift && e.key() != Qt::Key_Control)
            seen << e.text();
    });

    QTest::keyClick(w.field, Qt::Key_F2);
    QTest::keyClick(w.field, Qt::Key_F2, Qt::ShiftModifier);
    QTest::keyClick(w.field, Qt::Key_F3);
    QTest::keyClick(w.field, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(w.field, Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier);
    w.field->clear();
    QTest::keyClicks(w.field, QStringLiteral("ab"));
    EXPECT_EQ(hits, (QStringList{"page F2", "root C1"}));
    EXPECT_EQ(w.field->text(), QStringLiteral("ab")); // observers never take keys
    EXPECT_EQ(seen.size(), 7); // each press seen once, not once per parent
}

TEST(KeyRouter, KeysInsideAnOpenPopupStayWithThePopup)
{
    Window w;
    auto *combo = new QComboBox(w.page);
    combo->addItems({QStringLiteral("1 cuota"), QStringLiteral("2 cuotas"), QStringLiteral("3 cuotas")});
    combo->show();
    QStringList hits;
    KeyRouter::instance().bind(w.page, QKeyCombination(Qt::Key_Down), [&] { hits << "page Down"; });
    KeyRouter::instance().bind(w.page, QKeyCombination(Qt::Key_Return), [&] { hits << "page Return"; });
    QStringList seen;
    QObject owner;
    KeyRouter::instance().addObserver(&owner, [&](const QKeyEvent &e) { seen << QString::number(e.key(), 16); });

    combo->setFocus();
    combo->showPopup();
    ASSERT_TRUE(waitUntil([&] { return combo->view()->isVisible(); }));
    QWidget *popupFocus = QApplication::focusWidget();
    ASSERT_TRUE(popupFocus);
    ASSERT_EQ(popupFocus->window()->windowType(), Qt::Popup);
    QTest::keyClick(popupFocus, Qt::Key_Down);
    QTest::keyClick(popupFocus, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !combo->view()->isVisible(); }));
    // The list took both keys; the page's bindings took none, though the observers saw them.
    EXPECT_TRUE(hits.isEmpty()) << hits.join(", ").toStdString();
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(seen.size(), 2);

    // With the popup closed the page's binding answers again.
    w.field->setFocus();
    QTest::keyClick(w.field, Qt::Key_Down);
    EXPECT_EQ(hits, QStringList{"page Down"});
    KeyRouter::instance().unbindAll(w.page);
}

TEST(DialogHost, EscapeAndTapOutsideFollowTheOptions)
{
    Window w;
    int result = 99;
    auto run = [&](DialogHost::Options o) -> QCoro::Task<void> {
        auto *card = new QWidget;
        card->setFixedSize(200, 100);
        new QLineEdit(card);
        result = co_await DialogHost::show(card, o);
    };
    bool pageKey = false;
    KeyRouter::instance().bind(&w.root, QKeyCombination(Qt::Key_F1), [&] { pageKey = true; });
    auto t1 = run({});
    ASSERT_TRUE(DialogHost::isOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QTest::keyClick(w.field, Qt::Key_F1); // even from beneath, the dialog takes the keys
    EXPECT_FALSE(pageKey);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return result == DialogHost::kDismissed; }));
    EXPECT_FALSE(DialogHost::isOpen());

    result = 99;
    auto t2 = run({.dismissOnTapOutside = false, .escapeCloses = false});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    auto *overlay = DialogHost::topCard()->parentWidget();
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(DialogHost::isOpen());
    DialogHost::close(DialogHost::topCard(), 7);
    EXPECT_TRUE(waitUntil([&] { return result == 7; }));
    EXPECT_FALSE(DialogHost::isOpen());
}
