#pragma once

#include <QString>

#include <optional>

// The cashier assistant's arithmetic, apart from its window: the change owed or the amount still
// missing for a payment in dollars and bolívares, and the four-function calculator beside it.

// What the result panel shows for a total and what was handed over.
struct CashierChange {
    enum class Tone { change, neutral, missing };

    double totalBs = 0.0;    // the total in bolívares at the rate
    double difference = 0.0; // d: paid (both currencies, in USD) minus the total
    // Whether the payment covers the total: d is at most half a cent short, the same tolerance
    // the sale itself allows.
    bool covered = true;
    // green: change to hand over; neutral: nothing to hand over; red: still missing
    Tone tone = Tone::neutral;
    double shownDolar = 0.0; // |d|, or 0 when |d| is within half a cent of the total
    double shownBs = 0.0;    // the same amount in bolívares

    // A rate that is not a finite number above 0 counts every bolívar term as 0: bolívares paid
    // settle nothing and the bolívar figures show 0.
    static CashierChange of(double totalDolar, double paidDolar, double paidBs, double tasa);
};

// A calculator with one pending operation and no precedence. Keys are the texts on its keypad:
// "0"-"9", ".", "+", "-", "×", "÷", "=", "C" and "⌫".
class CashierCalculator final {
public:
    void press(const QString &key);
    const QString &display() const { return _calcDisplay; }

    // The display's value: a decimal number with "." before the decimals; a text that is not one
    // (a lone point or minus) gives nothing.
    static std::optional<double> parse(const QString &text);

    // A result as the display writes it: a whole number without a point, otherwise four decimals
    // with trailing zeros (and a bare point) dropped: 2.5, 3.3333, 0.3. A result that is not a
    // finite number writes "0"; one of 10^21 or more in magnitude is written in exponent form.
    static QString resultText(double value);

private:
    void evaluate();

    QString _calcDisplay = QStringLiteral("0");
    std::optional<double> _calcOperand;
    std::optional<QString> _calcOperator;
    bool _calcResetNext = false; // the next digit or point starts a new number
};
