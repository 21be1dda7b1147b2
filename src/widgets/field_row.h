#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace UiKit {

// A row of controls around one text field: what comes before the field, the field (after its
// prefix label, where it has one) and what comes after it. Where the row is too narrow for the
// field to keep its text room (see setField), the field takes a line of its own under the
// others, which keep to the two ends of the first line. The Tab order stays the order the
// controls were made in.
class FieldRow final : public QWidget {
public:
    explicit FieldRow(QWidget *parent);

    void setSpacing(int spacing);
    void addBefore(QWidget *widget);
    // The field keeps `textRoom` pixels of text area beside its icons, and with `wholeText` its
    // whole text where that is wider.
    void setField(QLineEdit *field, int textRoom, bool wholeText, QWidget *prefix = nullptr);
    void addAfter(QWidget *widget);

    bool fieldOnOwnLine() const { return _ownLine; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _arrange();
    void _place(bool ownLine);

    QVBoxLayout *_lines = nullptr;
    QHBoxLayout *_first = nullptr;
    QHBoxLayout *_second = nullptr;
    QList<QWidget *> _before;
    QList<QWidget *> _after;
    QWidget *_prefix = nullptr;
    QLineEdit *_field = nullptr;
    int _textRoom = 0;
    bool _wholeText = false;
    bool _ownLine = false;
};

} // namespace UiKit
