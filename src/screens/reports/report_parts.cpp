/*
 * Builds the widgets the reports screen is assembled from: caption-and-value rows, section
 * headings, prompts for empty panels, card frames, the report list with its delegate, and the
 * frames of list and detail panels. Builders that make more than one widget the caller must keep
 * hand the extra ones back through pointer parameters, which must not be null; the frame or layout
 * is the return value. RowsView and ReportRowDelegate work as a pair. Both use the surface colour,
 * so the row images the delegate caches match the fill the view lays under its rows.
 */
#include "screens/reports/report_parts.h"

#include "screens/reports/report_row_delegate.h"
#include "screens/reports/report_rows_model.h"
#include "theme/app_theme.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

namespace {
// Maps a tone to a label colour: balanced gives success and over gives primary. short_ leaves the
// switch and reaches danger, and so does any value outside the three.
QRgb toneColor(CashDifference::Tone tone)
{
    switch (tone) {
    case CashDifference::Tone::balanced: return Colors::success;
    case CashDifference::Tone::over: return Colors::primary;
    case CashDifference::Tone::short_: break;
    }
    return Colors::danger;
}

// The tone's name, set as a string property on the label. short_ and any unlisted value both give
// "short".
const char *toneName(CashDifference::Tone tone)
{
    switch (tone) {
    case CashDifference::Tone::balanced: return "balanced";
    case CashDifference::Tone::over: return "over";
    case CashDifference::Tone::short_: break;
    }
    return "short";
}

// A list whose viewport fills itself with the card's colour: opaque, so that neither the list's
// own background (the page's style sheet gives it one) nor the card or the page under it is painted
// where the rows are, and a repaint of the rows stops at the list.
class RowsView final : public QListView {
public:
    // The opaque attribute is set on the viewport, where the rows are painted, not on the list's
    // outer frame.
    explicit RowsView(QWidget *parent) : QListView(parent) { viewport()->setAttribute(Qt::WA_OpaquePaintEvent); }

    // New rows are laid out at once, so that the next paint knows the list's scroll bar and
    // viewport as they will be, and painted at the next paint: an opaque list is painted only
    // when it asks to be.
    void reset() override
    {
        QListView::reset();
        // Only a visible list is laid out at once. A hidden one keeps the delayed layout, which
        // paintEvent runs before its first paint.
        if (isVisible())
            executeDelayedItemsLayout();
        viewport()->update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The list lays out rows it has not laid out yet (after a resize, say) when it paints
        // itself, which an opaque viewport may be painted before: they are laid out first.
        executeDelayedItemsLayout();
        {
            // The painter lives in its own block so that it ends before the base class opens its
            // own painter on the same viewport. A paint device takes only one active painter at a
            // time.
            QPainter painter(viewport());
            // Only the damaged rectangle is filled, with the same colour that rowsView passes to
            // the delegate as its background.
            painter.fillRect(event->rect(), QColor::fromRgba(Colors::surface));
        }
        QListView::paintEvent(event);
    }
};

// A 36-pixel square button that shows the print icon at 22 pixels in the primary colour; the
// caller connects its click.
QPushButton *printIconButton(const QString &tooltip, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(tooltip);
    // A dynamic property that style sheets can match, like the reportsCard, reportsTab and
    // reportsChip properties the other report widgets carry.
    b->setProperty("reportsIconButton", true);
    b->setIcon(QIcon(UiKit::icon(Icons::print, Colors::primary, 22, parent)));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
} // namespace

namespace ReportParts {

// The text comes from CashDifference::text with `mark`. The single d.tone() value chooses both the
// "tone" property and the colour, so the two always agree.
void showDifference(QLabel *target, const CashDifference &d, const QString &mark)
{
    target->setText(d.text(mark));
    target->setProperty("tone", QString::fromLatin1(toneName(d.tone())));
    UiKit::setLabelColor(target, toneColor(d.tone()));
}

// The caption is fixed at 120 pixels and aligned to the top, so when a long value wraps onto
// several lines the caption stays beside its first line. The value takes the rest of the width
// through its stretch of 1.
QWidget *detailRow(const QString &text, const QString &value, const QString &objectName, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    auto *caption = label(text, 13, 500, Colors::caption, row);
    caption->setFixedWidth(120);
    auto *shown = label(value, 13, 700, Colors::heading, row);
    shown->setObjectName(objectName);
    shown->setTextFormat(Qt::PlainText);
    shown->setWordWrap(true);
    line->addWidget(caption, 0, Qt::AlignTop);
    line->addWidget(shown, 1);
    return row;
}

// Unlike detailRow, this adds the row straight into `column` and returns the value label, so the
// caller can change it later, as the closing's difference rows do through showDifference.
QLabel *sidedRow(QVBoxLayout *column, const QString &text, const QString &value, const QString &objectName, bool bold,
                 QWidget *parent, int size)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    // Bold rows use weight 800 on both sides and the heading colour for the caption. Other rows
    // use weight 500 in the body colour for the caption and 600 for the value.
    auto *caption = label(text, size, bold ? 800 : 500, bold ? Colors::heading : Colors::body, row);
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    auto *shown = label(value, size, bold ? 800 : 600, Colors::heading, row);
    shown->setObjectName(objectName);
    shown->setTextFormat(Qt::PlainText);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The caption's stretch of 1 pushes the value to the right edge; a long caption wraps rather
    // than squeezing the value.
    line->addWidget(caption, 1);
    line->addWidget(shown);
    column->addWidget(row);
    return shown;
}

// The 8 pixels of space go before the heading to separate it from the section above. The label is
// returned so callers can give it an object name.
QLabel *heading(QVBoxLayout *column, const QString &text, QWidget *parent)
{
    auto *l = label(text, 13, 800, Colors::heading, parent);
    column->addSpacing(8);
    column->addWidget(l);
    return l;
}

QWidget *prompt(char16_t icon, const QString &first, const QString &second, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    // The stretches above and below keep the icon and its two lines centred vertically, whatever
    // height the panel has.
    column->addStretch();
    auto *i = UiKit::iconLabel(icon, 56, Colors::borderStrong, box);
    i->setAlignment(Qt::AlignCenter);
    column->addWidget(i);
    // Both lines get the same style, with `first` above `second`.
    for (const QString &text : {first, second}) {
        auto *l = label(text, 14, 600, Colors::hint, box);
        l->setAlignment(Qt::AlignCenter);
        column->addWidget(l);
    }
    column->addStretch();
    return box;
}

// Sets no layout or style of its own apart from the reportsCard property.
QFrame *panelCard(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setProperty("reportsCard", true);
    return frame;
}

// The view is a RowsView, so its viewport is filled with Colors::surface. The delegate is given
// that same colour to paint its cached rows over.
QListView *rowsView(ReportRowsModel *model, char16_t icon, const QString &objectName, QWidget *parent)
{
    auto *view = new RowsView(parent);
    view->setObjectName(objectName);
    view->setModel(model);
    // The delegate is parented to the view and is deleted with it. The model keeps the owner the
    // caller gave it.
    view->setItemDelegate(new ReportRowDelegate(icon, Colors::surface, view));
    // Every row has the delegate's fixed 200×62 size hint, so uniform sizes are accurate and spare
    // the list from asking each row.
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return view;
}

// Moves `view` into a new frame below a title and a divider. The label for an empty list is
// written into `*empty`; for a view named "ventasList" it is named "ventasListEmpty".
QFrame *listPanel(const QString &title, QListView *view, QLabel **empty, const QString &emptyText, QWidget *parent)
{
    QFrame *frame = panelCard(parent);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 16, 0, 8);
    column->setSpacing(8);
    auto *t = label(title, 16, 800, Colors::heading, frame);
    t->setContentsMargins(18, 0, 18, 0);
    column->addWidget(t);
    column->addWidget(UiKit::divider(frame));
    view->setParent(frame);
    // The view and the empty text both take a stretch of 1. The caller shows only one of them, so
    // whichever is visible fills the space under the divider.
    column->addWidget(view, 1);
    *empty = label(emptyText, 14, 500, Colors::hint, frame);
    (*empty)->setObjectName(view->objectName() + QStringLiteral("Empty"));
    (*empty)->setAlignment(Qt::AlignCenter);
    column->addWidget(*empty, 1);
    return frame;
}

