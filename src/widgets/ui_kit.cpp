/*
 * Factory functions that build the app's labels, fields, buttons, cards and page frames from the
 * theme's fonts, colours and style sheets, along with four widgets that paint themselves.
 * pageFrame builds on scrollPage and pageHeader, and card on cardBody; the button makers all start
 * from plainButton. ElidedLabel keeps the lines it last fitted for each text, width and line
 * count, and it syncs its tooltip with the result whenever it resizes or paints. A font change
 * empties that store of fitted lines, and any change event empties the kept paint.
 */
#include "widgets/ui_kit.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using AppTheme::hex;
namespace Colors = AppTheme::Colors;
namespace Sheets = AppTheme::Sheets;

namespace UiKit {

QPixmap icon(char16_t code, QRgb color, int pixelSize, const QWidget *forWidget)
{
    // A null forWidget gives a ratio of 1.0, so the pixmap is drawn at plain logical size.
    return AppTheme::iconPixmap(code, QColor::fromRgba(color), pixelSize,
                                forWidget ? forWidget->devicePixelRatioF() : 1.0);
}

QLabel *iconLabel(char16_t code, int pixelSize, QRgb color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // The icon follows the parent's device pixel ratio; with no parent it is drawn at 1.0.
    l->setPixmap(icon(code, color, pixelSize, parent));
    l->setFixedSize(pixelSize, pixelSize);
    l->setStyleSheet(Sheets::transparent());
    return l;
}

QLabel *label(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    setUpLabel(l, pixelSize, weight, color);
    return l;
}

void setUpLabel(QLabel *label, int pixelSize, int weight, QRgb color)
{
    // Plain text keeps any markup-like characters in the text from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTheme::font(pixelSize, weight));
    setLabelColor(label, color);
}

ElidedLabel *elidedLabel(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent)
{
    auto *l = new ElidedLabel(parent);
    l->setText(text);
    l->setFont(AppTheme::font(pixelSize, weight));
    setLabelColor(l, color);
    return l;
}

void setLabelColor(QLabel *label, QRgb color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    // Both the palette and the sheet carry the colour, so the colour holds whether or not a sheet
    // is in play.
    label->setPalette(pal);
    // An application style sheet would otherwise override the palette colour.
    label->setStyleSheet(Sheets::text({.color = color, .transparent = true}));
}

QLabel *styledText(const QString &text, const Sheets::Text &look, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(Sheets::text(look));
    return l;
}

QLabel *sectionTitle(const QString &text, QWidget *parent) { return label(text, 18, 700, Colors::heading, parent); }

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return styledText(text, {.color = Colors::caption, .pixelSize = 12, .bold = true, .transparent = true}, parent);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // The fill paints the 1 px strip, and with no border the colour is not drawn twice.
    line->setStyleSheet(Sheets::fill(Colors::border) + QStringLiteral(" border: none;"));
    return line;
}

QLineEdit *inputField(const QString &hint, char16_t code, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    // The icon is added as a leading action, which QLineEdit shows in a button at its left edge;
    // textArea accounts for that button.
    field->addAction(QIcon(icon(code, Colors::caption, 20, parent)), QLineEdit::LeadingPosition);
    field->setMinimumHeight(44);
    field->setStyleSheet(Sheets::inputField());
    return field;
}

void setFieldError(QLineEdit *field, bool error)
{
    // Changing a dynamic property does not restyle a widget by itself, so the style is unpolished
    // and polished again to make sheet selectors on "error" apply.
    field->setProperty("error", error);
    field->style()->unpolish(field);
    field->style()->polish(field);
}

QRect textArea(const QLineEdit *field)
{
    // This builds the frame option as QLineEdit does, so the style returns the same contents
    // rectangle the field uses.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    QRect area = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    area = area.marginsRemoved(field->textMargins());
    // An action's icon lies in a button of its own at the field's edge; the text keeps clear of
    // the room the buttons take from that edge, counted from inside the padding (as QLineEdit
    // lays them out).
    int leading = 0;
    int trailing = 0;
    // Each visible action button sits on one side, decided by its centre. For example, in a 300 px
    // field, a button whose right edge is at 27 gives leading 28, and one whose left edge is at
    // 270 gives trailing 30.
    for (const QToolButton *button : field->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (!button->isVisibleTo(field))
            continue;
        if (button->geometry().center().x() < field->width() / 2)
            leading = std::max(leading, button->geometry().right() + 1);
        else
            trailing = std::max(trailing, field->width() - button->geometry().left());
    }
    return area.adjusted(leading, 0, -trailing, 0);
}

