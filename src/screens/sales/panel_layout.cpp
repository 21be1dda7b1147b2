#include "screens/sales/panel_layout.h"

#include <algorithm>
#include <cmath>

PanelLayout::Widths PanelLayout::widths(const Room &room) const
{
    // What the row spends besides the two panels: its margins, the cart's least width, a strip
    // for each folded panel, a handle beside each open one, and the gaps between what shows.
    const int shown = 1 + (_showCatalogPanel ? 2 : 1) + (_showPaymentPanel ? 2 : 1);
    const int besides = kWorkMargins * 2 + room.cartLeast + kWorkSpacing * (shown - 1) +
                        (_showCatalogPanel ? kPanelHandleWidth : kPanelStripWidth) +
                        (_showPaymentPanel ? kPanelHandleWidth : kPanelStripWidth);
    Widths w;
    w.free = std::max(0, room.pageWidth - besides);
    // The payment panel is never narrower than its content shows whole at.
    w.paymentMin = std::clamp(double(room.paymentLeast), kPaymentMin, kPaymentMax);
    w.catalog = std::clamp(_catalogPanelWidth, kCatalogMin, kCatalogMax);
    w.payment = std::clamp(_paymentPanelWidth, w.paymentMin, kPaymentMax);
    w.catalogMax = kCatalogMax;
    w.paymentMax = kPaymentMax;
    if (_showCatalogPanel && _showPaymentPanel) {
        // Too little room for both: each gives in proportion to what it has above its least,
        // the payment panel never below what its content needs.
        const double over = w.catalog + w.payment - w.free;
        const double catalogSlack = w.catalog - kCatalogMin;
        const double paymentSlack = w.payment - kPaymentMin;
        if (over > 0 && catalogSlack + paymentSlack > over) {
            w.catalog -= over * catalogSlack / (catalogSlack + paymentSlack);
            w.payment -= over * paymentSlack / (catalogSlack + paymentSlack);
        } else if (over > 0) {
            w.catalog = kCatalogMin;
            w.payment = kPaymentMin;
        }
        if (w.payment < w.paymentMin) {
            w.catalog = std::max(kCatalogMin, w.catalog - (w.paymentMin - w.payment));
            w.payment = w.paymentMin;
        }
        w.catalogMax = std::clamp(w.free - w.paymentMin, kCatalogMin, kCatalogMax);
        w.paymentMax = std::clamp(w.free - kCatalogMin, w.paymentMin, kPaymentMax);
    } else if (_showCatalogPanel) {
        w.catalogMax = std::clamp(double(w.free), kCatalogMin, kCatalogMax);
        w.catalog = std::min(w.catalog, w.catalogMax);
    } else if (_showPaymentPanel) {
        w.paymentMax = std::clamp(double(w.free), w.paymentMin, kPaymentMax);
        w.payment = std::min(w.payment, w.paymentMax);
    }
    w.catalog = std::floor(w.catalog);
    w.payment = std::floor(w.payment);
    return w;
}

void PanelLayout::dragCatalogHandle(double dx, const Room &room)
{
    const Widths w = widths(room);
    _catalogPanelWidth = std::clamp(w.catalog + dx, kCatalogMin, w.catalogMax);
    if (_showPaymentPanel)
        _paymentPanelWidth = std::max(w.paymentMin, std::min(w.payment, w.free - _catalogPanelWidth));
}

void PanelLayout::dragPaymentHandle(double dx, const Room &room)
{
    const Widths w = widths(room);
    _paymentPanelWidth = std::clamp(w.payment - dx, w.paymentMin, w.paymentMax);
    if (_showCatalogPanel)
        _catalogPanelWidth = std::max(kCatalogMin, std::min(w.catalog, w.free - _paymentPanelWidth));
}
