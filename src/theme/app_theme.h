#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QApplication;
class QPainter;
class QRectF;
class QWidget;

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

// The wider palette the pages draw from (slate greys, blues, greens, reds, warnings).
inline constexpr QRgb caption = 0xFF64748B;      // grey captions and secondary lines
inline constexpr QRgb muted = 0xFFF1F5F9;        // quiet fills: avatars, hovered ghost buttons
inline constexpr QRgb borderStrong = 0xFFCBD5E1; // dashed and outlined controls
inline constexpr QRgb primaryDark = 0xFF1D4ED8;  // a hovered filled button
inline constexpr QRgb primaryDeep = 0xFF1E40AF;  // a pressed button, the rate chip's text
inline constexpr QRgb primarySoft = 0xFFDBEAFE;  // the logo placeholder's circle
inline constexpr QRgb primaryPale = 0xFFBFDBFE;  // the rate chip's border
inline constexpr QRgb blueBright = 0xFF3B82F6;   // the splash's accents, the scan dialog's button
inline constexpr QRgb blueSky = 0xFF60A5FA;      // icons on dark dialogs
inline constexpr QRgb blueIce = 0xFF93C5FD;      // text buttons on dark dialogs
// The splash logo's glow: blueBright, translucent at its inner ring and gone at its edge.
inline constexpr QRgb splashGlow = 0x6E3B82F6;
inline constexpr QRgb splashGlowEdge = 0x003B82F6;
inline constexpr QRgb successDark = 0xFF15803D;
inline constexpr QRgb successLight = 0xFFF0FDF4;
inline constexpr QRgb successBorder = 0xFFBBF7D0;
inline constexpr QRgb successBright = 0xFF4ADE80; // figures on dark dialogs
inline constexpr QRgb danger = 0xFFDC2626;
inline constexpr QRgb dangerDark = 0xFFB91C1C;
inline constexpr QRgb dangerLight = 0xFFFEF2F2;
inline constexpr QRgb orange = 0xFFEA580C;
inline constexpr QRgb redAccent = 0xFFFF5252;    // failure messages of the pages
inline constexpr QRgb amber = 0xFFFF8F00;        // warnings
inline constexpr QRgb orangeAccent = 0xFFFFAB40; // an unknown code was scanned
inline constexpr QRgb deepAmber = 0xFFFF6F00;    // missing fields, low stock
// The dark dialogs (rate history, camera scan: slate; update: night).
inline constexpr QRgb darkText = 0xFFE2E8F0;
inline constexpr QRgb darkTextStrong = 0xFFF1F5F9;
inline constexpr QRgb darkLine = 0xFF334155;
inline constexpr QRgb nightSurface = 0xFF1E2130;
inline constexpr QRgb nightPanel = 0xFF262A3B;
inline constexpr QRgb nightText = 0xFFE6E8F0;
inline constexpr QRgb nightMuted = 0xFF9AA0B4;
inline constexpr QRgb nightAccent = 0xFF4F8CFF;
inline constexpr QRgb nightErrorFill = 0xFF4A1F24;
inline constexpr QRgb nightErrorText = 0xFFFF8A8A;
inline constexpr QRgb nightErrorBorder = 0xFFE5484D;
// Translucent white over a coloured fill: a faint symbol, a knob's shine.
inline constexpr QRgb whiteFaint = 0x1CFFFFFF;
inline constexpr QRgb whiteVeil = 0x78FFFFFF;
// Clients and suppliers pages: the "Pendiente" badge.
inline constexpr QRgb amberLight = 0xFFFFF7E6;
// Product editor: the wholesale card.
inline constexpr QRgb purple = 0xFF7C3AED;
inline constexpr QRgb purpleLight = 0xFFF5F3FF;
inline constexpr QRgb purpleBorder = 0xFFDDD6FE;
// Dashboard
inline constexpr QRgb dashboardMobile = 0xFF5F8D7A;       // mobile payments: grey-green
inline constexpr QRgb dashboardAmberText = 0xFFB45309;    // the low-stock badge's text
inline constexpr QRgb dashboardAmberLight = 0xFFFEF3C7;   // the low-stock badge's fill
inline constexpr QRgb dashboardDangerBorder = 0xFFFECACA; // a metric card in its warning state
// Sales page (its wholesale tag uses purple and purpleLight above)
inline constexpr QRgb cardSelected = 0xFFEFF6FF; // the keyboard-selected result card
// Sales page dialogs: the session information's online status.
inline constexpr QRgb sessionOnline = 0xFF10B981;
// Inventory page: the stock-status chips' backgrounds and the selected row.
inline constexpr QRgb mintPale = 0xFFECFDF5;
inline constexpr QRgb amberPale = 0xFFFEF3C7;
// Cashier assistant (on the slate of the dark dialogs)
inline constexpr QRgb assistantField = 0xFF0F172A;       // fields, the calculator display, digit keys
inline constexpr QRgb assistantChangeFill = 0xFF052E16;  // the result panel: change to hand over
inline constexpr QRgb assistantMissingFill = 0xFF450A0A; // the result panel: still missing
inline constexpr QRgb assistantClearText = 0xFFFCA5A5;   // "C" and the backspace key
} // namespace Colors

