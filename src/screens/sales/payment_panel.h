#pragma once

#include "screens/sales/sales_cart.h"

#include <QList>
#include <QScrollArea>
#include <QString>

#include <functional>

class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TileGroup;
class ToggleSwitch;
namespace UiKit {
class Dropdown;
}

// The sales page's right panel, in its own scroll area: the total, the surcharge switch, the
// breakdown, the payment methods, the multi-currency calculator (cash, quick cash, mobile
// payments, the rate row, the change box), the buyer card, the note, "Finalizar venta" and
// "Cancelar venta". It writes what is typed into the cart and tells the page through its
// actions; it redraws only when asked.
class PaymentPanel final : public QScrollArea {
public:
    struct Actions {
        std::function<void()> close;                             // the chevron: fold the panel
        std::function<void()> assistant;                         // "Asistente F6"
        std::function<void(bool on)> setMiscelaneos;             // the surcharge switch
        std::function<void(const QString &metodo)> chooseMetodo; // a method tile
        std::function<void()> changed;                           // the cart's payment or buyer changed
        std::function<void()> amountEdited;                      // a payment amount was typed
        std::function<void()> searchClient;                      // "Buscar"
        std::function<void()> syncTasa;                          // the rate row
        std::function<void()> finalize;                          // "Finalizar venta"
        std::function<void()> leastWidthChanged;                 // the content came to need more room or less
    };
    // `cart` outlives the panel.
    PaymentPanel(SalesCart &cart, Actions actions, QWidget *parent = nullptr);

    // Writes the cart's texts into the fields that differ (typing stands otherwise), and shows
    // the note or its button.
    void syncFields();
    // The extra mobile payment rows: rebuilt when their number changed, else only their texts.
    void redrawExtraPagoMovil();
    // Every figure and control of the payment from the cart; the rate row is labelled
    // `tasaLabel` and marked while `syncingTasa`.
    void redrawPayment(const QString &tasaLabel, bool syncingTasa);
    // After a redraw that showed or hid rows (a sale's reset): the panel takes its new height at
    // once, before it lays out its rows, so that a block below a row that went only moves.
    void settleHeight();
    // The line under the rate row that marks a rate nobody chose (the built-in default); an
    // empty text hides it.
    void setDefaultRateMark(const QString &mark);
    // Moves the focus where choosing a method asks for it.
    void focusAfterMethod(SalesCart::Focus focus);

    // The narrowest the panel shows its content whole at (it scrolls vertically only).
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _layOutMethodTiles(int columns);
    int _tileWidth() const;

    // A breakdown line: its caption on the left, its figure (named "value") on the right; the
    // figure is always bold, the caption only when `bold`; a bold line is dark, a plain one grey.
    struct BreakdownRow {
        QWidget *row;
        QLabel *label;
        QLabel *value;
    };
    static BreakdownRow _buildBreakdownRow(const QString &objectName, bool bold, int fontSize);
    // A method tile; choosing it is the page's.
    QPushButton *_buildPaymentMethodButton(const QString &text, char16_t icon, const QString &objectName);
    QWidget *buildCalculator(QWidget *panel);
    QWidget *buildClientCard(QWidget *panel);

    SalesCart &_state;
    Actions _actions;

    QPushButton *_notaButton = nullptr;
    QWidget *_notaBox = nullptr;
    QLabel *_footer = nullptr;

    QLineEdit *_clienteNombre = nullptr;
    QLineEdit *_clienteRif = nullptr;
    QLineEdit *_nota = nullptr;

    QLabel *_totalBsLabel = nullptr;
    QLabel *_totalUsdLabel = nullptr;
    QLabel *_surchargeLabel = nullptr;
    ToggleSwitch *_surchargeSwitch = nullptr;
    QLabel *_subtotalValue = nullptr;
    QLabel *_ivaLabel = nullptr;
    QLabel *_ivaValue = nullptr;
    QWidget *_recargoRow = nullptr;
    QLabel *_recargoLabel = nullptr;
    QLabel *_recargoValue = nullptr;
    QLabel *_totalValue = nullptr;
    QList<QPushButton *> _methodButtons;
    TileGroup *_methodGroup = nullptr;
    QGridLayout *_methodGrid = nullptr;
    int _methodColumns = 0;
    mutable int _leastWidth = 0; // the least width the content needed when last asked
    QPushButton *_monedaUsd = nullptr;
    QPushButton *_monedaBs = nullptr;
    QLineEdit *_efectivo = nullptr;
    QLabel *_efectivoPrefix = nullptr;
    QWidget *_quickCash = nullptr;
    QList<QPushButton *> _quickCashButtons;
    QLineEdit *_pagoMovil = nullptr;
    QVBoxLayout *_extraRows = nullptr;
    QList<QLineEdit *> _extraFields;
    QPushButton *_addPagoMovil = nullptr;
    QWidget *_fiadoBox = nullptr;
    QLabel *_tasaRowLabel = nullptr;
    QLineEdit *_clienteTelefono = nullptr;
    UiKit::Dropdown *_planCuotas = nullptr;
    QFrame *_changeBox = nullptr;
    QLabel *_changeHeading = nullptr;
    QLabel *_changeUsd = nullptr;
    QLabel *_changeAmount = nullptr;
    QPushButton *_rateRow = nullptr;
    QLabel *_tasaDefaultMark = nullptr;
    QPushButton *_finalizar = nullptr;
};
