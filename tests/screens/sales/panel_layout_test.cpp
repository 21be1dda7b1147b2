#include "screens/sales/panel_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Renders the shown widths and the drag limits as one line.
std::string describe(const PanelLayout::Widths &w)
{
    return std::to_string(int(w.catalog)) + " / " + std::to_string(int(w.payment)) + ", catalogue up to " +
           std::to_string(int(w.catalogMax)) + ", payment " + std::to_string(int(w.paymentMin)) + " to " +
           std::to_string(int(w.paymentMax));
}

// The row spends 48 px besides two open panels (margins, handles, gaps), 80 px with the payment
// panel folded; the cart keeps 400 px in every case below.
TEST(PanelLayout, BothPanelsGiveWayOnANarrowPageInProportionToWhatTheyHaveAboveTheirLeast)
{
    const struct {
        const char *name;
        PanelLayout::Room room;
        bool paymentOpen;
        const char *widths;
    } cases[] = {
        {"room to spare", {1920, 400, 300}, true, "320 / 380, catalogue up to 500, payment 300 to 600"},
        // 552 px to share, 148 short: the catalogue gives 120/200 of it, the payment panel 80/200.
        {"short by less than their slack",
         {1000, 400, 300},
         true,
         "231 / 320, catalogue up to 252, payment 300 to 352"},
        {"short by more than their slack", {800, 400, 300}, true, "200 / 300, catalogue up to 200, payment 300 to 300"},
        // The payment content needs 360 px: the catalogue yields the difference, down to its least.
        {"payment content wider than its share",
         {1000, 400, 360},
         true,
         "200 / 360, catalogue up to 200, payment 360 to 360"},
        {"payment folded, catalogue cut to the room",
         {700, 400, 300},
         false,
         "220 / 380, catalogue up to 220, payment 300 to 600"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PanelLayout panels;
        panels.setShowPaymentPanel(c.paymentOpen);
        EXPECT_EQ(describe(panels.widths(c.room)), c.widths);
    }
}

TEST(PanelLayout, ADragStopsAtTheLimitsAndTheOtherPanelYieldsOnATightPage)
{
    PanelLayout panels;
    const PanelLayout::Room tight{1000, 400, 300};
    panels.dragCatalogHandle(1000, tight);
    EXPECT_EQ(panels.catalogPanelWidth(), 252);
    EXPECT_EQ(panels.paymentPanelWidth(), 300); // what the catalogue took
    EXPECT_EQ(describe(panels.widths(tight)), "252 / 300, catalogue up to 252, payment 300 to 352");

    const PanelLayout::Room wide{1920, 400, 300};
    panels.dragPaymentHandle(-1000, wide); // dragging left widens the payment panel
    EXPECT_EQ(panels.paymentPanelWidth(), 600);
    EXPECT_EQ(panels.catalogPanelWidth(), 252); // the wide page has room for both
    panels.dragCatalogHandle(-1000, wide);
    EXPECT_EQ(panels.catalogPanelWidth(), 200);
}

} // namespace