// Lays out `panel` itself: the title and icon print button at the top, a divider, the scrolling
// rows, then the full-width print button. Both buttons come back through the pointer parameters.
// The returned layout belongs to the rows widget, whose parentWidget() callers use as the parent
// for everything they add.
QVBoxLayout *detailFrame(QWidget *panel, const QString &title, const QString &tooltip, const QString &rowsName,
                         QPushButton **iconButton, QPushButton **fullButton, const QString &buttonText)
{
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(label(title, 16, 800, Colors::heading, panel), 1);
    *iconButton = printIconButton(tooltip, rowsName + QStringLiteral("PrintIcon"), panel);
    head->addWidget(*iconButton);
    column->addLayout(head);
    column->addWidget(UiKit::divider(panel));
    auto *scroll = new QScrollArea(panel);
    // A resizable widget makes the rows follow the scroll area's width, so long values wrap
    // instead of needing sideways scrolling, which the hidden horizontal bar does not offer.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent over the card: nothing of its own to fill.
    scroll->viewport()->setAutoFillBackground(false);
    auto *rows = new QWidget(scroll);
    rows->setObjectName(rowsName);
    auto *rowsColumn = new QVBoxLayout(rows);
    // The 6-pixel right margin keeps the right-aligned values clear of the vertical scroll bar.
    rowsColumn->setContentsMargins(0, 0, 6, 0);
    rowsColumn->setSpacing(2);
    // The rows widget becomes the scroll area's content once its layout exists. A rowsName of
    // "auditRows" gives the two buttons the names "auditRowsPrintIcon" and "auditRowsPrint".
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    *fullButton =
        UiKit::iconButton(buttonText, Icons::print, Colors::onPrimary, rowsName + QStringLiteral("Print"), panel);
    (*fullButton)->setStyleSheet(AppTheme::Sheets::primaryButton());
    (*fullButton)->setMinimumHeight(44);
    column->addWidget(*fullButton);
    return rowsColumn;
}

} // namespace ReportParts
