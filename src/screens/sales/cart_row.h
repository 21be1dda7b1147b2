#pragma once

#include "widgets/painted_text.h"

#include <QFrame>
#include <QPixmap>

class QPushButton;

// One line of the cart: the product's icon, name and unit price, the retail/wholesale tag, the
// quantity's stepper, the subtotal and the delete button, over a rule. The buttons are widgets;
// the rest is painted by the line itself, laid out in its layout as the labels it replaces were
// (the name gives way and is cut with an ellipsis, its whole text then in the tooltip).
class CartRow final : public QFrame, public UiKit::PaintedTexts {
public:
    explicit CartRow(QWidget *parent = nullptr);

    // Rewrites what the line shows; repaints only where something changed.
    void setTexts(const QString &nombre, const QString &unitPrice, const QString &subtotal);
    void setIcon(char16_t code);
    // The keyboard's line while the cart's lines have the focus: tinted, with a bar at its start.
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }

    QPushButton *mayor() const { return _mayor; }
    QPushButton *minus() const { return _minus; }
    QPushButton *qty() const { return _qty; }
    QPushButton *plus() const { return _plus; }
    QPushButton *remove() const { return _remove; }
    const QString &unitPriceText() const { return _unitPrice->text(); }
    const QString &subtotalText() const { return _subtotal->text(); }

    QList<Text> paintedTexts() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    UiKit::TextSlot *_name = nullptr;
    UiKit::TextSlot *_unitPrice = nullptr;
    UiKit::TextSlot *_subtotal = nullptr;
    QLayoutItem *_iconSlot = nullptr;
    QLayoutItem *_rule = nullptr;
    char16_t _iconCode = 0;
    bool _selected = false;
    QPixmap _icon;
    QPushButton *_mayor = nullptr;
    QPushButton *_minus = nullptr;
    QPushButton *_qty = nullptr;
    QPushButton *_plus = nullptr;
    QPushButton *_remove = nullptr;
};
