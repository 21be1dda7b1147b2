#pragma once

#include <QRgb>
#include <QString>

class QFrame;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces of the clients' and suppliers' detail cards.
namespace DirectoryUi {
// A line with an icon and a text that wraps.
QWidget *iconLine(char16_t icon, const QString &text, const QString &objectName, QWidget *parent);
// A round icon button with a tooltip.
QPushButton *roundIconButton(char16_t icon, QRgb color, const QString &tooltip, const QString &objectName,
                             QWidget *parent);

// The data card at the top of a detail pane: the name and the edit and delete buttons, a
// divider, then `body` for the chips and lines.
struct DataCard {
    QFrame *card;
    QVBoxLayout *body;
    QPushButton *edit;
    QPushButton *remove;
};
DataCard dataCard(const QString &nombre, const QString &deleteTooltip, QWidget *parent);
} // namespace DirectoryUi
