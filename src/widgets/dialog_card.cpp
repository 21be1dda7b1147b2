/*
 * Builds the card that in-window dialogs sit on. The constructor paints the fill for the card's
 * tone and creates the column. The dialog then adds a header and button rows to that column.
 * closesWith ties a button to DialogHost::close, which walks up from the card to the overlay
 * holding it.
 */
#include "widgets/dialog_card.h"

#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Light, and any tone not listed here, falls back to the surface colour.
QRgb fillOf(DialogCard::Tone tone)
{
    switch (tone) {
    case DialogCard::Tone::dark: return AppTheme::Colors::secondary;
    case DialogCard::Tone::night: return AppTheme::Colors::nightSurface;
    case DialogCard::Tone::light: break;
    }
    return AppTheme::Colors::surface;
}
} // namespace

DialogCard::DialogCard(const QString &objectName, const Frame &frame, QWidget *parent)
    : QFrame(parent), _tone(frame.tone)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground);
    // The card's own frame sheet comes first, and the dialog's sheet is appended after it, so the
    // dialog's rules style what lies inside.
    setStyleSheet(AppTheme::Sheets::frame(objectName, fillOf(frame.tone), 0, frame.radius) + frame.styleSheet);
    if (frame.width > 0)
        setFixedWidth(frame.width);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(frame.margins);
    if (frame.spacing >= 0)
        _column->setSpacing(frame.spacing);
}

void DialogCard::addHeader(const Header &header) { addHeaderTo(_column, header); }

void DialogCard::addHeaderTo(QBoxLayout *parentLayout, const Header &header)
{
    // A header with only a title is the title widget itself, with no row around it. A header with
    // no title either adds nothing.
    if (!header.icon && !header.subtitle && !header.trailing && !header.close) {
        if (header.title)
            parentLayout->addWidget(header.title);
        return;
    }
    auto *row = new QHBoxLayout;
    if (header.spacing >= 0)
        row->setSpacing(header.spacing);
    if (header.icon)
        row->addWidget(header.icon, 0, header.iconAlignment);
    // The subtitle goes in a column under the title, and that column takes the row's stretch.
    if (header.subtitle) {
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        if (header.title)
            titles->addWidget(header.title);
        titles->addWidget(header.subtitle);
        row->addLayout(titles, 1);
    } else if (header.title) {
        row->addWidget(header.title, 1);
    }
    if (header.trailing)
        row->addWidget(header.trailing);
    if (header.close) {
        closesWith(header.close, header.closeResult);
        row->addWidget(header.close, 0, header.closeAlignment);
    }
    parentLayout->addLayout(row);
}

QHBoxLayout *DialogCard::addButtonRow(std::initializer_list<QPushButton *> buttons, Buttons placement,
                                      QBoxLayout *parentLayout)
{
    auto *row = new QHBoxLayout;
    // The leading stretch pushes the buttons to the right.
    if (placement == Buttons::atEnd)
        row->addStretch(1);
    for (QPushButton *button : buttons) {
        // No button becomes the default or auto-default, so Return is left to the overlay's own
        // confirm handling.
        button->setAutoDefault(false);
        button->setDefault(false);
        row->addWidget(button, placement == Buttons::equal ? 1 : 0);
    }
    (parentLayout ? parentLayout : _column)->addLayout(row);
    return row;
}

void DialogCard::closesWith(QPushButton *button, int result)
{
    // A card that is not inside an overlay closes nothing when this button is clicked.
    connect(button, &QPushButton::clicked, this, [this, result] { DialogHost::close(this, result); });
}