enum class TextStyle { HeadlineLarge, HeadlineMedium, TitleLarge, TitleMedium, BodyLarge, BodyMedium };

struct Theme {
    QPalette palette;
    QString styleSheet; // the application-level style sheet generated from the values above
    QFont font;         // the default font: "Outfit" (or the system sans-serif), body large
};

// Builds the theme on first use (after loadFonts, so the family is known), and again after the
// family changed.
const Theme &lightTheme();

// Loads the Outfit TTFs compiled into the program (":/fonts/outfit", present when the build
// found the files scripts/setup fetches); returns whether the family is available. Without them
// the system sans-serif font stands in. Also loads the Material Design icon font.
bool loadFonts();
// "Outfit" once loaded, else the system's sans-serif family.
QString fontFamily();
// Tests: the system's sans-serif family stands in as if the Outfit files were missing (or, with
// false, Outfit again where it loaded); widgets and the theme built from here on use it.
void useFallbackFontForTests(bool fallback);
// A font of the theme's family with the size in logical pixels and the weight on the 100-900 scale.
QFont font(int pixelSize, int weight = 400);
QFont textFont(TextStyle style);
QColor textColor(TextStyle style);

// Installs palette, style sheet, font, the light colour scheme, the English (US) locale and the
// painted focus marks on `app`: the 1.5 px blue border of a focused text field, and a blue ring
// around any other control that Tab stops at while the keyboard gave it the focus (not after a
// mouse click). A widget of the program's own that takes Tab stops gets the ring as any control
// does; a container (a page, a scroll area) takes the focus by a click or from the program only
// (Qt::ClickFocus), never a Tab stop. Logs the family in use ("Fuente: Outfit").
void apply(QApplication &app);

// The focus marks are painted (a style sheet cannot draw them): true while installed.
bool focusBorderInstalled();

// Where the focus ring of `control` lies: around `frame`, an ancestor of the control that shows
// it, instead of around the control itself; nullptr for the control again. For a control that is
// larger than what shows it (lines inside a scroll area), whose own ring the view would cut. The
// ring keeps the theme's look and rules (keyboard focus only); a `frame` that is not an ancestor
// of the control when the ring is placed counts as none.
void setFocusRingFrame(QWidget *control, QWidget *frame);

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
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t shoppingBag = 0xf1cc;
inline constexpr char16_t cloudUpload = 0xe2c3;
inline constexpr char16_t swapHoriz = 0xe8d4;
inline constexpr char16_t deleteForever = 0xe92b;
inline constexpr char16_t phone = 0xe0cd;
inline constexpr char16_t email = 0xe0be;
inline constexpr char16_t chat = 0xe0b7;
inline constexpr char16_t wifi = 0xe63e;
inline constexpr char16_t speed = 0xe9e4;
inline constexpr char16_t storage = 0xe1db;
inline constexpr char16_t attachMoney = 0xe227;
inline constexpr char16_t euro = 0xea15;
inline constexpr char16_t paid = 0xf041;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t percent = 0xeb58;
inline constexpr char16_t history = 0xe889;
inline constexpr char16_t badge = 0xea67;
inline constexpr char16_t locationOn = 0xe55f;
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t rocketLaunch = 0xeb9b;
inline constexpr char16_t receiptLong = 0xef6e;
inline constexpr char16_t numbers = 0xeac7;
inline constexpr char16_t systemUpdate = 0xe62a;
inline constexpr char16_t update = 0xe923;
inline constexpr char16_t lan = 0xeb2f;
inline constexpr char16_t computer = 0xe30a;
inline constexpr char16_t dns = 0xe875;
inline constexpr char16_t devices = 0xe1b1;
inline constexpr char16_t router = 0xe328;
inline constexpr char16_t key = 0xe73c;
inline constexpr char16_t camera = 0xe412;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t sensors = 0xe51e;
inline constexpr char16_t qrCode = 0xef6b;
inline constexpr char16_t qrCodeScanner = 0xf206;
inline constexpr char16_t payments = 0xef63;
inline constexpr char16_t creditCard = 0xe870;
inline constexpr char16_t accountBalance = 0xe84f;
inline constexpr char16_t phoneAndroid = 0xe324;
inline constexpr char16_t cleaningServices = 0xf0ff;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t remove = 0xe15b;
inline constexpr char16_t deleteIcon = 0xe872;
inline constexpr char16_t help = 0xe887;
inline constexpr char16_t print = 0xe8ad;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t check = 0xe5ca;

// Clients and suppliers pages.
inline constexpr char16_t personAdd = 0xe7fe;
inline constexpr char16_t arrowForwardIos = 0xe5e1;
inline constexpr char16_t save = 0xe161;
inline constexpr char16_t mail = 0xe158;