QWidget *labelled(const QString &caption, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldLabel(caption, box));
    // The field is reparented into the box before it joins the column, so the box owns it.
    field->setParent(box);
    column->addWidget(field);
    return box;
}

QWidget *infoChip(char16_t icon, const QString &text, const QString &objectName, QWidget *parent)
{
    auto *chip = new QFrame(parent);
    chip->setObjectName(objectName);
    chip->setStyleSheet(Sheets::frame(objectName, Colors::muted, 0, 14));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 5, 12, 5);
    row->setSpacing(6);
    row->addWidget(iconLabel(icon, 16, Colors::caption, chip));
    QLabel *l = label(text, 13, 600, Colors::bodyStrong, chip);
    l->setObjectName(objectName + QStringLiteral("Text"));
    row->addWidget(l);
    return chip;
}

QWidget *emptyState(char16_t icon, const QString &text, const QString &objectName, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    // The stretches above and below keep the icon and the text centred vertically in the pane.
    column->addStretch();
    column->addWidget(iconLabel(icon, 64, Colors::borderStrong, box), 0, Qt::AlignCenter);
    QLabel *l = label(text, 15, 500, Colors::caption, box);
    l->setObjectName(objectName);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    column->addWidget(l);
    column->addStretch();
    return box;
}

void clearLayout(QLayout *layout, Removal removal)
{
    // Items are taken from the front until takeAt returns null, so an empty layout does nothing.
    // Items holding a nested layout or a spacer are only deleted; their widgets are not touched
    // here.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            if (removal == Removal::now) {
                delete w;
            } else {
                // Hiding first makes the widget vanish at once, and dropping the parent takes it
                // out of findChildren searches; deleteLater frees it only once control returns to
                // the event loop.
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
        }
        delete item;
    }
}

QFrame *card(const QString &title, char16_t code, QVBoxLayout **body, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    *body = cardBody(frame, title, code);
    return frame;
}

QVBoxLayout *cardBody(QFrame *frame, const QString &title, char16_t code)
{
    // The fixed object name is the selector that the card's sheet targets.
    frame->setObjectName(QStringLiteral("settingsCard"));
    frame->setStyleSheet(Sheets::frame(QStringLiteral("settingsCard"), Colors::surface, Colors::border, 16));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(iconLabel(code, 24, Colors::primary, frame));
    auto *heading = new QLabel(title, frame);
    heading->setObjectName(QStringLiteral("cardTitle"));
    heading->setStyleSheet(Sheets::cardHeading());
    // A stretch of 1 lets the title take all of the header's width that the icon leaves.
    header->addWidget(heading, 1);
    column->addLayout(header);
    return column;
}

namespace {
QPushButton *plainButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Turning autoDefault off keeps the button from becoming a dialog's default when it has the
    // focus, so Enter does not press it.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
} // namespace

QPushButton *primaryButton(const QString &text, QWidget *parent)
{
    QPushButton *button = plainButton(text, parent);
    button->setMinimumHeight(46);
    button->setStyleSheet(Sheets::primaryButton());
    return button;
}

QPushButton *outlinedButton(const QString &text, QWidget *parent)
{
    QPushButton *button = plainButton(text, parent);
    button->setStyleSheet(Sheets::outlinedButton());
    return button;
}

QPushButton *iconButton(const QString &text, char16_t code, QRgb iconColor, const QString &objectName, QWidget *parent)
{
    QPushButton *button = plainButton(text, parent);
    button->setObjectName(objectName);
    button->setIcon(QIcon(icon(code, iconColor, 20, parent)));
    button->setIconSize(QSize(20, 20));
    // Without a text it is an icon alone, not a filled button with an icon on it.
    if (text.isEmpty())
        button->setStyleSheet(Sheets::iconButton());
    return button;
}

QPushButton *refreshButton(const QString &objectName, int iconSize, int side, QWidget *parent)
{
    QPushButton *button = plainButton(QString(), parent);
    button->setObjectName(objectName);
    button->setIcon(QIcon(icon(AppTheme::Icons::refresh, Colors::primary, iconSize, parent)));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(side, side);
    button->setToolTip(QStringLiteral("Actualizar"));
    return button;
}

QPushButton *textButton(const QString &text, QRgb color, int vertical, int horizontal, QRgb hover, QWidget *parent)
{
    QPushButton *button = plainButton(text, parent);
    // Equal paddings make a single value such as "8px"; unequal ones make a pair such as "6px
    // 12px", vertical first.
    const QString padding = vertical == horizontal ? QStringLiteral("%1px").arg(vertical)
                                                   : QStringLiteral("%1px %2px").arg(vertical).arg(horizontal);
    button->setStyleSheet(Sheets::ghostButton(color, padding, 8, hover));
    return button;
}

