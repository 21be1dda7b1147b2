/*
 * Small helpers for the inventory widgets: number and quote formatting, failure logging, and
 * factories for buttons, cards, status chips and a tab's scroll frame. The factories set dynamic
 * properties (invKind, invIcon, invCard, invStatus) that the page's style sheet matches, so their
 * looks live in that sheet and not here.
 */
#include "screens/inventory/inventory_kit.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/inventory/inventory_catalogue.h"
#include "theme/app_theme.h"
#include "utils/number_text.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace Colors = AppTheme::Colors;
using UiKit::label;

namespace {
// Red for agotado, primary for disponible, deep amber otherwise; the return after the switch also
// covers a value outside the enum.
QRgb statusColor(InventoryCatalogue::Status s)
{
    switch (s) {
    case InventoryCatalogue::Status::agotado: return Colors::error;
    case InventoryCatalogue::Status::disponible: return Colors::primary;
    case InventoryCatalogue::Status::stockBajo: break;
    }
    return Colors::deepAmber;
}
} // namespace

namespace InventoryKit {

QString whole(double value) { return NumberText::fixed(value, 0); }

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

void logFailure(const QString &action)
{
    // It reads std::current_exception, so it is meant to be called from inside a catch block, as
    // the screen's handlers do.
    Log::line(action + QStringLiteral(": ") + errorText(std::current_exception()));
}

QPushButton *kindButton(const QString &text, const char *kind, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setProperty("invKind", QString::fromLatin1(kind));
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton *iconOnlyButton(char16_t icon, QRgb color, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setProperty("invIcon", true);
    b->setObjectName(name);
    b->setIcon(QIcon(UiKit::icon(icon, color, 20, parent)));
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QFrame *invCard(const QString &name, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setProperty("invCard", true);
    f->setAttribute(Qt::WA_StyledBackground);
    return f;
}

QWidget *statusChip(const Producto &p, QWidget *parent)
{
    const auto status = InventoryCatalogue::status(p.stockLocal);
    const QString text = InventoryCatalogue::statusText(status);
    auto *chip = new QFrame(parent);
    // The status text itself is the property's value, so the sheet can tint each status
    // differently.
    chip->setProperty("invStatus", text);
    chip->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 3, 6, 3);
    auto *l = label(text, 11, 700, statusColor(status), chip);
    l->setObjectName(QStringLiteral("statusChipText"));
    row->addWidget(l);
    // Maximum width keeps the chip to its text instead of stretching it across a table cell.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

TabFrame tabFrame()
{
    auto *scroll = new QScrollArea;
    // The content follows the viewport's width. The caller fills the column and must call
    // setWidget(content) itself, as _buildUnifiedTab does.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("inventoryTabContent"));
    return {scroll, content, new QVBoxLayout(content)};
}

} // namespace InventoryKit
