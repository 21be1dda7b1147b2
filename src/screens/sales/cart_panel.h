#pragma once

#include "screens/sales/sales_cart.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CartRow;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The sales page's middle panel: the scanner status, the cart's lines ("Venta actual") and the
// frequent products. It edits the cart's lines in place (plus, minus, remove, retail/wholesale)
// and tells the page through its actions; it redraws only when asked.
// The lines are one Tab stop (while there are any): with the focus on them, Up and Down move a
// selected line (shown while they have the focus; the theme's focus ring goes around their
// view), Enter opens its quantity dialog (not the Enter that ended a scanned code), Delete
// removes it and + and - step its quantity as its buttons do. These keys are then the cart's,
// whatever binds them around it.
class CartPanel final : public QFrame {
public:
    struct Actions {
        std::function<void()> linesChanged;                            // a line was changed or removed
        std::function<void()> sweep;                                   // the sweep icon
        std::function<void(const QString &codigoBarras)> editQuantity; // a line's quantity button
        std::function<void(int index)> addFrequent;                    // the frequent card at `index`
        std::function<void()> minimumWidthChanged;                     // a wider line came, or went
        std::function<bool()> keyEndedCode;                            // the Enter being routed ended a scanned code
    };
    // `cart` outlives the panel.
    CartPanel(SalesCart &cart, Actions actions, QWidget *parent = nullptr);

    // The lines from the cart; the retail/wholesale tag only with `ventaMayorEnabled`. Rows are
    // kept and rewritten: only a cart longer than ever before builds new ones.
    void redrawCart(bool ventaMayorEnabled);
    // The scanner status's second line: the last code, or the hint while none.
    void redrawScanStatus(const std::optional<QString> &lastScannedCode);
    // The first five products of the catalogue at `tasa`; nothing is rewritten while they and the
    // rate are what is shown.
    void redrawFrequent(const std::vector<Producto> &productos, double tasa);

    // Wide enough for each shown line whole (name aside) and for an ordinary one: the name gives
    // way, never the tag, the quantity buttons, the amount or the delete button.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _bindLineKeys();
    // What a line's buttons do, for the line at `i`.
    void _increase(size_t i);
    void _decrease(size_t i);
    void _removeLine(size_t i);
    bool _linesHaveFocus() const;
    void _moveSelection(int step);
    void _showSelection();
    CartRow *_buildCartRow(int i);
    static void _fillCartRow(CartRow *row, const QString &nombre, const QString &tag, int64_t cantidad,
                             const QString &unitPrice, const QString &subtotal);
    void _updateMinimumWidth(bool notify);

    SalesCart &_state;
    Actions _actions;
    QScrollArea *_cartScroll = nullptr;
    QWidget *_cartLines = nullptr;
    int _selectedLine = -1; // shown while the lines have the focus; -1 for none
    int _baseLineWidth = 0;
    int _baseAmountLength = 0; // the ordinary line's amount, in characters
    int _minimumWidth = 0;

    QLabel *_lastScanLine = nullptr;
    QVBoxLayout *_cartRows = nullptr;
    // The lines stand in a block of their own, so that emptying the cart hides one widget and
    // lays the view out once, not once per line.
    QWidget *_rowsBox = nullptr;
    QVBoxLayout *_rowsColumn = nullptr;
    std::vector<CartRow *> _cartRowWidgets;
    QWidget *_cartEmpty = nullptr;
    QLabel *_cartCount = nullptr;
    QHBoxLayout *_frequentRow = nullptr;
    QLabel *_frequentEmpty = nullptr;
    QList<QPushButton *> _frequentCards;
    QString _frequentShown; // what the frequent cards show (products and rate), to skip a rewrite
};
