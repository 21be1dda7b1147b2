/*
 * Finds the controls in a region that cannot be seen whole and says why, for layout tests.
 * unfitControls visits the region and every descendant, skipping hidden widgets, scroll bars and
 * widgets inside line edits. It checks texts listed through UiKit::PaintedTexts, labels and
 * buttons; a size check runs first, and only if that passes does placeProblem walk up the parents
 * to see whether the control lies inside each one. Each problem becomes one line that starts with
 * nameOf the widget.
 */
#include "screen_fit.h"

#include "widgets/painted_text.h"
#include "widgets/ui_kit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace ScreenFit {

namespace {

// Builds the class name, then #objectName if set, then " in " and the nearest named ancestor, then
// a label's or button's text in quotes.
QString nameOf(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty()) {
            name += QStringLiteral(" in ") + p->objectName();
            break;
        }
    if (auto *label = qobject_cast<const QLabel *>(w); label && !label->text().isEmpty())
        name += QStringLiteral(" \"") + label->text() + QLatin1Char('"');
    if (auto *button = qobject_cast<const QAbstractButton *>(w); button && !button->text().isEmpty())
        name += QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    return name;
}

// What is wrong with a label's own space, or nothing.
QString labelProblem(const QLabel *label)
{
    // Empty labels and labels showing a pixmap have no text to measure.
    if (label->text().isEmpty() || (label->pixmap().isNull() == false))
        return {};
    if (auto *elided = dynamic_cast<const UiKit::ElidedLabel *>(label)) {
        // Cutting the text is accepted only when the tooltip gives back the whole text.
        if (elided->isElided() && elided->toolTip() != elided->text())
            return QStringLiteral("cut, and its tooltip is \"%1\"").arg(elided->toolTip());
        return {};
    }
    const int m = label->margin();
    // The contents rect is shrunk by the margin on every side; this area is used only for labels
    // that do not wrap.
    const QRect area = label->contentsRect().adjusted(m, m, -m, -m);
    if (label->wordWrap()) {
        // A wrapping label is judged by height: the height its text needs at its current width
        // against the height it has.
        const int needed = label->heightForWidth(label->width());
        return needed > label->height() ? QStringLiteral("needs %1 px high, has %2").arg(needed).arg(label->height())
                                        : QString();
    }
    int needed = 0;
    // Without wrapping, the widest line after splitting at newlines decides, and a negative indent
    // counts as 0.
    for (const QString &line : label->text().split(QLatin1Char('\n')))
        needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
    needed += std::max(0, label->indent());
    return needed > area.width() ? QStringLiteral("text needs %1 px, has %2").arg(needed).arg(area.width()) : QString();
}

// What is wrong with a text a widget paints itself, or nothing.
QString paintedProblem(const UiKit::PaintedTexts::Text &text)
{
    // A text marked mayCut may be cut and is not measured; the others are checked for width only,
    // against their rect.
    if (text.text.isEmpty() || text.mayCut)
        return {};
    const int needed = QFontMetrics(text.font).horizontalAdvance(text.text);
    return needed > text.rect.width() ? QStringLiteral("text needs %1 px, has %2").arg(needed).arg(text.rect.width())
                                      : QString();
}

// Where `r` (in `w`'s coordinates) lies outside a widget around it, or nothing.
QString placeProblem(const QWidget *w, QRect r)
{
    // Each flag turns off for good once a scroll area that scrolls that way is passed, so every
    // outer widget is checked only along the other direction.
    bool sideways = true;
    bool downwards = true;
    for (const QWidget *c = w; !c->isWindow() && c->parentWidget(); c = c->parentWidget()) {
        const QWidget *p = c->parentWidget();
        // r moves into the parent's coordinates one level at a time, up to the window.
        r.translate(c->pos());
        const QRect room = p->rect();
        // A scroll area's content may lie beyond its viewport in the directions it scrolls.
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget()); area && area->viewport() == p) {
            if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                sideways = false;
            if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                downwards = false;
        }
        if (sideways && (r.left() < room.left() || r.right() > room.right()))
            return QStringLiteral("x %1 to %2 outside %3 (width %4)")
                .arg(r.left())
                .arg(r.right() + 1)
                .arg(nameOf(p))
                .arg(room.width());
        if (downwards && (r.top() < room.top() || r.bottom() > room.bottom()))
            return QStringLiteral("y %1 to %2 outside %3 (height %4)")
                .arg(r.top())
                .arg(r.bottom() + 1)
                .arg(nameOf(p))
                .arg(room.height());
        // What a scroll area holds is measured against its viewport, already done.
        r = r.intersected(room);
    }
    return {};
}

} // namespace

QStringList unfitControls(const QWidget *region)
{
    QStringList problems;
    // The region itself is checked as well as everything inside it.
    QList<const QWidget *> widgets{region};
    for (const QWidget *w : region->findChildren<QWidget *>())
        widgets << w;
    for (const QWidget *w : widgets) {
        // Scroll bars and a field's own clear or icon button are the toolkit's, not the screen's.
        if (!w->isVisible() || qobject_cast<const QScrollBar *>(w) ||
            qobject_cast<const QLineEdit *>(w->parentWidget()))
            continue;
        if (auto *painted = dynamic_cast<const UiKit::PaintedTexts *>(w)) {
            for (const UiKit::PaintedTexts::Text &text : painted->paintedTexts()) {
                QString problem = paintedProblem(text);
                // Placement is checked only when the painted text is not empty and fits its rect.
                if (problem.isEmpty() && !text.text.isEmpty())
                    problem = placeProblem(w, text.rect);
                if (!problem.isEmpty())
                    problems << nameOf(w) + QStringLiteral(" %1 \"%2\": ").arg(text.name, text.text) + problem;
            }
            // A widget that lists painted texts gets no label or button checks, whatever else it
            // is.
            continue;
        }
        QString problem;
        if (auto *label = qobject_cast<const QLabel *>(w))
            problem = labelProblem(label);
        else if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
            // A button is short when it is narrower than its size hint; its height is not checked.
            if (button->sizeHint().width() > button->width())
                problem = QStringLiteral("needs %1 px, has %2").arg(button->sizeHint().width()).arg(button->width());
        } else {
            // Widgets other than these get no checks, not even for placement.
            continue;
        }
        // Placement is checked only when the size check found nothing.
        if (problem.isEmpty())
            problem = placeProblem(w, w->rect());
        if (!problem.isEmpty())
            problems << nameOf(w) + QStringLiteral(": ") + problem;
    }
    return problems;
}

// Joins the lines with newlines; when nothing is short the text is empty.
std::string describeUnfit(const QWidget *region) { return unfitControls(region).join(QLatin1Char('\n')).toStdString(); }

} // namespace ScreenFit
