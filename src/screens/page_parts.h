#pragma once

#include "theme/app_theme.h"

#include <QColor>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Small pieces the admin panel and the support page are built from.
namespace PageParts {

// Material icon code points used by these pages.
namespace Icons {
inline constexpr char16_t adminPanel = 0xef3d;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t inventory = 0xe1a1;
inline constexpr char16_t shoppingBag = 0xf1cc;
inline constexpr char16_t cloudUpload = 0xe2c3;
inline constexpr char16_t swapHoriz = 0xe8d4;
inline constexpr char16_t deleteForever = 0xe92b;
inline constexpr char16_t supportAgent = 0xf0e2;
inline constexpr char16_t phone = 0xe0cd;
inline constexpr char16_t email = 0xe0be;
inline constexpr char16_t chat = 0xe0b7;
inline constexpr char16_t wifi = 0xe63e;
inline constexpr char16_t speed = 0xe9e4;
inline constexpr char16_t storage = 0xe1db;
} // namespace Icons

namespace Colors {
inline constexpr QRgb blue = AppTheme::Colors::primary;
inline constexpr QRgb green = AppTheme::Colors::success;
inline constexpr QRgb orange = 0xFFEA580C;
inline constexpr QRgb red = 0xFFDC2626;
inline constexpr QRgb grey = 0xFF64748B;
inline constexpr QRgb heading = AppTheme::Colors::heading;
inline constexpr QRgb body = AppTheme::Colors::body;
inline constexpr QRgb border = AppTheme::Colors::border;
} // namespace Colors

// The icon in `color`, `pixelSize` square, for the device pixel ratio of `forWidget` (or 1).
QPixmap icon(char16_t code, const QColor &color, int pixelSize, const QWidget *forWidget = nullptr);

// A label of the page's family with the size in logical pixels, the weight (100-900) and colour.
// Texts are plain text.
QLabel *label(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent);

// A thin horizontal rule.
QWidget *divider(QWidget *parent);

// The colour as #RRGGBB, for style sheets.
QString hex(QRgb color);

// A push button with a 20 px icon in front of its text; it never becomes the default button.
QPushButton *iconButton(const QString &text, char16_t code, QRgb iconColor, const QString &objectName,
                        QWidget *parent);

// A round "Actualizar" button showing only the blue refresh icon, `iconSize` px in a `side` px square.
QPushButton *refreshButton(const QString &objectName, int iconSize, int side, QWidget *parent);

// The frame of a page: a borderless scroll area filling `page`, the content widget inside it and
// the content's column with the page margins.
struct ScrollPage {
    QWidget *content;
    QVBoxLayout *column;
};
ScrollPage scrollPage(QWidget *page, const QString &scrollName, const QString &contentName);

// A page header: the page's icon in a blue rounded square, the title and the subtitle beneath it.
// The caller adds the row to its layout, after anything it puts at the row's end.
struct PageHeader {
    QHBoxLayout *row;
    QLabel *subtitle;
};
PageHeader pageHeader(char16_t iconCode, const QString &title, const QString &subtitle, QWidget *parent);

// An icon in a tinted circle or rounded square. Its "tint" property names its colour (#RRGGBB).
class IconBadge final : public QWidget {
    Q_OBJECT
public:
    enum class Shape { circle, roundedSquare };
    IconBadge(char16_t icon, QColor color, int size, Shape shape, QWidget *parent);
    void setColor(const QColor &color);
    QColor color() const { return _color; }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t _icon;
    QColor _color;
    int _size;
    Shape _shape;
};

// An indeterminate progress ring that turns while it is visible.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer _timer;
    int _angle = 0;
};

} // namespace PageParts