// The reports page.
inline constexpr char16_t receipt = 0xe8b0;
inline constexpr char16_t calendarToday = 0xe935;
inline constexpr char16_t money = 0xe57d;
// Product editor.
inline constexpr char16_t category = 0xe574;
inline constexpr char16_t sell = 0xf05b;
inline constexpr char16_t warning = 0xe002;
inline constexpr char16_t arrowForward = 0xe5c8;
// Dashboard
inline constexpr char16_t shoppingBasket = 0xe8cb;
inline constexpr char16_t addShoppingCart = 0xe854;
inline constexpr char16_t wallet = 0xe850;
inline constexpr char16_t cloudDone = 0xe2bf;
inline constexpr char16_t cloudOff = 0xe2c1;
inline constexpr char16_t cancel = 0xe5c9;
// Credit accounts page.
inline constexpr char16_t expandLess = 0xe5ce;
// Sales page (besides arrowForward and cancel above)
inline constexpr char16_t chevronLeft = 0xe5cb;
inline constexpr char16_t notifications = 0xe7f4;
inline constexpr char16_t filterList = 0xe152;
inline constexpr char16_t wifiOff = 0xe648;
inline constexpr char16_t link = 0xe157; // the phone relay dialog's address
inline constexpr char16_t calculate = 0xea5f;
inline constexpr char16_t comment = 0xe0b9;
inline constexpr char16_t grain = 0xe3ea;
inline constexpr char16_t riceBowl = 0xf1f5;
inline constexpr char16_t dinnerDining = 0xea57;
inline constexpr char16_t coffee = 0xefef;
inline constexpr char16_t localDrink = 0xe544;
inline constexpr char16_t store = 0xe8d1;
inline constexpr char16_t arrowDropDown = 0xe5c5;
inline constexpr char16_t removeShoppingCart = 0xe928;
// Sales page dialogs: an out-of-stock product.
inline constexpr char16_t block = 0xe14b;
// Inventory page (besides chevronLeft and store above).
inline constexpr char16_t keyboardArrowDown = 0xe313;
} // namespace Icons

// The icon font at `pixelSize`.
QFont iconFont(int pixelSize);
// Draws `icon` centred in `rect` in `color`.
void drawIcon(QPainter &painter, const QRectF &rect, char16_t icon, const QColor &color);
// The icon as a pixmap of `pixelSize` (device-pixel-ratio aware).
QPixmap iconPixmap(char16_t icon, const QColor &color, int pixelSize, qreal dpr = 1.0);

// The colour as "#RRGGBB".
QString hex(QRgb color);

// Style sheets of the shared widgets and of the pages' own parts, built from the tokens above.
// Widgets and screens take their style sheets from here and write none of their own.
namespace Sheets {
// A text's look: its colour and, where set, size, boldness, a transparent background and a
// left margin or padding.
struct Text {
    QRgb color = 0; // 0: the colour the widget inherits
    int pixelSize = 0;
    bool bold = false;
    bool transparent = false;
    int marginLeft = 0;
    int paddingLeft = 0;
};
QString text(const Text &look);
// A fill of `color` (and a round corner of `radius` when above 0).
QString fill(QRgb color, int radius = 0);
QString transparent();
// No border and no fill, and the text in `color` when it is set.
QString bare(QRgb color = 0);
// A frame named `objectName`: fill, a 1 px border (none when `border` is 0) and the corner radius.
QString frame(const QString &objectName, QRgb fill, QRgb border, int radius, bool dashed = false);
// The scroll area that shows a page's content on the scaffold colour.
QString settingsContent();
QString scrollTransparent();
QString historyScroll();

// The shared widgets.
QString inputField();
QString textArea();
QString dropdown();
QString primaryButton();
// A button that is only its icon: no fill, a light one under the pointer.
QString iconButton();
QString outlinedButton();
QString ghostButton(QRgb color, const QString &padding, int hoverRadius, QRgb hover);
QString fileButton();
QString segmentButton();
QString cardHeading();

// The pages' and dialogs' own sheets.
QString adminPage();
QString supportPage();
QString resetDialog();
QString historyDialog();
QString cameraScanDialog();
QString updateDialog();

// Clients page: a row of the purchase history (a flat button with a border and a blue hover).
QString historyRowButton();
// Clients and suppliers dialogs: a field with a greyed look while it is locked.
QString formField();
// The reports page: its tabs, filter chips, lists and panels, and its dialogs.
QString reportsPage();
QString reportsDialog();
// Product editor: its card, tab bar, price cards and error line; the add-category card.
QString productDialog();
QString addCategoryDialog();
// Dashboard
QString dashboardPage();

// Credit accounts page: the page, a row's round initial and status label, and the dark history dialog.
QString fiadosPage();
QString fiadosAvatar(QRgb color);
QString fiadosChip(QRgb color, QRgb fill);
QString fiadosHistoryDialog();

// Sales page dialogs: the quantity field, the client list with its dividers.
QString quantityField();
QString clientSearchList();
// Inventory page: its header, tabs, cards, table rows, chips, pager and dialogs.
QString inventoryPage();

// Cashier assistant: the dark change-and-calculator dialog.
QString cashierAssistantDialog();
// Sales page: the phone relay's dialog (status strip, QR frame, address box, green button).
QString wifiRelayDialog();
} // namespace Sheets

} // namespace AppTheme
