#pragma once

#include "widgets/cashier_assistant_math.h"

#include "widgets/dialog_card.h"

#include <QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;

// "Asistente de Vueltos": a dark card over the sales page that works out the change for a payment
// in dollars, bolívares or both, at the live rate, with a small calculator whose result can be
// copied into either paid field. It only computes: it changes nothing and stores nothing.
class CashierAssistantDialog final : public DialogCard {
    Q_OBJECT
public:
    // `totalDolar` is read once (an amount above 0 fills the total field with two decimals);
    // `tasa` is the rate in Bs per USD, replaced later through setTasa().
    CashierAssistantDialog(double totalDolar, double tasa, QWidget *parent = nullptr);

    // Shows `dialog` over the main window (the host takes ownership; a tap outside or Escape
    // closes it) and completes when it closes. Keep a QPointer to pass new rates meanwhile.
    static QCoro::Task<int> open(CashierAssistantDialog *dialog);

    // A new live rate: every figure follows it; the fields and the calculator stay as they are.
    void setTasa(double tasa);
    double tasa() const { return _tasa; }

    QSize sizeHint() const override { return {700, 520}; }

private:
    // Every edit of a field, chip, "Usar USD/VES" and "Limpiar importes" ends in one redraw.
    void _calculateChange();
    void _addQuickPaidDolar(double amount);
    void _addQuickPaidBs(double amount);
    void _clearFields();
    void _onCalcKeyPress(const QString &key);
    QWidget *buildPaidColumn(const QString &caption, const QString &prefix, QLineEdit **field,
                             const QString &chipPrefix, std::initializer_list<int> chips, bool dolar);
    QWidget *buildCalculator();
    void useCalculatorResult(QLineEdit *field);
    void redraw();

    double _tasa;
    double _totalDolar;
    double _paidDolar = 0.0;
    double _paidBs = 0.0;
    CashierCalculator _calculator;

    QLineEdit *_totalController;
    QLineEdit *_paidDolarController = nullptr;
    QLineEdit *_paidBsController = nullptr;
    QLabel *_totalBs;
    QFrame *_resultPanel;
    QLabel *_resultTitle;
    QLabel *_resultDolar;
    QLabel *_resultBs;
    QLineEdit *_calcDisplay = nullptr;
};
