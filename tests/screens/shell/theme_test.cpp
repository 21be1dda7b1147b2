#include "core/log.h"
#include "shell/fake_shell.h"
#include "test_env.h"
#include "theme/app_theme.h"
#include "widgets/snackbar.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

namespace {
QColor pixelAt(QWidget *w, QPoint p) { return w->grab().toImage().pixelColor(p); }
} // namespace

TEST(AppTheme, PlainControlsTakeTheThemeLook)
{
    AppTheme::apply(*qApp);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor::fromRgba(0xFFF8FAFC));
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));

    QWidget window;
    window.resize(400, 200);
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Guardar"), &window);
    auto *field = new QLineEdit(&window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(button);
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    EXPECT_EQ(pixelAt(button, QPoint(12, button->height() / 2)), QColor::fromRgba(AppTheme::Colors::primary));
    EXPECT_EQ(button->font().weight(), QFont::Bold);
    EXPECT_EQ(button->font().pixelSize(), 13);
    EXPECT_EQ(pixelAt(field, QPoint(field->width() / 2, field->height() / 2)), QColor(Qt::white));

    // The 1.5 px focus border is painted over the focused field only.
    field->setFocus();
    QCoreApplication::processEvents();
    auto *border = field->findChild<QWidget *>(QStringLiteral("focusBorder"));
    ASSERT_NE(border, nullptr);
    EXPECT_TRUE(border->isVisible());
    EXPECT_EQ(border->geometry(), field->rect());
    other->setFocus();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(field->findChild<QWidget *>(QStringLiteral("focusBorder")), nullptr);
    EXPECT_NE(other->findChild<QWidget *>(QStringLiteral("focusBorder")), nullptr);
}

// Tab stops showed no mark where a control drew none of its own (an icon button, a switch, a
// chip). Every control Tab stops at shows the theme's ring while the keyboard gave it the focus;
// a click gives the focus without it; a scroll area takes no Tab stop.
TEST(AppTheme, TheKeyboardFocusShowsTheRingAroundAnyControlAndAClickDoesNot)
{
    AppTheme::apply(*qApp);
    QWidget window;
    window.resize(400, 300);
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QPushButton(QStringLiteral("Uno"), &window);
    auto *icon = new QPushButton(&window);
    icon->setStyleSheet(AppTheme::Sheets::iconButton());
    icon->setFixedSize(32, 32);
    auto *area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    auto *inside = new QWidget;
    auto *chips = new QHBoxLayout(inside);
    chips->setContentsMargins(8, 8, 8, 8);
    auto *chip = new QPushButton(QStringLiteral("Todas"), inside);
    chips->addWidget(chip);
    chips->addStretch(1);
    area->setWidget(inside);
    auto *toggle = new ToggleSwitch(&window);
    layout->addWidget(first);
    layout->addWidget(icon);
    layout->addWidget(area);
    layout->addWidget(toggle);
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(area->focusPolicy() & Qt::TabFocus) << "a scroll area is no Tab stop";

    const auto ring = [&window]() -> QWidget * {
        for (QWidget *w : window.findChildren<QWidget *>(QStringLiteral("focusRing")))
            if (w->isVisible())
                return w;
        return nullptr;
    };
    const auto around = [](const QWidget *control, const QWidget *mark) {
        const QRect shown(control->mapTo(mark->parentWidget(), QPoint(0, 0)), control->size());
        return mark->geometry() == shown.adjusted(-4, -4, 4, 4);
    };
    EXPECT_EQ(ring(), nullptr) << "after a click";
    for (QWidget *next : std::initializer_list<QWidget *>{icon, chip, toggle}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), next);
        QWidget *mark = ring();
        ASSERT_NE(mark, nullptr) << next->metaObject()->className();
        EXPECT_TRUE(around(next, mark));
        // The ring shows: its colour lies just outside the control, on every side.
        const QImage shot = window.grab().toImage();
        const QRect outside = QRect(next->mapTo(&window, QPoint(0, 0)), next->size()).adjusted(-3, -3, 3, 3);
        for (const QPoint p :
             {QPoint(outside.center().x(), outside.top()), QPoint(outside.center().x(), outside.bottom()),
              QPoint(outside.left(), outside.center().y()), QPoint(outside.right(), outside.center().y())})
            EXPECT_EQ(shot.pixelColor(p), QColor::fromRgba(AppTheme::Colors::primary)) << p.x() << "," << p.y();
    }
    // The ring follows its control as the layout moves it, and goes with the focus.
    icon->setFocus(Qt::BacktabFocusReason);
    QCoreApplication::processEvents();
    first->hide();
    QCoreApplication::processEvents();
    ASSERT_NE(ring(), nullptr);
    EXPECT_TRUE(around(icon, ring()));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(ring(), nullptr) << "after a click elsewhere " << QApplication::focusWidget()->metaObject()->className();
    QTest::mouseClick(chip, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), chip);
    EXPECT_EQ(ring(), nullptr) << "on the clicked control";
    QTest::keyClick(chip, Qt::Key_A); // a key shows where the focus is
    QCoreApplication::processEvents();
    ASSERT_NE(ring(), nullptr);
    EXPECT_TRUE(around(chip, ring()));
}

