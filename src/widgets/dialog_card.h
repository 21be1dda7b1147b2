#pragma once

#include "widgets/dialog_host.h"

#include <QFrame>
#include <QMargins>
#include <QString>

#include <initializer_list>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The card every in-window dialog is built on (shown with DialogHost::show): a rounded frame
// filled in the dialog's tone, its column with the dialog's own margins and spacing, and the rows
// a dialog is made of: a header (icon, title with an optional subtitle, an optional close button),
// the body the dialog adds to column(), and a row of buttons.
//
// The card draws only its fill and corners. What lies inside it keeps its own look: the dialog
// builds its icon, title and buttons (or takes them from the kit) and names them as its tests and
// style sheet know them; the card places them and wires them. Nothing here changes DialogHost's
// focus rules: pass the confirming button as Options::confirm, as for any card.
class DialogCard : public QFrame {
    Q_OBJECT
public:
    // The card's fill: light (the surface white), dark (slate: rate history, camera, cashier
    // assistant, credit history) or night (the update offer).
    enum class Tone { light, dark, night };

    struct Frame {
        Tone tone = Tone::light;
        QMargins margins{24, 22, 24, 18};
        int spacing = 12; // between the rows of the column; -1 keeps the style's
        int width = 0;    // a fixed width; 0: as wide as the content asks
        int radius = 16;
        QString styleSheet = {}; // the dialog's own sheet for what lies inside the card
    };

    DialogCard(const QString &objectName, const Frame &frame, QWidget *parent = nullptr);

    Tone tone() const { return _tone; }
    // The card's column: the header, the body and the button row go here, top to bottom.
    QVBoxLayout *column() const { return _column; }

    struct Header {
        QWidget *icon = nullptr; // before the title; null for none
        Qt::Alignment iconAlignment = {};
        QLabel *title = nullptr;
        QLabel *subtitle = nullptr; // under the title, 2 px apart
        // At the row's end, before the close button: a badge, say.
        QWidget *trailing = nullptr;
        // The close button at the row's end: a click closes the dialog with closeResult.
        QPushButton *close = nullptr;
        int closeResult = DialogHost::kDismissed;
        Qt::Alignment closeAlignment = {};
        int spacing = -1; // between the row's parts; -1 keeps the style's
    };
    // Adds the header at the column's end. A header of a title alone is the title itself.
    void addHeader(const Header &header);
    // The header as a row (or the title alone) for a dialog that puts it elsewhere than at the top
    // of its column (inside a part of it that it swaps, say); `parentLayout` receives it.
    void addHeaderTo(QBoxLayout *parentLayout, const Header &header);

    // Where a button row puts its buttons: at the end (the usual "Cancelar", "Guardar"), across
    // the row each as wide as it asks, or across the row in equal shares.
    enum class Buttons { atEnd, fill, equal };
    // Adds a row of `buttons`, left to right, at the column's end (or into `parentLayout`), and
    // returns it. No button of the row is an auto-default.
    QHBoxLayout *addButtonRow(std::initializer_list<QPushButton *> buttons, Buttons placement = Buttons::atEnd,
                              QBoxLayout *parentLayout = nullptr);

    // Makes `button` close this card's dialog with `result` when clicked (a "Cerrar" or
    // "Cancelar" at any place of the card).
    void closesWith(QPushButton *button, int result);

private:
    Tone _tone;
    QVBoxLayout *_column;
};
