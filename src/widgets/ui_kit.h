#pragma once

#include "theme/app_theme.h"
#include "widgets/painted_text.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "widgets/kept_paint.h"
#include "widgets/recent_answers.h"

class QFrame;
class QHBoxLayout;
class QLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The shared pieces every page is built from, drawn only with the theme's tokens. Texts are
// plain text; icons are drawn at the device pixel ratio of the widget they are made for.
namespace UiKit {

// The icon in `color`, `pixelSize` square, for the device pixel ratio of `forWidget` (or 1).
QPixmap icon(char16_t code, QRgb color, int pixelSize, const QWidget *forWidget);
// A label that shows only the icon, `pixelSize` square.
QLabel *iconLabel(char16_t code, int pixelSize, QRgb color, QWidget *parent);

// Gives `widget` the object name `name` and hands it back, for a widget made inside an expression.
template <typename Widget> Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A label of the theme's family with the size in logical pixels, the weight (100-900) and colour.
QLabel *label(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent);
class ElidedLabel;
// The same as an ElidedLabel: it gives way where the space is short.
ElidedLabel *elidedLabel(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent);
// Gives a label made by label() another colour.
void setLabelColor(QLabel *label, QRgb color);
// Sets up `label` as label() does its own: plain text, the theme's font, the colour.
void setUpLabel(QLabel *label, int pixelSize, int weight, QRgb color);
// A text in the look of the old style-sheet captions: `look` gives colour, size and weight.
QLabel *styledText(const QString &text, const AppTheme::Sheets::Text &look, QWidget *parent);
// A page section's title: 18 px bold heading.
QLabel *sectionTitle(const QString &text, QWidget *parent);
// The caption above a field: small bold grey text (the caller leaves 6 px below it).
QLabel *fieldLabel(const QString &text, QWidget *parent);

// A thin horizontal rule in the border colour.
QFrame *divider(QWidget *parent);

// A text field: hint, leading icon, light fill, blue outline with the focus and red outline
// while its "error" property is true.
QLineEdit *inputField(const QString &hint, char16_t icon, QWidget *parent);
// Marks a field as failing its check (red outline) or not.
void setFieldError(QLineEdit *field, bool error);
// Where a line edit shows its text, in its own coordinates: inside its border and padding, its
// text margins and the icons of its actions.
QRect textArea(const QLineEdit *field);

// Marks `rows`, a widget of plain rows that is one Tab stop whose selection the arrows move (the
// cart's lines, the inventory's rows), as a control of its own, though built of plain widgets.
void markKeyboardRows(QWidget *rows);
// True for a widget marked so by markKeyboardRows.
bool isKeyboardRows(const QWidget *w);
// A field caption plus the field with a 6 px gap, as one column.
QWidget *labelled(const QString &caption, QWidget *field, QWidget *parent);

// A rounded chip with an icon and a text, named `objectName` (its text `objectName` + "Text").
QWidget *infoChip(char16_t icon, const QString &text, const QString &objectName, QWidget *parent);
// A centred icon over a grey text, for empty panes; the text is named `objectName`.
QWidget *emptyState(char16_t icon, const QString &text, const QString &objectName, QWidget *parent);

// How clearLayout() deletes the widgets it takes out.
enum class Removal {
    // At once: for a layout that none of its widgets' own events is clearing.
    now,
    // Hidden and taken from their parent at once, so that no search finds them, and deleted once
    // the current event is done: for a layout that may be cleared from inside one of its widgets'
    // own events (a row's button).
    later,
};
// Takes every item out of `layout` and deletes the widgets they hold, as `removal` says.
void clearLayout(QLayout *layout, Removal removal);

// A white rounded card with a header (icon and title); returns the card, `body` receives its column.
QFrame *card(const QString &title, char16_t icon, QVBoxLayout **body, QWidget *parent);
// Gives `frame` the card's look and header; returns its column for the body.
QVBoxLayout *cardBody(QFrame *frame, const QString &title, char16_t icon);

// Buttons; none becomes a default button.
// A full-width filled button in the primary colour.
QPushButton *primaryButton(const QString &text, QWidget *parent);
// A white button outlined in the primary colour.
QPushButton *outlinedButton(const QString &text, QWidget *parent);
// A push button with a 20 px icon in front of its text, styled by the page's sheet through its name.
QPushButton *iconButton(const QString &text, char16_t code, QRgb iconColor, const QString &objectName, QWidget *parent);
// A round "Actualizar" button showing only the blue refresh icon, `iconSize` px in a `side` px square.
QPushButton *refreshButton(const QString &objectName, int iconSize, int side, QWidget *parent);
// A bold text button in `color` with `vertical` and `horizontal` padding; `hover` (0 for none)
// tints it under the pointer.
QPushButton *textButton(const QString &text, QRgb color, int vertical, int horizontal, QRgb hover, QWidget *parent);
// One choice of a segmented selector: a checkable tile with a 22 px icon over its text.
QPushButton *segmentButton(const QString &text, char16_t icon, QWidget *parent);

// The frame of a page: a borderless scroll area filling `page`, the content widget inside it and
// the content's column with the page margins.
struct ScrollPage {
    QWidget *content;
    QVBoxLayout *column;
};
ScrollPage scrollPage(QWidget *page, const QString &scrollName, const QString &contentName);

// A page header: the page's icon in a blue rounded square, the title and the subtitle beneath it.
// The caller adds the row to its layout, after anything it puts at the row's end.
struct PageHeader {
    QHBoxLayout *row;
    QLabel *subtitle;
};
PageHeader pageHeader(char16_t iconCode, const QString &title, const QString &subtitle, QWidget *parent);

// A whole page: `styleSheet` on `page`, the scroll frame, and the page header at the top of the
// column with 28 px below it. The caller may still add to the header's row.
struct PageFrame {
    QWidget *content;
    QVBoxLayout *column;
    PageHeader header;
};
PageFrame pageFrame(QWidget *page, const QString &styleSheet, const QString &scrollName, const QString &contentName,
                    char16_t iconCode, const QString &title, const QString &subtitle);

// An icon in a tinted circle or rounded square. Its "tint" property names its colour (#RRGGBB).
class IconBadge final : public QWidget {
    Q_OBJECT
public:
    enum class Shape { circle, roundedSquare };
    IconBadge(char16_t icon, QColor color, int size, Shape shape, QWidget *parent);
    void setColor(const QColor &color);
    QColor color() const { return _color; }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t _icon;
    QColor _color;
    int _size;
    Shape _shape;
};

// An indeterminate spinner: a primary-blue arc of `stroke` px turning inside a `diameter` px
// square while it is visible.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    Spinner(int diameter, qreal stroke, QWidget *parent);
    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _diameter;
    qreal _stroke;
    int _angle = 0;
    QTimer _timer;
};

