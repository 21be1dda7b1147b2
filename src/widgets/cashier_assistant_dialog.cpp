/*
 * Builds the change assistant card: the sale total in dollars, the amounts paid in dollars and in
 * bolívares, and a result panel, with a small calculator on the right. Any edit to one of the
 * three amount fields runs _calculateChange. It reads all three texts into the numeric members and
 * calls redraw. redraw computes CashierChange from the total, the two paid amounts and the rate,
 * then writes every figure, the result panel's tone and the calculator display. Quick-amount chips
 * and the "Usar" buttons write into a paid field and then recompute. Clearing blanks only the paid
 * amounts.
 */
#include "widgets/cashier_assistant_dialog.h"

#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/number_text.h"
#include "widgets/dialog_host.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The calculator column has a fixed width; the figures on the left take the remaining space.
constexpr int kCalculatorWidth = 220;

// Plain-text format keeps any value from being read as rich text. The object name is optional and
// lets the stylesheet pick the label out.
QLabel *text(const QString &value, const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    if (objectName)
        label->setObjectName(QLatin1String(objectName));
    return label;
}

QLabel *caption(const QString &value, QWidget *parent)
{
    QLabel *label = text(value, nullptr, parent);
    // A dynamic property the dialog's stylesheet can select captions by.
    label->setProperty("assistantCaption", true);
    return label;
}

// These buttons never take focus, so clicking a chip or a calculator key leaves the keyboard focus
// where it was.
QPushButton *button(const QString &value, QWidget *parent)
{
    auto *b = new QPushButton(value, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The numeric input hint only guides input methods; it does not restrict what can be typed. The
// text is interpreted later by NumberText::read.
QLineEdit *amountField(const char *objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(objectName));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setPlaceholderText(QStringLiteral("0.00"));
    return field;
}

// Stylesheet rules keyed on dynamic properties are not re-applied when a property changes.
// Unpolishing and polishing the widget and every descendant forces them to be evaluated again.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        child->style()->unpolish(child);
        child->style()->polish(child);
    }
}
} // namespace

