#pragma once

#include "widgets/ui_kit.h"

#include <QFrame>
#include <QMargins>

class QLabel;

// A card that shows one figure: a caption, the figure in large type, a line beneath it and the
// figure's icon in a tinted badge. Each page keeps its own look through `Look`; the page names
// and styles the card (object name, properties) as it styles its other cards.
class FigureCard final : public QFrame {
public:
    struct Text {
        int size;
        int weight;
        QRgb color;
    };
    enum class BadgePlace {
        right, // beside the texts, the texts taking the spare width
        top,   // above the texts, all in one column
    };
    struct Look {
        BadgePlace badgePlace = BadgePlace::right;
        QMargins margins = {};
        int spacing = -1;    // of the card's row or column; -1 keeps the layout's own
        int textSpacing = 4; // between the texts when the badge is beside them
        int minimumHeight = 0;
        Text title{13, 600, AppTheme::Colors::caption};
        Text value{26, 800, AppTheme::Colors::heading};
        Text subtitle{12, 500, AppTheme::Colors::caption};
        bool elidedSubtitle = false; // the line is cut with an ellipsis when it does not fit
        bool withSubtitle = true;
        bool stretchBelow = false; // spare height goes below the texts
        int badgeSize = 44;
        UiKit::IconBadge::Shape badgeShape = UiKit::IconBadge::Shape::circle;
        Qt::Alignment badgeAlignment = Qt::AlignTop;
    };

    FigureCard(const QString &title, char16_t icon, QRgb badgeColor, const Look &look, QWidget *parent = nullptr);

    void setTitle(const QString &text);
    void setValue(const QString &text);
    void setSubtitle(const QString &text);

    QLabel *titleLabel() const { return _title; }
    QLabel *valueLabel() const { return _value; }
    // Null when the look has no subtitle.
    QLabel *subtitleLabel() const { return _subtitle; }
    UiKit::IconBadge *badge() const { return _badge; }

private:
    QLabel *_title = nullptr;
    QLabel *_value = nullptr;
    QLabel *_subtitle = nullptr;
    UiKit::IconBadge *_badge = nullptr;
};