// A dropdown with the fields' look and an expand arrow of the icon font.
class Dropdown final : public QComboBox {
public:
    explicit Dropdown(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Plain text on one line (or up to `maxLines`, broken between words), the last line cut with an
// ellipsis when it does not fit; text() keeps the whole text. While the text is cut, and unless
// the caller gave it a tooltip of its own, its tooltip holds the whole text.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void setMaxLines(int lines);
    int maxLines() const { return _maxLines; }
    // The lines as drawn at `width` (the last one elided where needed).
    FittedLines shownLines(int width) const;
    // True while the text does not fit whole in the label's contents.
    bool isElided() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _syncToolTip(const FittedLines &shown);
    void _paint(const FittedLines &shown);

    int _maxLines = 1;
    QString _autoToolTip; // the tooltip this label set itself
    // The lines last fitted, each for the text, width and number of lines it was fitted to: a
    // repaint, or a resize back to a width the label had a moment ago (a figure beside it that
    // comes and goes), measures nothing again. A new font empties it.
    struct Fitting {
        QString text;
        int width;
        int maxLines;
        bool operator==(const Fitting &) const = default;
    };
    struct FittingHash {
        std::size_t operator()(const Fitting &fitting) const;
    };
    mutable RecentAnswers<Fitting, FittedLines, 4, FittingHash> _fitted;
    KeptPaint _painted;
};

} // namespace UiKit
