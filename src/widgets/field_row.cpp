/*
 * Lays out one text field with the controls around it on two stacked horizontal lines, moving the
 * field down to the second line when the first is too narrow for it. Each setter records its
 * widgets and rebuilds both lines at once, keeping the current choice of line. Resizes, and text
 * edits when wholeText is set, call _arrange. _arrange measures the room the field would get on a
 * shared line and calls _place only when the choice changes.
 */
#include "widgets/field_row.h"

#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace UiKit {

FieldRow::FieldRow(QWidget *parent) : QWidget(parent)
{
    _lines = new QVBoxLayout(this);
    _lines->setContentsMargins(0, 0, 0, 0);
    _first = new QHBoxLayout;
    _second = new QHBoxLayout;
    _lines->addLayout(_first);
    _lines->addLayout(_second);
    setSpacing(6);
}

void FieldRow::setSpacing(int spacing)
{
    _lines->setSpacing(spacing);
    _first->setSpacing(spacing);
    _second->setSpacing(spacing);
}

void FieldRow::addBefore(QWidget *widget)
{
    _before << widget;
    // This keeps the current one-line or two-line choice; the next resize decides it again.
    _place(_ownLine);
}

void FieldRow::setField(QLineEdit *field, int textRoom, bool wholeText, QWidget *prefix)
{
    _field = field;
    _prefix = prefix;
    _textRoom = textRoom;
    _wholeText = wholeText;
    // With wholeText the room needed depends on the text, so each edit measures it again.
    if (wholeText)
        connect(field, &QLineEdit::textChanged, this, [this] { _arrange(); });
    _place(_ownLine);
}

void FieldRow::addAfter(QWidget *widget)
{
    _after << widget;
    _place(_ownLine);
}

void FieldRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _arrange();
}

void FieldRow::_arrange()
{
    if (!_field)
        return;
    // The text area the field would have on one line with the others at their widths.
    int others = 0;
    // The count starts at 1 for the field itself, so count - 1 is the number of gaps between the
    // items.
    int count = 1;
    for (QWidget *w : _before + _after + QList<QWidget *>{_prefix}) {
        if (!w || w->isHidden())
            continue;
        others += w->sizeHint().width();
        ++count;
    }
    // This is the part of the field's width outside its text area, such as icons and margins,
    // clamped at 0.
    const int frame = std::max(0, _field->width() - textArea(_field).width());
    // For example, a width of 400, others of 150 + 100 (count 3), spacing 6 and a frame of 20 give
    // 400 - 250 - 12 - 20 = 118. With a text room of 120 the field goes to its own line.
    const int room = width() - others - (count - 1) * _first->spacing() - frame;
    int needed = _textRoom;
    if (_wholeText)
        needed = std::max(needed, _field->fontMetrics().horizontalAdvance(_field->text()) + 1);
    // The lines are rebuilt only on a change, because rebuilding tears down and re-adds every
    // layout item.
    if ((room < needed) != _ownLine)
        _place(room < needed);
}

void FieldRow::_place(bool ownLine)
{
    _ownLine = ownLine;
    // Deleting the taken items frees only the layout wrappers and the stretch; the widgets stay
    // children of the row and are added again below.
    while (_first->count() > 0)
        delete _first->takeAt(0);
    while (_second->count() > 0)
        delete _second->takeAt(0);
    for (QWidget *w : _before)
        _first->addWidget(w);
    QHBoxLayout *fieldLine = ownLine ? _second : _first;
    // The stretch pushes the widgets after the field to the right end of the first line.
    if (ownLine)
        _first->addStretch(1);
    if (_prefix)
        fieldLine->addWidget(_prefix);
    if (_field)
        fieldLine->addWidget(_field, 1);
    for (QWidget *w : _after)
        _first->addWidget(w);
}

} // namespace UiKit
