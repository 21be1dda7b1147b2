/*
 * Creates a rounded frame with no parent, styled under its own object name with the given fill. It
 * returns, through `column`, the vertical layout that callers fill with content, and the caller
 * takes ownership of the frame.
 */
#include "screens/sales/dialogs/sales_dialog_card.h"

#include "theme/app_theme.h"

#include <QFrame>
#include <QVBoxLayout>

QFrame *salesDialogCard(const QString &objectName, QRgb fill, QVBoxLayout **column)
{
    auto *card = new QFrame;
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(AppTheme::Sheets::frame(objectName, fill, 0, 16));
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(24, 22, 24, 18);
    (*column)->setSpacing(12);
    return card;
}