QPushButton *segmentButton(const QString &text, char16_t code, QWidget *parent)
{
    QPushButton *button = plainButton(text, parent);
    button->setCheckable(true);
    button->setMinimumHeight(56);
    button->setIcon(QIcon(icon(code, Colors::body, 22, parent)));
    button->setIconSize(QSize(22, 22));
    button->setStyleSheet(Sheets::segmentButton());
    return button;
}

ScrollPage scrollPage(QWidget *page, const QString &scrollName, const QString &contentName)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(scrollName);
    // A resizable widget makes the content follow the viewport's width, so only vertical scrolling
    // is needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    content->setObjectName(contentName);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(0);
    return {content, column};
}

PageHeader pageHeader(char16_t iconCode, const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(
        new IconBadge(iconCode, QColor::fromRgba(Colors::primary), 52, IconBadge::Shape::roundedSquare, parent));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(label(title, 24, 700, Colors::heading, parent));
    QLabel *subtitleLabel = label(subtitle, 14, 400, Colors::body, parent);
    titles->addWidget(subtitleLabel);
    // A stretch of 1 gives the titles the width the badge leaves, and nothing else can sit at the
    // row's end unless the caller adds it.
    row->addLayout(titles, 1);
    return {row, subtitleLabel};
}

PageFrame pageFrame(QWidget *page, const QString &styleSheet, const QString &scrollName, const QString &contentName,
                    char16_t iconCode, const QString &title, const QString &subtitle)
{
    // Without WA_StyledBackground a plain QWidget would not paint the background its style sheet
    // gives it.
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(styleSheet);
    const ScrollPage frame = scrollPage(page, scrollName, contentName);
    const PageHeader header = pageHeader(iconCode, title, subtitle, frame.content);
    frame.column->addLayout(header.row);
    // The fixed 28 px gap separates the header from whatever the caller adds next to the column.
    frame.column->addSpacing(28);
    return {frame.content, frame.column, header};
}

IconBadge::IconBadge(char16_t code, QColor color, int size, Shape shape, QWidget *parent)
    : QWidget(parent), _icon(code), _size(size), _shape(shape)
{
    setFixedSize(size, size);
    setColor(color);
}

void IconBadge::setColor(const QColor &color)
{
    _color = color;
    // name() gives "#rrggbb", so the property always holds upper-case hex, for example "#00FF00".
    setProperty("tint", color.name().toUpper());
    update();
}

void IconBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _color;
    // The fill is the badge's colour at 12 % opacity, while the icon keeps the full colour.
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF r = QRectF(rect());
    if (_shape == Shape::circle)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, _size * 0.22, _size * 0.22);
    // The same 22 % is inset on each side, so a 52 px badge draws its icon in a square of about 29
    // px.
    const qreal inset = _size * 0.22;
    AppTheme::drawIcon(p, r.adjusted(inset, inset, -inset, -inset), _icon, _color);
}

Spinner::Spinner(int diameter, qreal stroke, QWidget *parent) : QWidget(parent), _diameter(diameter), _stroke(stroke)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A 16 ms tick with 8 degrees a step runs at about 60 frames a second and makes a full turn in
    // 45 ticks, about 0.72 s.
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 8) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(Colors::primary), _stroke, Qt::SolidLine, Qt::RoundCap));
    QRectF square(0, 0, _diameter, _diameter);
    square.moveCenter(QRectF(rect()).center());
    // Qt measures arc angles in sixteenths of a degree, counterclockwise. A negative start makes
    // the arc turn clockwise as _angle grows, and the 270-degree span leaves a quarter gap. The
    // inset of one stroke keeps the pen inside the square.
    painter.drawArc(square.adjusted(_stroke, _stroke, -_stroke, -_stroke), -_angle * 16, 270 * 16);
}

// The timer runs only while the spinner is shown, so a hidden spinner costs no repaints.
void Spinner::showEvent(QShowEvent *) { _timer.start(); }

void Spinner::hideEvent(QHideEvent *) { _timer.stop(); }

Dropdown::Dropdown(QWidget *parent) : QComboBox(parent)
{
    setMinimumHeight(44);
    setStyleSheet(Sheets::dropdown());
}

