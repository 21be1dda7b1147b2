#include "core/log.h"
#include "shell/fake_shell.h"
#include "test_env.h"
#include "theme/app_theme.h"
#include "widgets/snackbar.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
QColor pixelAt(QWidget *w, QPoint p)
{
    return w->grab().toImage().pixelColor(p);
}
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
