#pragma once

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

class QFrame;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The common look of the settings page's cards and fields.
namespace SettingsLook {

namespace Icons {
inline constexpr char16_t currencyExchange = 0xeb70;
inline constexpr char16_t attachMoney = 0xe227;
inline constexpr char16_t euro = 0xea15;
inline constexpr char16_t paid = 0xf041;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t percent = 0xeb58;
inline constexpr char16_t history = 0xe889;
inline constexpr char16_t storefront = 0xea12;
inline constexpr char16_t badge = 0xea67;
inline constexpr char16_t phone = 0xe0cd;
inline constexpr char16_t locationOn = 0xe55f;
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t rocketLaunch = 0xeb9b;
inline constexpr char16_t receiptLong = 0xef6e;
inline constexpr char16_t numbers = 0xeac7;
inline constexpr char16_t systemUpdate = 0xe62a;
inline constexpr char16_t lan = 0xeb2f;
inline constexpr char16_t computer = 0xe30a;
inline constexpr char16_t dns = 0xe875;
inline constexpr char16_t devices = 0xe1b1;
inline constexpr char16_t router = 0xe328;
inline constexpr char16_t key = 0xe73c;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t expandMore = 0xe5cf;
} // namespace Icons

QColor primary();
QColor error();
QColor success();
QColor caption(); // grey captions and secondary lines

QFont iconFont(int pixelSize);
// The icon drawn in `color` on a transparent square of `pixelSize`.
QPixmap iconPixmap(char16_t icon, const QColor &color, int pixelSize);
QLabel *iconLabel(char16_t icon, int pixelSize, const QColor &color, QWidget *parent);
// The caption above a field: small bold grey text (the caller leaves 6 px below it).
QLabel *fieldLabel(const QString &text, QWidget *parent);
// A text field with the page's look: hint, leading icon, light fill, blue outline with the focus
// and red outline while its "error" property is true.
QLineEdit *inputField(const QString &hint, char16_t icon, QWidget *parent);
// Marks a field as failing its check (red outline) or not.
void setFieldError(QLineEdit *field, bool error);
// A white rounded card with a header (icon and title); returns the card, `body` receives its column.
QFrame *card(const QString &title, char16_t icon, QVBoxLayout **body, QWidget *parent);
QFrame *divider(QWidget *parent);
// A full-width filled button.
QPushButton *primaryButton(const QString &text, QWidget *parent);
// A field caption plus the field with a 6 px gap, as one column.
QWidget *labelled(const QString &caption, QWidget *field, QWidget *parent);

} // namespace SettingsLook

// A dropdown with the page's look and an expand arrow of the icon font.
class Dropdown final : public QComboBox {
public:
    explicit Dropdown(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One line of plain text, cut with an ellipsis when it does not fit; text() keeps the whole text.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// An indeterminate spinner: a rotating arc.
class BusySpinner final : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int diameter, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _diameter;
    int _angle = 0;
    QTimer _timer;
};

// The logo preview: the image in an 80 by 80 circle, scaled to fit inside, when `path` names a
// readable image; otherwise a 60 by 60 circle with a rocket icon.
class LogoPreview final : public QWidget {
    Q_OBJECT
public:
    explicit LogoPreview(QWidget *parent = nullptr);
    void setPath(const QString &path);
    bool showsImage() const { return !_image.isNull(); }
    QSize sizeHint() const override { return {80, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _image;
};
