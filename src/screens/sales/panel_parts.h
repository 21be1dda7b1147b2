#pragma once

#include <QRgb>
#include <QString>

#include <initializer_list>

class QFrame;
class QLabel;
class QWidget;

// Small pieces the sales page's panels are built from.
namespace SalesPanelParts {
// A row of `widgets` without margins, `spacing` apart.
QWidget *hbox(QWidget *parent, int spacing, const std::initializer_list<QWidget *> &widgets);
// A frame named `objectName` on `fill`, with a `border` line and rounded by `radius`.
QFrame *boxed(const QString &objectName, QRgb fill, QRgb border, int radius, QWidget *parent);
// Makes `block` opaque, filled with `color`: the flat colour of what lies beneath it, so that the
// pixels stay as they were. Qt then paints nothing beneath it, and a change inside it paints the
// block alone, not the rounded frame around it. `block` must lie on that colour alone (no border,
// gradient or rounded corner beneath it) and have no style sheet of its own. The figures on it
// keep the pixels they painted (UiKit::KeptPaint).
void fillFlat(QWidget *block, QRgb color);
// A one-line plain-text label for a text painted again and again (a total, an amount, a count,
// the words of an empty cart), set up as UiKit::label sets up its labels. It keeps the size hints
// it worked out for its last few texts: a layout asks for them several times in a frame, each
// answer lays the text out again, and a figure comes back to the same few texts (the zeros of an
// empty cart). On a flat fill it also keeps the pixels it painted for them.
// Its style sheet (a colour on a transparent background) draws nothing beneath the text, so Qt is
// told not to draw it at every paint (plainText); a caller that gives it a background of its own
// must clear that attribute.
QLabel *figure(int pixelSize, int weight, QRgb color, QWidget *parent);
// Tells Qt to skip the style sheet's background of `label`, a label whose sheet is a colour on a
// transparent background (UiKit::setLabelColor's): that background draws nothing, and drawing it
// costs a style sheet look-up at every paint.
void plainText(QLabel *label);
// "Bs. " and the amount with two decimals.
QString bsPlain(double value);
} // namespace SalesPanelParts