// A control larger than the scroll area that shows it (the cart's lines) had its ring cut by the
// view down to its corners. Such a control names the frame its ring goes around: the ring keeps
// the theme's look, lies whole around the frame and follows it; without a frame, or with one that
// does not hold the control, the ring goes around the control again.
TEST(AppTheme, AControlRingedAroundTheFrameItNamesKeepsTheThemesRingWhole)
{
    AppTheme::apply(*qApp);
    QWidget window;
    window.resize(400, 300);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *first = new QPushButton(QStringLiteral("Uno"), &window);
    auto *area = new QScrollArea(&window);
    area->setObjectName(QStringLiteral("view"));
    area->setFrameShape(QFrame::NoFrame);
    area->setFixedHeight(120);
    area->setWidgetResizable(true);
    auto *lines = new QWidget;
    lines->setMinimumHeight(600);
    lines->setFocusPolicy(Qt::TabFocus);
    area->setWidget(lines);
    layout->addWidget(first);
    layout->addWidget(area);
    layout->addStretch(1);
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();

    const auto ring = [&window]() -> QWidget * {
        for (QWidget *w : window.findChildren<QWidget *>(QStringLiteral("focusRing")))
            if (w->isVisible())
                return w;
        return nullptr;
    };
    // Where the ring lies, in the window, and whether the widget holding it shows it whole.
    const auto placed = [](const QWidget *mark) {
        return std::pair{QRect(mark->mapTo(mark->window(), QPoint(0, 0)), mark->size()),
                         mark->parentWidget()->rect().contains(mark->geometry())};
    };
    const auto around = [](const QWidget *w) {
        return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()).adjusted(-4, -4, 4, 4);
    };
    const auto tabTo = [&](QWidget *control) {
        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(first, Qt::Key_Tab);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), control);
    };

    AppTheme::setFocusRingFrame(lines, area);
    tabTo(lines);
    ASSERT_NE(ring(), nullptr);
    EXPECT_EQ(placed(ring()), std::pair(around(area), true));
    area->setFixedHeight(160); // the frame grows: the ring follows it
    QCoreApplication::processEvents();
    ASSERT_NE(ring(), nullptr);
    EXPECT_EQ(placed(ring()), std::pair(around(area), true));

    for (QWidget *frame : {static_cast<QWidget *>(nullptr), static_cast<QWidget *>(first)}) {
        SCOPED_TRACE(frame ? "a frame that does not hold the control" : "no frame");
        AppTheme::setFocusRingFrame(lines, frame);
        tabTo(lines);
        ASSERT_NE(ring(), nullptr);
        EXPECT_EQ(placed(ring()).first, around(lines));
    }
}

