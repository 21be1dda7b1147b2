/*
 * Works out the change or the shortfall for a sale paid in dollars and bolívares, and drives the
 * keypad calculator. CashierChange::of does all its arithmetic in dollars, with a half-cent
 * tolerance, then converts the shown amount back at the rate. The calculator lives in three
 * fields: press() reads each key, an operator key stores the display as the pending operand, and
 * evaluate() combines that operand with the display and writes the result through resultText().
 */
#include "widgets/cashier_assistant_math.h"

#include "utils/number_text.h"

#include <cmath>
#include <limits>

namespace {
// The tolerance, in dollars, for treating a payment as exact.
constexpr double kHalfCent = 0.005;
}

CashierChange CashierChange::of(double totalDolar, double paidDolar, double paidBs, double tasa)
{
    // NaN, infinity, zero and negative rates all become 0, so the bolívar division below is
    // skipped.
    const double rate = std::isfinite(tasa) && tasa > 0.0 ? tasa : 0.0;
    CashierChange result;
    result.totalBs = totalDolar * rate;
    // Example: a total of 10, with 5 USD and 180 Bs paid at 36, gives 5 + 5 - 10 = 0, which is
    // neutral.
    result.difference = paidDolar + (rate > 0.0 ? paidBs / rate : 0.0) - totalDolar;
    const double d = result.difference;
    // Example: d = -0.004 is covered and neutral, while d = -0.006 is missing.
    result.covered = d >= -kHalfCent;
    if (!result.covered)
        result.tone = Tone::missing;
    else
        result.tone = d > kHalfCent ? Tone::change : Tone::neutral;
    // Within half a cent either way there is nothing to hand over and nothing owed.
    result.shownDolar = result.tone == Tone::neutral ? 0.0 : std::abs(d);
    result.shownBs = std::abs(result.shownDolar * rate);
    return result;
}

std::optional<double> CashierCalculator::parse(const QString &text)
{
    // A NaN fallback marks text that cannot be read, which then gives nothing.
    const double value = NumberText::read(text, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

QString CashierCalculator::resultText(double value)
{
    // Zero, including -0.0, writes "0".
    if (!std::isfinite(value) || value == 0.0)
        return QStringLiteral("0");
    if (std::abs(value) >= 1e21)
        return QString::number(value, 'g', 6);
    if (value == std::trunc(value))
        return QString::number(value, 'f', 0);
    // Example: 10 / 3 gives "3.3333", and 2.5 is written "2.5000", then trimmed to "2.5".
    QString text = NumberText::fixed(value, 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

void CashierCalculator::evaluate()
{
    // Both call sites check that the operand and operator are set. An unreadable display counts as
    // 0.
    const double left = *_calcOperand;
    const double right = parse(_calcDisplay).value_or(0.0);
    double result = 0.0;
    if (*_calcOperator == QLatin1String("+"))
        result = left + right;
    else if (*_calcOperator == QLatin1String("-"))
        result = left - right;
    else if (*_calcOperator == QStringLiteral("×"))
        result = left * right;
    else
        result = right != 0.0 ? left / right : 0.0;
    _calcDisplay = resultText(result);
    _calcOperand.reset();
    _calcOperator.reset();
    _calcResetNext = true;
}

void CashierCalculator::press(const QString &key)
{
    if (key == QLatin1String("C")) {
        _calcDisplay = QStringLiteral("0");
        _calcOperand.reset();
        _calcOperator.reset();
        _calcResetNext = false;
    } else if (key == QStringLiteral("⌫")) {
        if (_calcDisplay.size() <= 1)
            _calcDisplay = QStringLiteral("0");
        else
            _calcDisplay.chop(1);
    } else if (key == QLatin1String("+") || key == QLatin1String("-") || key == QStringLiteral("×") ||
               key == QStringLiteral("÷")) {
        // A number typed after an operation key finishes that operation first, so 5 + 3 + 2
        // chains to 10 rather than dropping the 5.
        if (_calcOperand && _calcOperator && !_calcResetNext)
            evaluate();
        // An unreadable display leaves no operand, so "=" does nothing until another operator key
        // is pressed.
        _calcOperand = parse(_calcDisplay);
        _calcOperator = key;
        _calcResetNext = true;
    } else if (key == QLatin1String("=")) {
        if (_calcOperand && _calcOperator)
            evaluate();
    } else if (key.size() == 1 && (key.at(0).isDigit() || key.at(0) == QLatin1Char('.'))) {
        if (_calcDisplay == QLatin1String("0") || _calcResetNext) {
            _calcDisplay = key;
            _calcResetNext = false;
        } else if (key != QLatin1String(".") || !_calcDisplay.contains(QLatin1Char('.'))) {
            _calcDisplay += key;
        }
    }
}
