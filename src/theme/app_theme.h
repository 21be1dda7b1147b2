#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QApplication;
class QPainter;
class QRectF;

// The application's one light theme: colours, the "Outfit" family, the text styles and the
// default look of buttons, cards, text fields and dividers. Built once; never changed at run time.
namespace AppTheme {

namespace Colors {
inline constexpr QRgb primary = 0xFF2563EB;
inline constexpr QRgb onPrimary = 0xFFFFFFFF;
inline constexpr QRgb secondary = 0xFF1E293B;
inline constexpr QRgb onSecondary = 0xFF000000;
inline constexpr QRgb error = 0xFFEF4444;
inline constexpr QRgb onError = 0xFFFFFFFF;
inline constexpr QRgb surface = 0xFFFFFFFF;
inline constexpr QRgb onSurface = 0xFF000000;
inline constexpr QRgb background = 0xFFFFFFFF;
inline constexpr QRgb scaffold = 0xFFF8FAFC;
inline constexpr QRgb border = 0xFFE2E8F0; // borders and dividers
inline constexpr QRgb hint = 0xFF94A3B8;
inline constexpr QRgb body = 0xFF475569;
inline constexpr QRgb bodyStrong = 0xFF334155;
inline constexpr QRgb heading = 0xFF0F172A;
inline constexpr QRgb success = 0xFF16A34A;
inline constexpr QRgb primaryLight = 0xFFEFF6FF; // the background of a selected entry
} // namespace Colors

enum class TextStyle { HeadlineLarge, HeadlineMedium, TitleLarge, TitleMedium, BodyLarge, BodyMedium };

struct Theme {
    QPalette palette;
    QString styleSheet; // the application-level style sheet generated from the values above
    QFont font;         // the default font: "Outfit" (or the system sans-serif), body large
};

// Builds the theme on first use (after loadFonts, so the family is known).
const Theme &lightTheme();

// Loads the Outfit TTFs from the folder the build names, or from "fonts/outfit" beside the
// executable; returns whether the family is available. Without them the system sans-serif
// font stands in. Also loads the Material Design icon font.
bool loadFonts();
// "Outfit" once loaded, else the system's sans-serif family.
QString fontFamily();
// A font of the theme's family with the size in logical pixels and the weight on the 100-900 scale.
QFont font(int pixelSize, int weight = 400);
QFont textFont(TextStyle style);
QColor textColor(TextStyle style);

// Installs palette, style sheet, font, the light colour scheme, the English (US) locale and the
// painted focus border of text fields on `app`.
void apply(QApplication &app);

// The 1.5 px focus border is painted (a style sheet cannot draw it): true while installed.
bool focusBorderInstalled();

// Icons from the Material Design icon font, tinted at run time.
namespace Icons {
inline constexpr char16_t home = 0xe88a;
inline constexpr char16_t pointOfSale = 0xf17e;
inline constexpr char16_t people = 0xe7fb;
inline constexpr char16_t handshake = 0xebcb;
inline constexpr char16_t inventory = 0xe1a1;
inline constexpr char16_t localShipping = 0xe558;
inline constexpr char16_t barChart = 0xe26b;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t supportAgent = 0xf0e2;
inline constexpr char16_t adminPanel = 0xef3d;
inline constexpr char16_t shoppingCart = 0xe8cc;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t trendingUp = 0xe8e5;
inline constexpr char16_t doubleArrowLeft = 0xeac3;
inline constexpr char16_t doubleArrowRight = 0xeac9;
inline constexpr char16_t currencyExchange = 0xeb70;
inline constexpr char16_t sync = 0xe627;
inline constexpr char16_t storefront = 0xea12;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t errorIcon = 0xe000;
} // namespace Icons

// The icon font at `pixelSize`.
QFont iconFont(int pixelSize);
// Draws `icon` centred in `rect` in `color`.
void drawIcon(QPainter &painter, const QRectF &rect, char16_t icon, const QColor &color);
// The icon as a pixmap of `pixelSize` (device-pixel-ratio aware).
QPixmap iconPixmap(char16_t icon, const QColor &color, int pixelSize, qreal dpr = 1.0);

} // namespace AppTheme