// The program looked for its font through a path into the checkout compiled into it: installed
// elsewhere, or with the checkout moved, it fell back to the system font, which cut amounts.
TEST(AppTheme, TheProgramCarriesTheFetchedOutfitFilesAndNamesTheFamilyInUse)
{
    const QStringList fetched = QStringLiteral(VELNOR_FETCHED_OUTFIT).split(u',', Qt::SkipEmptyParts);
    if (fetched.isEmpty())
        GTEST_SKIP() << "the Outfit files were not fetched (scripts/setup): the system font stands in";
    for (const QString &name : fetched) {
        SCOPED_TRACE(name.toStdString());
        QFile font(QStringLiteral(":/fonts/outfit/") + name);
        ASSERT_TRUE(font.open(QIODevice::ReadOnly));
        EXPECT_GE(QFontDatabase::addApplicationFontFromData(font.readAll()), 0);
    }
    EXPECT_TRUE(AppTheme::loadFonts());
    {
        Log::Capture log;
        AppTheme::useFallbackFontForTests(false);
        AppTheme::apply(*qApp);
        EXPECT_EQ(QApplication::font().family(), QStringLiteral("Outfit"));
        EXPECT_TRUE(log.contains(QStringLiteral("Fuente: Outfit"))) << log.lines().join(u'\n').toStdString();
    }

    // Tests still choose the system font, and the log names it.
    Log::Capture log;
    AppTheme::useFallbackFontForTests(true);
    AppTheme::apply(*qApp);
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    EXPECT_EQ(AppTheme::fontFamily(), system);
    EXPECT_TRUE(log.contains(QStringLiteral("Fuente: ") + system)) << log.lines().join(u'\n').toStdString();
    AppTheme::useFallbackFontForTests(false);
    AppTheme::apply(*qApp);
}

TEST(Snackbar, ANewMessageReplacesTheShownOneAndShowsPlainText)
{
    QWidget window;
    window.resize(800, 600);
    auto *child = new QWidget(&window);
    window.show();
    Snackbar::show(child, QStringLiteral("<b>uno</b>"));
    Snackbar *bar = Snackbar::current(&window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), QStringLiteral("<b>uno</b>"));
    EXPECT_EQ(bar->durationMs(), Snackbar::kDefaultDurationMs);
    Snackbar::show(&window, QStringLiteral("dos"), Snackbar::Kind::Error, 2000);
    EXPECT_EQ(Snackbar::current(child), bar); // one per window
    EXPECT_EQ(bar->text(), QStringLiteral("dos"));
    EXPECT_EQ(bar->kind(), Snackbar::Kind::Error);
    EXPECT_LE(bar->geometry().bottom(), window.height());
    Snackbar::dismiss(child);
    EXPECT_EQ(Snackbar::current(&window), nullptr);
    Snackbar::show(nullptr, QStringLiteral("nadie")); // no window: nothing happens
}

// Every kind paints its own colour behind the information icon and white bold text, and stays
// for the duration it carries unless the caller names one.
TEST(Snackbar, EachKindShowsItsColourWithTheIconAndBoldWhiteText)
{
    const struct {
        const char *name;
        Snackbar::Kind kind;
        QRgb color;
    } cases[] = {
        {"info", Snackbar::Kind::Info, 0xFF1E293B},
        {"confirmation", Snackbar::Kind::Confirmation, 0xFF2563EB},
        {"success", Snackbar::Kind::Success, 0xFF16A34A},
        {"error", Snackbar::Kind::Error, 0xFFFF5252},
        {"warning", Snackbar::Kind::Warning, 0xFFFF8F00},
        {"warning accent", Snackbar::Kind::WarningAccent, 0xFFFFAB40},
        {"warning dark", Snackbar::Kind::WarningDark, 0xFFFF6F00},
    };
    QWidget window;
    window.resize(800, 600);
    window.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Snackbar::show(&window, QStringLiteral("mensaje"), c.kind);
        Snackbar *bar = Snackbar::current(&window);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->durationMs(), Snackbar::look(c.kind).durationMs);
        const QImage shot = bar->grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() - 6, shot.height() / 2).rgba(), c.color);
        auto *icon = bar->findChild<QLabel *>(QStringLiteral("snackbarIcon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->pixmap().isNull());
        auto *text = bar->findChildren<QLabel *>().constLast();
        EXPECT_EQ(text->text(), QStringLiteral("mensaje"));
        EXPECT_EQ(text->font().weight(), QFont::Bold);
        EXPECT_TRUE(text->styleSheet().contains(QLatin1String("#FFFFFF")));
    }
    Snackbar::show(&window, QStringLiteral("corto"), Snackbar::Kind::Confirmation, 1500);
    EXPECT_EQ(Snackbar::current(&window)->durationMs(), 1500);
}
