/*
 * Builds the pieces of a directory detail pane: a wrapping icon-and-text line, a fixed 40 by 40
 * round icon button, and the data card that puts the name and two such buttons above a divider.
 * dataCard returns raw pointers to the card, its still-empty body layout and both buttons. The
 * caller fills the body and connects the buttons. Every widget is parented to the card, so the
 * caller's parent owns the whole tree.
 */
#include "screens/directory/detail_card.h"

#include "theme/app_theme.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using UiKit::label;

QWidget *DirectoryUi::iconLine(char16_t icon, const QString &text, const QString &objectName, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Top alignment keeps the icon beside the first line of the label when the text wraps onto
    // several lines; stretch 0 leaves all spare width to the label.
    row->addWidget(UiKit::iconLabel(icon, 18, Colors::caption, line), 0, Qt::AlignTop);
    QLabel *l = label(text, 14, 400, Colors::body, line);
    l->setObjectName(objectName);
    l->setWordWrap(true);
    row->addWidget(l, 1);
    return line;
}

QPushButton *DirectoryUi::roundIconButton(char16_t icon, QRgb color, const QString &tooltip, const QString &objectName,
                                          QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(tooltip);
    // With auto-default off, the button does not become the default button when it gets focus
    // inside a dialog, so Enter does not press it.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(UiKit::icon(icon, color, 22, parent));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(40, 40);
    b->setStyleSheet(Sheets::ghostButton(color, QStringLiteral("6px"), 20, Colors::muted));
    return b;
}

DirectoryUi::DataCard DirectoryUi::dataCard(const QString &nombre, const QString &deleteTooltip, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("dataCard"));
    card->setStyleSheet(Sheets::frame(card->objectName(), Colors::surface, Colors::border, 16));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    auto *name = new UiKit::ElidedLabel(card);
    name->setObjectName(QStringLiteral("detailName"));
    name->setFont(AppTheme::font(22, 700));
    name->setStyleSheet(Sheets::bare(Colors::heading));
    name->setText(nombre);
    // Stretch 1 gives the name all the width the two fixed-size buttons leave, so the buttons stay
    // at the row's right end.
    head->addWidget(name, 1);
    auto *edit = roundIconButton(Icons::edit, Colors::primary, QStringLiteral("Editar Datos"),
                                 QStringLiteral("editDetail"), card);
    auto *remove =
        roundIconButton(Icons::deleteIcon, Colors::danger, deleteTooltip, QStringLiteral("deleteDetail"), card);
    head->addWidget(edit);
    head->addWidget(remove);
    column->addLayout(head);
    column->addWidget(UiKit::divider(card));
    auto *body = new QVBoxLayout;
    body->setSpacing(10);
    // Nothing is added to this layout here; whatever the caller adds after the return lands below
    // the divider.
    column->addLayout(body);
    return {card, body, edit, remove};
}
