/*
 * Builds a figure card as one box layout shaped by Look: either a column with the badge above the
 * texts, or a row whose text column takes the spare width with the badge at its right end. After
 * construction the setters only change label texts, and setSubtitle does nothing when the look has
 * no subtitle line.
 */
#include "widgets/figure_card.h"

#include <QBoxLayout>
#include <QLabel>

FigureCard::FigureCard(const QString &title, char16_t icon, QRgb badgeColor, const Look &look, QWidget *parent)
    : QFrame(parent)
{
    if (look.minimumHeight > 0)
        setMinimumHeight(look.minimumHeight);
    const bool top = look.badgePlace == BadgePlace::top;
    // The box type is chosen at run time, so both kinds are held through their common QBoxLayout
    // base.
    QBoxLayout *outer = top ? static_cast<QBoxLayout *>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    outer->setContentsMargins(look.margins);
    if (look.spacing >= 0)
        outer->setSpacing(look.spacing);
    // The badge is made in either branch, where it is added: first in a column, after the texts in
    // a row.
    auto makeBadge = [&] {
        _badge = new UiKit::IconBadge(icon, QColor::fromRgba(badgeColor), look.badgeSize, look.badgeShape, this);
    };
    // In a column, the texts go straight into the outer layout below the badge.
    QBoxLayout *texts = outer;
    if (top) {
        makeBadge();
        outer->addWidget(_badge);
    } else {
        texts = new QVBoxLayout;
        // textSpacing applies only to the inner text column of the row form.
        texts->setSpacing(look.textSpacing);
    }
    _title = UiKit::label(title, look.title.size, look.title.weight, look.title.color, this);
    texts->addWidget(_title);
    _value = UiKit::label(QString(), look.value.size, look.value.weight, look.value.color, this);
    texts->addWidget(_value);
    if (look.withSubtitle) {
        if (look.elidedSubtitle) {
            // The elided line gets its font and colour by hand from look.subtitle.
            auto *line = new UiKit::ElidedLabel(this);
            line->setFont(AppTheme::font(look.subtitle.size, look.subtitle.weight));
            UiKit::setLabelColor(line, look.subtitle.color);
            _subtitle = line;
        } else {
            _subtitle = UiKit::label(QString(), look.subtitle.size, look.subtitle.weight, look.subtitle.color, this);
        }
        texts->addWidget(_subtitle);
    }
    // In a column this stretch lands in the outer layout itself, below the texts.
    if (look.stretchBelow)
        texts->addStretch(1);
    if (!top) {
        outer->addLayout(texts, 1);
        makeBadge();
        // The badge takes no spare width and sits where badgeAlignment puts it, at the top by
        // default.
        outer->addWidget(_badge, 0, look.badgeAlignment);
    }
}

void FigureCard::setTitle(const QString &text) { _title->setText(text); }

void FigureCard::setValue(const QString &text) { _value->setText(text); }

void FigureCard::setSubtitle(const QString &text)
{
    if (_subtitle)
        _subtitle->setText(text);
}
