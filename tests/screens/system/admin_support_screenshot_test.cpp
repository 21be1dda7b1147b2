// Renders the admin panel and the support page on the seeded shop into PNG files for a visual
// check, when VELNOR_SCREENSHOT_DIR names a folder; skipped otherwise.
#include "common/screenshot_shop.h"
#include "screens/system/admin_panel_screen.h"
#include "screens/system/support_screen.h"
#include "widgets/dialog_host.h"

#include <QLabel>

namespace {
class AdminSupportScreenshots : public ShopScreenshots {};

// The latency line of the support page's diagnostics.
QString latency(const QWidget *page)
{
    auto *line = page->findChild<QLabel *>(QStringLiteral("pingValue"));
    return line ? line->text() : QString();
}
} // namespace

TEST_P(AdminSupportScreenshots, AdminPanelAndItsResetDialog)
{
    openLayout(Page::Admin);
    auto *page = shownPage<AdminPanelScreen>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    save(keptAtSmallSize(QStringLiteral("admin")));
    click(page, QStringLiteral("resetButton"));
    ASSERT_TRUE(dialog("resetDialog"));
    save(keptAtSmallSize(QStringLiteral("admin_reset_dialog")));
}

TEST_P(AdminSupportScreenshots, SupportPageWideAndNarrow)
{
    openLayout(Page::Support);
    auto *page = shownPage<SupportScreen>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([page] { return latency(page).endsWith(QLatin1String(" ms")); }));
    save(keptAtSmallSize(QStringLiteral("support")));
    announceConnection({ConnectionKind::none});
    save(sized(QStringLiteral("support_offline")));

    // The page alone in a narrow window, once.
    if (!atSmallSize())
        return;
    ObservableValue<int> activeIndex{SupportScreen::kPageIndex};
    QWidget narrow;
    narrow.resize(760, 1000);
    auto *alone = new SupportScreen(activeIndex, sets.sales, sets.connectivity, sets.desktop, &narrow);
    alone->resize(narrow.size());
    narrow.show();
    ASSERT_TRUE(waitUntil([alone] { return latency(alone).endsWith(QLatin1String(" ms")); }));
    announceConnection({ConnectionKind::none});
    saveWidget(&narrow, QStringLiteral("support_narrow.png"));
}

VELNOR_SCREENSHOTS_AT_BOTH_SIZES(AdminSupportScreenshots);