CashierAssistantDialog::CashierAssistantDialog(double totalDolar, double tasa, QWidget *parent)
    : DialogCard(QStringLiteral("cashierAssistantDialog"),
                 {.tone = Tone::dark,
                  .margins = {20, 20, 20, 20},
                  .spacing = -1,
                  .styleSheet = AppTheme::Sheets::cashierAssistantDialog()},
                 parent),
      _tasa(tasa), _totalDolar(totalDolar)
{
    // The figures on the left, the calculator on the right.
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    column()->addLayout(row);

    auto *left = new QVBoxLayout;
    left->setSpacing(12);
    row->addLayout(left, 1);

    addHeaderTo(
        left, {.icon = text(QString(QChar(AppTheme::Icons::calculate)), "assistantIcon", this),
               .title = text(QStringLiteral("Asistente de Vueltos"), "assistantTitle", this),
               .subtitle = text(QStringLiteral("Cálculo de cambio multi-moneda (USD/VES)"), "assistantSubtitle", this),
               .spacing = 12});

    auto *totalRow = new QHBoxLayout;
    totalRow->setSpacing(12);
    auto *totalColumn = new QVBoxLayout;
    totalColumn->setSpacing(6);
    totalColumn->addWidget(caption(QStringLiteral("Total de Venta ($ USD)"), this));
    _totalController = amountField("totalField", this);
    // The total is prefilled only when positive, with two decimals, so 12.5 shows as "12.50".
    // Otherwise the placeholder shows.
    if (totalDolar > 0.0)
        _totalController->setText(NumberText::fixed(totalDolar, 2));
    totalColumn->addWidget(_totalController);
    totalRow->addLayout(totalColumn, 4);
    auto *bsColumn = new QVBoxLayout;
    bsColumn->setSpacing(6);
    bsColumn->addWidget(caption(QStringLiteral("En Bolívares"), this));
    _totalBs = text(QString(), "totalBsLabel", this);
    // The bolívar figure is given the field's height so the two columns line up.
    _totalBs->setMinimumHeight(_totalController->sizeHint().height());
    bsColumn->addWidget(_totalBs);
    totalRow->addLayout(bsColumn, 5);
    left->addLayout(totalRow);

    auto *paidRow = new QHBoxLayout;
    paidRow->setSpacing(12);
    // Dollar chips add 1, 5, 10 or 20, and bolívar chips add 50, 100, 200 or 500. The 4 : 5
    // stretch matches the total row above.
    paidRow->addWidget(buildPaidColumn(QStringLiteral("Pagó con ($ USD)"), QStringLiteral("$ "), &_paidDolarController,
                                       QStringLiteral("+$"), {1, 5, 10, 20}, true),
                       4);
    paidRow->addWidget(buildPaidColumn(QStringLiteral("Pagó con (Bs. VES)"), QStringLiteral("Bs. "), &_paidBsController,
                                       QStringLiteral("+Bs."), {50, 100, 200, 500}, false),
                       5);
    left->addLayout(paidRow);

    // redraw sets the panel's "tone" property, and the stylesheet colours the panel by it.
    _resultPanel = new QFrame(this);
    _resultPanel->setObjectName(QStringLiteral("resultPanel"));
    auto *panel = new QVBoxLayout(_resultPanel);
    panel->setContentsMargins(16, 12, 16, 12);
    panel->setSpacing(8);
    _resultTitle = text(QString(), "resultTitle", _resultPanel);
    panel->addWidget(_resultTitle);
    auto *figures = new QHBoxLayout;
    figures->setSpacing(16);
    auto *dolarColumn = new QVBoxLayout;
    dolarColumn->addWidget(caption(QStringLiteral("En Dólares"), _resultPanel));
    _resultDolar = text(QString(), "resultDolar", _resultPanel);
    _resultDolar->setProperty("resultFigure", true);
    dolarColumn->addWidget(_resultDolar);
    figures->addLayout(dolarColumn, 1);
    auto *bsResultColumn = new QVBoxLayout;
    bsResultColumn->addWidget(caption(QStringLiteral("En Bolívares (Tasa BCV)"), _resultPanel));
    _resultBs = text(QString(), "resultBs", _resultPanel);
    _resultBs->setProperty("resultFigure", true);
    bsResultColumn->addWidget(_resultBs);
    figures->addLayout(bsResultColumn, 1);
    panel->addLayout(figures);
    left->addWidget(_resultPanel);
    left->addStretch(1);

    auto *clear = button(QStringLiteral("Limpiar importes"), this);
    clear->setObjectName(QStringLiteral("clearButton"));
    auto *done = button(QStringLiteral("Listo (Cerrar)"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    addButtonRow({clear, done}, Buttons::equal, left)->setSpacing(12);

    row->addWidget(buildCalculator());

    // These connections are made after the total was prefilled, so that setText triggers nothing.
    // The redraw below paints the first state from the constructor's arguments.
    for (QLineEdit *field : {_totalController, _paidDolarController, _paidBsController})
        connect(field, &QLineEdit::textChanged, this, [this] { _calculateChange(); });
    connect(clear, &QPushButton::clicked, this, [this] { _clearFields(); });
    closesWith(done, 0);

    redraw();
}

// The created line edit is written through `field` into the caller's member. `dolar` selects both
// the field's object name and which quick-add method the chips call.
QWidget *CashierAssistantDialog::buildPaidColumn(const QString &captionText, const QString &prefix, QLineEdit **field,
                                                 const QString &chipPrefix, std::initializer_list<int> chips,
                                                 bool dolar)
{
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(caption(captionText, column));

    auto *frame = new QFrame(column);
    frame->setProperty("assistantField", true);
    auto *inside = new QHBoxLayout(frame);
    inside->setContentsMargins(10, 0, 6, 0);
    inside->setSpacing(0);
    inside->addWidget(text(prefix, nullptr, frame));
    *field = amountField(dolar ? "paidDolarField" : "paidBsField", frame);
    inside->addWidget(*field, 1);
    layout->addWidget(frame);

    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(4);
    for (int amount : chips) {
        // A chip's label is its prefix followed by its amount, for example "+$" and 5 give "+$5".
        auto *chip = button(chipPrefix + QString::number(amount), column);
        chip->setProperty("assistantChip", true);
        // Four chips share the field's width, however long their labels.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        chip->setMinimumWidth(36);
        // amount and dolar are captured by value, so each chip keeps its own amount after the loop
        // ends.
        connect(chip, &QPushButton::clicked, this, [this, amount, dolar] {
            if (dolar)
                _addQuickPaidDolar(amount);
            else
                _addQuickPaidBs(amount);
        });
        chipRow->addWidget(chip);
    }
    layout->addLayout(chipRow);
    return column;
}

QWidget *CashierAssistantDialog::buildCalculator()
{
    auto *column = new QFrame(this);
    column->setObjectName(QStringLiteral("calculatorColumn"));
    column->setFixedWidth(kCalculatorWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(text(QStringLiteral("Calculadora Rápida"), "calculatorTitle", column));

    // A read-only line scrolls sideways to its end when a long number does not fit.
    _calcDisplay = new QLineEdit(column);
    _calcDisplay->setObjectName(QStringLiteral("calcDisplay"));
    _calcDisplay->setReadOnly(true);
    // A display without focus never takes the typing away from the amount fields.
    _calcDisplay->setFocusPolicy(Qt::NoFocus);
    _calcDisplay->setAlignment(Qt::AlignRight);
    layout->addWidget(_calcDisplay);

    auto *useRow = new QHBoxLayout;
    useRow->setSpacing(6);
    auto *useUsd = button(QStringLiteral("Usar USD"), column);
    auto *useVes = button(QStringLiteral("Usar VES"), column);
    for (QPushButton *b : {useUsd, useVes}) {
        b->setProperty("useButton", true);
        useRow->addWidget(b, 1);
    }
    layout->addLayout(useRow);
    // Each button copies the calculator's current result into its own paid field.
    connect(useUsd, &QPushButton::clicked, this, [this] { useCalculatorResult(_paidDolarController); });
    connect(useVes, &QPushButton::clicked, this, [this] { useCalculatorResult(_paidBsController); });

    // Five rows of equal height, 4 px apart; "C" and "0" take two columns.
    struct Key {
        const char16_t *text;
        int row, column, span;
        const char *kind;
    };
    // Each entry gives the key's label, its grid cell and its column span. For example, "0" sits
    // in row 4 and covers columns 0–1, and "." sits next to it in column 2. kind becomes the key's
    // "calcKey" property for styling.
    static constexpr Key kKeys[] = {
        {u"C", 0, 0, 2, "clear"}, {u"⌫", 0, 2, 1, "clear"},     {u"÷", 0, 3, 1, "operation"}, {u"7", 1, 0, 1, "digit"},
        {u"8", 1, 1, 1, "digit"}, {u"9", 1, 2, 1, "digit"},     {u"×", 1, 3, 1, "operation"}, {u"4", 2, 0, 1, "digit"},
        {u"5", 2, 1, 1, "digit"}, {u"6", 2, 2, 1, "digit"},     {u"-", 2, 3, 1, "operation"}, {u"1", 3, 0, 1, "digit"},
        {u"2", 3, 1, 1, "digit"}, {u"3", 3, 2, 1, "digit"},     {u"+", 3, 3, 1, "operation"}, {u"0", 4, 0, 2, "digit"},
        {u".", 4, 2, 1, "digit"}, {u"=", 4, 3, 1, "operation"},
    };
    auto *keypad = new QGridLayout;
    keypad->setSpacing(4);
    for (const Key &key : kKeys) {
        const QString label = QString::fromUtf16(key.text);
        auto *b = button(label, column);
        b->setProperty("calcKey", QLatin1String(key.kind));
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        b->setMinimumHeight(32);
        keypad->addWidget(b, key.row, key.column, 1, key.span);
        // The label text itself is what the calculator receives from a press.
        connect(b, &QPushButton::clicked, this, [this, label] { _onCalcKeyPress(label); });
    }
    // Equal stretch on all rows and columns makes the keys fill the column evenly.
    for (int r = 0; r < 5; ++r)
        keypad->setRowStretch(r, 1);
    for (int c = 0; c < 4; ++c)
        keypad->setColumnStretch(c, 1);
    layout->addLayout(keypad, 1);
    return column;
}

// Shows the card through DialogHost, which also closes it on Escape or a tap outside, and resolves
// with the result DialogHost reports.
QCoro::Task<int> CashierAssistantDialog::open(CashierAssistantDialog *dialog)
{
    DialogHost::Options options;
    options.dismissOnTapOutside = true;
    options.escapeCloses = true;
    auto showing = DialogHost::show(dialog, options);
    co_return co_await std::move(showing);
}

// A rate change recomputes everything from the stored amounts without re-reading the fields.
void CashierAssistantDialog::setTasa(double tasa)
{
    _tasa = tasa;
    redraw();
}

void CashierAssistantDialog::_calculateChange()
{
    // All three fields are re-read, not just the one that changed, so the stored amounts always
    // match the texts.
    _totalDolar = NumberText::read(_totalController->text());
    _paidDolar = NumberText::read(_paidDolarController->text());
    _paidBs = NumberText::read(_paidBsController->text());
    redraw();
}

void CashierAssistantDialog::_addQuickPaidDolar(double amount)
{
    // With "7.5" in the field, the +$5 chip writes "12.50".
    _paidDolarController->setText(NumberText::fixed(NumberText::read(_paidDolarController->text()) + amount, 2));
    _calculateChange();
}

void CashierAssistantDialog::_addQuickPaidBs(double amount)
{
    _paidBsController->setText(NumberText::fixed(NumberText::read(_paidBsController->text()) + amount, 2));
    _calculateChange();
}

void CashierAssistantDialog::_clearFields()
{
    {
        // With signals blocked, clearing the two fields triggers no recompute. The paid amounts
        // are therefore zeroed by hand below. The total field keeps its text.
        const QSignalBlocker blockDolar(_paidDolarController);
        const QSignalBlocker blockBs(_paidBsController);
        _paidDolarController->clear();
        _paidBsController->clear();
    }
    _paidDolar = 0.0;
    _paidBs = 0.0;
    redraw();
}

void CashierAssistantDialog::_onCalcKeyPress(const QString &key)
{
    // The calculator keeps its own state; redraw copies its display to the screen.
    _calculator.press(key);
    redraw();
}

void CashierAssistantDialog::useCalculatorResult(QLineEdit *field)
{
    // A display that does not parse counts as 0. Zero or a negative result leaves the field empty,
    // so "-3" clears it.
    const double value = CashierCalculator::parse(_calculator.display()).value_or(0.0);
    {
        // Blocking the field's signals means the explicit _calculateChange below is the only
        // recompute.
        const QSignalBlocker block(field);
        field->setText(value > 0.0 ? NumberText::fixed(value, 2) : QString());
    }
    _calculateChange();
}

void CashierAssistantDialog::redraw()
{
    // CashierChange decides whether the payment covers the total, which tone to use and which
    // amounts to show.
    const CashierChange change = CashierChange::of(_totalDolar, _paidDolar, _paidBs, _tasa);
    _totalBs->setText(CurrencyFormatter::toBs(change.totalBs));
    _resultTitle->setText(change.covered ? QStringLiteral("CAMBIO / VUELTO A ENTREGAR:")
                                         : QStringLiteral("FALTA POR PAGAR:"));
    _resultDolar->setText(QLatin1Char('$') + NumberText::fixed(change.shownDolar, 2));
    _resultBs->setText(CurrencyFormatter::toBs(change.shownBs));
    const char *tone = change.tone == CashierChange::Tone::change    ? "change"
                       : change.tone == CashierChange::Tone::missing ? "missing"
                                                                     : "neutral";
    // Repolishing walks the whole panel, so it runs only when the tone actually changes.
    if (_resultPanel->property("tone").toString() != QLatin1String(tone)) {
        _resultPanel->setProperty("tone", QLatin1String(tone));
        repolish(_resultPanel);
    }
    if (_calcDisplay->text() != _calculator.display()) {
        _calcDisplay->setText(_calculator.display());
        // Moving the cursor to the end scrolls a long number so that its last digits stay in view.
        _calcDisplay->setCursorPosition(_calcDisplay->text().size());
    }
}
