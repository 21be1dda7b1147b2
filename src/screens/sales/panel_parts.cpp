#include "screens/sales/panel_parts.h"

#include "theme/app_theme.h"
#include "utils/number_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPalette>

namespace SalesPanelParts {

QWidget *hbox(QWidget *parent, int spacing, const std::initializer_list<QWidget *> &widgets)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget *child : widgets)
        row->addWidget(child);
    return w;
}

QFrame *boxed(const QString &objectName, QRgb fill, QRgb border, int radius, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(objectName);
    f->setStyleSheet(AppTheme::Sheets::frame(objectName, fill, border, radius));
    return f;
}

void fillFlat(QWidget *block, QRgb color)
{
    block->setAutoFillBackground(true);
    QPalette palette = block->palette();
    palette.setColor(QPalette::Window, QColor(color));
    block->setPalette(palette);
}

QString bsPlain(double value) { return QStringLiteral("Bs. ") + NumberText::fixed(value, 2); }

} // namespace SalesPanelParts
