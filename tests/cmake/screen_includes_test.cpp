// The include check of src/screens (cmake/check_screen_includes.cmake), run as the build runs it
// on small trees of its own: which includes it lets through and which it refuses.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {
// One minute for each `cmake -P` run of the check.
constexpr int kCheckTimeoutMs = 60000;

// One file of the tree: its path under src/screens and its text.
using SourceFile = std::pair<QString, QByteArray>;

// `refused` is true when cmake exits non-zero. `output` holds stdout and stderr together.
struct Outcome {
    bool refused = false;
    QString output;
};

// Writes `files` into a fresh folder and runs the check over it.
Outcome check(const std::vector<SourceFile> &files)
{
    // Each call gets a fresh tree, removed when the function returns. These are `EXPECT`s rather
    // than `ASSERT`s because gtest's `ASSERT` macros only work in functions returning void.
    QTemporaryDir screens;
    EXPECT_TRUE(screens.isValid());
    for (const auto &[path, text] : files) {
        const QString full = screens.filePath(path);
        // Creates nested folders such as `sales/dialogs` before the file inside them is written.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(text), text.size());
    }
    QProcess cmake;
    // Merged channels let one `readAll` collect the script's messages from both streams.
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    // `-DSCREENS_DIR` must precede `-P`, since cmake only applies definitions given before the
    // script in script mode.
    cmake.start(QStringLiteral(VELNOR_CMAKE_COMMAND),
                {QStringLiteral("-DSCREENS_DIR=") + screens.path(), QStringLiteral("-P"),
                 QStringLiteral(VELNOR_SCREEN_INCLUDE_CHECK)});
    // After a timeout the failure is recorded, but the exit code and output are still read.
    EXPECT_TRUE(cmake.waitForFinished(kCheckTimeoutMs));
    EXPECT_EQ(cmake.exitStatus(), QProcess::NormalExit);
    return {cmake.exitCode() != 0, QString::fromLocal8Bit(cmake.readAll())};
}
} // namespace

// Allowed cases: a page includes its own folder and subfolders, `common`, and `services` or
// `widgets`. `common` includes itself, and `shell` includes pages and itself.
TEST(ScreenIncludeCheck, APageIncludesItsOwnFolderCommonAndTheLayersBelow)
{
    const Outcome outcome = check({
        {"sales/sales_screen.cpp", "#include \"screens/sales/sales_screen.h\"\n"
                                   "#include \"screens/sales/dialogs/quantity_dialog.h\"\n"
                                   "#include \"screens/common/product_editor.h\"\n"
                                   "#include \"services/database_service.h\"\n"
                                   "#include \"widgets/ui_kit.h\"\n"},
        {"common/product_editor.cpp", "#include \"screens/common/product_price_model.h\"\n"},
        {"shell/page_table.cpp", "#include \"screens/sales/sales_screen.h\"\n"
                                 "#include \"screens/inventory/inventory_screen.h\"\n"
                                 "#include \"screens/shell/page_table.h\"\n"},
        // Only an include line counts, not a comment that names a header.
        {"home/home_screen.cpp", "// opened as in screens/inventory/inventory_screen.h\n"
                                 "// #include \"screens/inventory/inventory_screen.h\"\n"},
    });
    EXPECT_FALSE(outcome.refused) << outcome.output.toStdString();
}

// Each case breaks exactly one rule: a page reaching another page, a page reaching the shell,
// `common` reaching upward, or any screen reaching `platform`.
TEST(ScreenIncludeCheck, RefusesAnIncludeOfAnotherPageTheWindowOrThePlatform)
{
    struct Case {
        const char *name;
        SourceFile file;
    };
    // The angle-bracket case also has spaces before and after `#`, so the check must match an
    // include written loosely.
    const Case cases[] = {
        {"a page includes another page's folder",
         {"sales/sales_screen.cpp", "#include \"screens/inventory/product_editor.h\"\n"}},
        {"a page's dialog includes another page's folder",
         {"sales/dialogs/sale_dialog.h", "#include \"screens/home/home_figures.h\"\n"}},
        {"an include written with angle brackets and spaces",
         {"reports/reports_screen.h", "  #  include <screens/credit/client_debt_profile.h>\n"}},
        {"a page includes the app window", {"home/home_screen.cpp", "#include \"screens/shell/velnorpos_app.h\"\n"}},
        {"a page includes the page table", {"system/support_screen.h", "#include \"screens/shell/page_table.h\"\n"}},
        {"common/ includes the shell", {"common/app_services.cpp", "#include \"screens/shell/splash_screen.h\"\n"}},
        {"common/ includes a page",
         {"common/product_editor.cpp", "#include \"screens/inventory/inventory_screen.h\"\n"}},
        {"a page includes the platform layer", {"home/home_screen.cpp", "#include \"platform/object_store.h\"\n"}},
        {"the shell includes the platform layer", {"shell/top_bar.cpp", "#include \"platform/preference_store.h\"\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each offending file shares its tree with a lawful one. This shows that the check reports
        // only the files that break a rule.
        const Outcome outcome = check({c.file, {"sales/cart_panel.cpp", "#include \"screens/sales/cart_panel.h\"\n"}});
        EXPECT_TRUE(outcome.refused);
        // The refusal names the file that broke the rule, and only that one.
        EXPECT_TRUE(outcome.output.contains(c.file.first)) << outcome.output.toStdString();
        EXPECT_FALSE(outcome.output.contains(QStringLiteral("cart_panel.cpp"))) << outcome.output.toStdString();
    }
}
