#pragma once

#include <QRgb>
#include <QString>

#include <initializer_list>

class QFrame;
class QWidget;

// Small pieces the sales page's panels are built from.
namespace SalesPanelParts {
// A row of `widgets` without margins, `spacing` apart.
QWidget *hbox(QWidget *parent, int spacing, const std::initializer_list<QWidget *> &widgets);
// A frame named `objectName` on `fill`, with a `border` line and rounded by `radius`.
QFrame *boxed(const QString &objectName, QRgb fill, QRgb border, int radius, QWidget *parent);
// "Bs. " and the amount with two decimals.
QString bsPlain(double value);
} // namespace SalesPanelParts
