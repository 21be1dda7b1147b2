#pragma once

// The widths of a folded panel's strip and of the bar beside an open one.
inline constexpr int kPanelStripWidth = 40;
inline constexpr int kPanelHandleWidth = 4;

// The sales page's two side panels without their widgets: whether the catalogue and the payment
// panel are open, the widths they were dragged to, and the widths they get in the page's row.
// Each shows at its width within its limits (200 to 500, 300 to 600) where the page leaves the
// cart its least width (and the payment panel at least what its content needs); on a narrower
// page both give way, each in proportion to what it has above its least, and the upper limits
// come down.
class PanelLayout final {
public:
    // The margins around the page's row and the gaps between what it shows.
    static constexpr int kWorkMargins = 12;
    static constexpr int kWorkSpacing = 4;
    static constexpr double kCatalogMin = 200, kCatalogMax = 500;
    static constexpr double kPaymentMin = 300, kPaymentMax = 600;

    // What the row holds besides the panels: the page's width, the cart's least width and the
    // width the payment panel's content shows whole at.
    struct Room {
        int pageWidth = 0;
        int cartLeast = 0;
        int paymentLeast = 0;
    };
    // The panels' widths as shown (whole pixels), and how far each may be dragged.
    struct Widths {
        double catalog = 0;
        double payment = 0;
        double catalogMax = 0;
        double paymentMin = 0;
        double paymentMax = 0;
        int free = 0; // what the two open panels may share
    };
    Widths widths(const Room &room) const;

    bool showCatalogPanel() const { return _showCatalogPanel; }
    bool showPaymentPanel() const { return _showPaymentPanel; }
    void setShowCatalogPanel(bool show) { _showCatalogPanel = show; }
    void setShowPaymentPanel(bool show) { _showPaymentPanel = show; }
    // The widths the panels were dragged to (or start at), before the row's limits.
    double catalogPanelWidth() const { return _catalogPanelWidth; }
    double paymentPanelWidth() const { return _paymentPanelWidth; }

    // The drags of the two resize handles by their horizontal movement (the catalogue's widens to
    // the right, the payment panel's to the left). A drag starts from the width shown and stays
    // within the limits the page's width leaves; on a page with no room to spare the other panel
    // yields what the dragged one takes.
    void dragCatalogHandle(double dx, const Room &room);
    void dragPaymentHandle(double dx, const Room &room);

private:
    bool _showCatalogPanel = true;
    bool _showPaymentPanel = true;
    double _catalogPanelWidth = 320;
    double _paymentPanelWidth = 380;
};