void Dropdown::paintEvent(QPaintEvent *)
{
    // As QComboBox paints itself, but a text too long for the field ends in an ellipsis instead of
    // running under the arrow.
    {
        QStylePainter styled(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // The text field is capped 37 px short of the right edge, clear of the arrow at width -
        // 36. In a 200 px dropdown, for example, the text ends by x 163.
        field.setRight(std::min(field.right(), width() - 37));
        option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, field.width());
        styled.drawComplexControl(QStyle::CC_ComboBox, option);
        styled.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
    QPainter painter(this);
    // The arrow is drawn in a 28 by 24 box, 36 px in from the right and centred vertically.
    AppTheme::drawIcon(painter, QRectF(width() - 36, (height() - 24) / 2.0, 28, 24), AppTheme::Icons::expandMore,
                       QColor::fromRgba(Colors::caption));
}

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Ignored lets layouts make the label narrower than its text, which is then elided.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::sizeHint() const
{
    const QSize one = QLabel::sizeHint();
    // The hint's height is one line plus a line spacing for each further line: with maxLines 3 and
    // a spacing of 18, that is 36 more.
    return {one.width(), one.height() + fontMetrics().lineSpacing() * (_maxLines - 1)};
}

// The minimum keeps the full height but lets the width shrink down to 40 px.
QSize ElidedLabel::minimumSizeHint() const { return {40, sizeHint().height()}; }

void ElidedLabel::setMaxLines(int lines)
{
    // Values below 1 are raised to 1; the size hint changes, so the layout is asked to measure
    // again.
    _maxLines = std::max(1, lines);
    updateGeometry();
    update();
}

FittedLines ElidedLabel::shownLines(int width) const
{
    const QString shown = text();
    // The text as set is the store's key, but it is fitted after simplified() turns runs of
    // whitespace and newlines into single spaces.
    return _fitted.of({shown, width, _maxLines},
                      [&] { return fitLines(shown.simplified(), font(), width, _maxLines, false); });
}

void ElidedLabel::changeEvent(QEvent *event)
{
    // Another font fits the text another way; another font, palette or style paints it another way.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        _fitted.clear();
    _painted.clear();
    QLabel::changeEvent(event);
}

std::size_t ElidedLabel::FittingHash::operator()(const Fitting &fitting) const
{
    // The hash covers all three fields that Fitting's equality compares.
    return qHashMulti(0, fitting.text, fitting.width, fitting.maxLines);
}

bool ElidedLabel::isElided() const { return shownLines(contentsRect().width()).cut; }

void ElidedLabel::_syncToolTip(const FittedLines &shown)
{
    // A tooltip the caller set stays as it is.
    if (!toolTip().isEmpty() && toolTip() != _autoToolTip)
        return;
    // The full text becomes the tooltip only while the lines are cut; otherwise it is emptied.
    _autoToolTip = shown.cut ? text() : QString();
    // The tooltip is set only when it differs, which avoids repeated setToolTip calls on each
    // paint.
    if (toolTip() != _autoToolTip)
        setToolTip(_autoToolTip);
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // A new width can cut the text or let it fit whole, so the tooltip is checked again.
    _syncToolTip(shownLines(contentsRect().width()));
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    const FittedLines shown = shownLines(contentsRect().width());
    // A text set through QLabel::setText reaches the label here first.
    _syncToolTip(shown);
    // The kept paint is given every input that changes the picture, and _paint as the way to draw
    // it.
    _painted.paint(*this, *event,
                   {.text = text(),
                    .size = size(),
                    .margins = contentsMargins(),
                    .alignment = int(alignment()),
                    .lines = _maxLines,
                    .enabled = isEnabled()},
                   [&] { _paint(shown); });
}

void ElidedLabel::_paint(const FittedLines &shown)
{
    const QRect area = contentsRect();
    const QStringList &lines = shown.lines;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const Qt::Alignment horizontal =
        alignment() & Qt::AlignHorizontal_Mask ? alignment() & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
    // A single line is centred vertically in the whole area, whatever vertical alignment is set.
    if (lines.size() == 1) {
        painter.drawText(area, horizontal | Qt::AlignVCenter, lines.first());
        return;
    }
    const int lineHeight = fontMetrics().lineSpacing();
    const int block = lineHeight * int(lines.size());
    int top = area.top();
    // The block is centred when AlignVCenter is set or no vertical flag is. For example, two lines
    // of 18 in a 60 px area give a 36 px block, so top moves down 12; AlignBottom moves it down
    // 24.
    if (alignment() & Qt::AlignVCenter || !(alignment() & (Qt::AlignTop | Qt::AlignBottom)))
        top += (area.height() - block) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - block;
    for (const QString &line : lines) {
        painter.drawText(QRect(area.left(), top, area.width(), lineHeight), horizontal | Qt::AlignVCenter, line);
        top += lineHeight;
    }
}

// The flag is a dynamic property, so any widget can carry it without subclassing.
void markKeyboardRows(QWidget *rows) { rows->setProperty("keyboardRows", true); }

bool isKeyboardRows(const QWidget *w) { return w->property("keyboardRows").toBool(); }

} // namespace UiKit
