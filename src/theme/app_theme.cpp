/*
 * Gives the whole application its light look: it loads a bundled text font (or falls back to the
 * system family) and an icon font, builds a palette and a global style sheet from the shared
 * Colors, and apply() installs them with the Fusion style. The chosen family lives in file-level
 * state that loadFonts() fills once. fontFamily(), iconFont() and lightTheme() call it lazily, and
 * lightTheme() rebuilds its cached sheet when the family changes. apply() also creates one
 * FocusMarks object, which watches every event and focus change to show a border overlay or a
 * FocusRing. The Sheets functions return style-sheet fragments built from the same colours.
 */
#include "theme/app_theme.h"

#include "core/log.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTextEdit>

// The theme's files live in a static library: their resources must be registered by hand.
static void initThemeResources() { Q_INIT_RESOURCE(theme); }

namespace AppTheme {

// Formats a colour as an upper-case #RRGGBB string for style sheets. The alpha byte is dropped, so
// 0x80ABCDEF and 0xFFABCDEF both give "#ABCDEF".
QString hex(QRgb c) { return QColor::fromRgba(c).name(QColor::HexRgb).toUpper(); }

namespace {
// The text font family in use. Its emptiness is what makes fontFamily() and iconFont() call
// loadFonts(), and useFallbackFontForTests() may overwrite it later.
QString g_family;
// Whether at least one bundled Outfit file registered; loadFonts() returns this on later calls
// instead of searching again.
bool g_outfitLoaded = false;
// Family name read from the first icon font file that registered; it stays empty when none did,
// and iconFont() then asks for the family by name.
QString g_iconFamily;
// Set once apply() has created FocusMarks, so a second apply() adds no second filter;
// focusBorderInstalled() reports it.
bool g_focusBorder = false;

// Size in pixels, weight on the style sheet's font-weight scale, and colour of one TextStyle. The
// same numbers feed both the QLabel rules and textFont()/textColor(), so a label styled either way
// looks the same.
struct StyleValues {
    int size;
    int weight;
    QRgb color;
};

// Maps each TextStyle to its size, weight and colour, from 32 px for the largest headline down to
// 13 px for BodyMedium.
StyleValues values(TextStyle style)
{
    switch (style) {
    case TextStyle::HeadlineLarge: return {32, 800, Colors::heading};
    case TextStyle::HeadlineMedium: return {24, 700, Colors::heading};
    case TextStyle::TitleLarge: return {18, 700, Colors::heading};
    case TextStyle::TitleMedium: return {16, 600, Colors::heading};
    case TextStyle::BodyLarge: return {14, 400, Colors::bodyStrong};
    case TextStyle::BodyMedium: return {13, 400, Colors::body};
    }
    // Reached only for a value that no case names, which then gets the same values as BodyLarge.
    return {14, 400, Colors::bodyStrong};
}

// The blue 1.5 px border of a focused text field, drawn over the field's own 1 px border.
class FocusBorderOverlay final : public QWidget {
public:
    // The overlay is a child of the field and covers its whole rect. It ignores the mouse and
    // never takes focus, so clicks and typing still reach the field beneath it.
    explicit FocusBorderOverlay(QWidget *field) : QWidget(field)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("focusBorder"));
        // Watching the field lets the overlay follow its size (see eventFilter).
        field->installEventFilter(this);
        setGeometry(field->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only a resize of the field itself needs handling: the overlay sits at (0,0) of its
        // parent, so a move of the field carries it along.
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // Returns false so the field still gets every event.
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(Colors::primary), 1.5));
        p.setBrush(Qt::NoBrush);
        // A 1.5 px pen is centred on the path, so an inset of 0.75 px puts the stroke's outer edge
        // exactly on the widget's edge and nothing is clipped. A 100×40 field gets a path from
        // (0.75,0.75) to (99.25,39.25). The 10 px radius matches the text-field rule of the style
        // sheet, so the stroke lies over the field's own rounded border.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
};

// The widget that carries the border for a focused editor: a spin box or combo box for its
// inner line edit, else the editor itself; nullptr for anything that is not a text field.
QWidget *borderedField(QWidget *w)
{
    // A null focus widget, which comes when the focus leaves the application, gives no field.
    if (!w)
        return nullptr;
    // An editable combo box or a spin box puts the keyboard focus on its inner QLineEdit, and the
    // style sheet removes that edit's border. The border therefore has to go around the outer box.
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        QWidget *parent = edit->parentWidget();
        if (qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent))
            return parent;
        return edit;
    }
    // Multi-line editors carry the border themselves.
    if (qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w))
        return w;
    return nullptr;
}

// The property that names where a control's ring lies (setFocusRingFrame).
constexpr char kRingFrame[] = "focusRingFrame";

// What the ring of `control` goes around: the frame it named, while that is one of its
// ancestors, else the control itself. The frame is compared, never touched, until it is found
// among the live ancestors.
QWidget *ringedPart(QWidget *control)
{
    // The property holds a plain QObject pointer set by setFocusRingFrame(). A missing property
    // gives a null pointer, and the control itself is ringed.
    const QObject *frame = control->property(kRingFrame).value<QObject *>();
    if (frame)
        for (QWidget *w = control->parentWidget(); w; w = w->parentWidget())
            if (w == frame)
                return w;
    // Also reached when the named frame is no longer among the control's ancestors, for example
    // after the control was moved to another parent.
    return control;
}

// The mark of a control that has the keyboard focus: a 2 px ring in the primary colour around
// it (or around the frame it named), 1.5 px clear of its edge, so that it shows on any fill and
// beside the control's own border or selection. It lies in the nearest widget around the control
// that has room for it (never beyond the view of a scroll area), stacked above the control.
class FocusRing final : public QWidget {
public:
    // How far the ring widget reaches past the ringed part on each side. The 2 px pen, inset 1.5
    // px in paintEvent, covers 0.5 to 2.5 px from the ring's edge, which leaves 4 − 2.5 = 1.5 px
    // between the stroke and the control.
    static constexpr int kOutset = 4;

    // hostFor() runs in the initializer, so the ring is created directly inside the widget that
    // has room for it. ringedPart() is evaluated twice: once to find the host and once for the
    // stored pointer.
    explicit FocusRing(QWidget *control)
        : QWidget(hostFor(ringedPart(control))), _control(control), _ringed(ringedPart(control))
    {
        // Like the overlay, the ring ignores the mouse and never takes focus, so clicks fall
        // through to whatever lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("focusRing"));
        // The ringed frame is an ancestor of the control: the chain up from the control holds it.
        for (QWidget *w = control; w && w != parentWidget(); w = w->parentWidget())
            w->installEventFilter(this);
        // Places and shows the ring at once instead of waiting for the first move or resize.
        follow();
    }
    // FocusMarks compares this with the newly focused widget. It reads null once retire() has run
    // or the control was deleted, which the QPointer tracks.
    QWidget *control() const { return _control; }
    // The focus left the control: the ring goes, and nothing the control does shows it again.
    void retire()
    {
        // Clearing the control first makes eventFilter() ignore anything that arrives before the
        // deferred deletion. It also makes FocusMarks treat this ring as stale.
        _control = nullptr;
        hide();
        deleteLater();
    }

protected:
    // Every widget from the control up to, but not including, the host is watched. A move, resize,
    // show, hide or stacking change of any of them therefore repositions the ring.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!_control)
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        // A stacking change matters because a sibling raised over the control would cover the
        // ring; follow() raises the ring again.
        case QEvent::ZOrderChange: follow(); break;
        // A reparenting may take the control out from under the host, so the ring is dropped
        // rather than repositioned.
        case QEvent::ParentChange:
            retire(); // the next focus marks the control where it is then
            break;
        default: break;
        }
        // Never consumes an event: the ring only observes.
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(Colors::primary), 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen centred 1.5 px in from the edge covers 0.5 to 2.5 px, so half a pixel of
        // margin stays free for antialiasing.
        const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // The radius is capped at half the ring's height, so short controls get fully rounded
        // ends. A 16 px tall control gives a 24 px ring widget, a 21 px ring and a radius of 10.5.
        // A 30 px control gives a 35 px ring and the cap of 12.
        const qreal radius = std::min<qreal>(12, ring.height() / 2);
        p.drawRoundedRect(ring, radius, radius);
    }

private:
    // True when w is the viewport of a scroll area. The host search stops there, so a ring around
    // scrolled content is clipped together with that content.
    static bool isViewport(const QWidget *w)
    {
        auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
        return area && area->viewport() == w;
    }
    static QWidget *hostFor(QWidget *ringed)
    {
        // The ring's rectangle in the coordinates of the ringed part's parent is the part's
        // geometry grown by kOutset on each side: a button at (2,2) of size 80×30 gives (-2,-2) of
        // size 88×38.
        QRect ring = ringed->geometry().adjusted(-kOutset, -kOutset, kOutset, kOutset);
        QWidget *host = ringed->parentWidget();
        // Climbs while the ring does not fit inside the candidate, stopping at a window, at a
        // scroll viewport or at a widget with no parent. That last candidate is used even if the
        // ring still does not fit, and the ring is then clipped there. With the button above in a
        // 100×40 parent placed at (10,5), the ring does not fit, becomes (8,3) 88×38 in the
        // grandparent and is tested again.
        while (!host->rect().contains(ring) && !host->isWindow() && !isViewport(host) && host->parentWidget()) {
            // Adding the host's position turns the rectangle's coordinates into those of the
            // host's parent.
            ring.translate(host->pos());
            host = host->parentWidget();
        }
        return host;
    }
    void follow()
    {
        // Hides the ring while the control or the ringed frame is deleted or not visible.
        // isVisible() is also false when an ancestor is hidden.
        if (!_control || !_ringed || !_control->isVisible() || !_ringed->isVisible()) {
            hide();
            return;
        }
        // mapTo() gives the ringed part's top-left in host coordinates across every widget between
        // them. The host is an ancestor by construction, which mapTo() needs.
        const QRect shown(_ringed->mapTo(parentWidget(), QPoint(0, 0)), _ringed->size());
        setGeometry(shown.adjusted(-kOutset, -kOutset, kOutset, kOutset));
        show();
        // raise() keeps the ring above the control and above any sibling stacked over it since.
        raise();
    }
    // Guarded pointers: a deleted control or frame reads as null instead of dangling.
    QPointer<QWidget> _control;
    QPointer<QWidget> _ringed; // the control, or the frame it named
};

// The focus marks of the whole application, one look for all: a focused text field has its blue
// border whatever gave it the focus (a click included: it is where the typing goes); any other
// control that Tab stops at has the ring while the keyboard gave it the focus (Tab, a key, a
// shortcut, or a focus moved by the program after a key), never after a mouse click. Scroll areas
// are containers and take no Tab stop; a click still gives them the focus, as before.
class FocusMarks final : public QObject {
public:
    // The object is parented to the application, so it lives as long as the QApplication. A filter
    // on qApp sees every event sent to any object.
    explicit FocusMarks(QObject *parent) : QObject(parent)
    {
        qApp->installEventFilter(this);
        // The lambda has this as its context object, so the connection ends when FocusMarks is
        // destroyed. Only the newly focused widget matters, because follow() replaces or removes
        // the marks of the old one.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        // Polish reaches each widget before it is first shown, so every scroll area is changed
        // before the user can Tab to it. Any policy with the Tab bit (TabFocus, StrongFocus,
        // WheelFocus) becomes ClickFocus, which keeps the focus by click.
        case QEvent::Polish:
            if (auto *area = qobject_cast<QScrollArea *>(watched); area && (area->focusPolicy() & Qt::TabFocus))
                area->setFocusPolicy(Qt::ClickFocus);
            break;
        // The first key pressed after mouse use switches to keyboard mode and re-marks the widget
        // that already has the focus, so any key after a click shows its ring. Later key presses
        // find the flag already set and do nothing.
        case QEvent::KeyPress:
            if (!_byKeyboard) {
                _byKeyboard = true;
                follow(QApplication::focusWidget());
            }
            break;
        // A click or touch leaves keyboard mode and drops the ring from the focused control, even
        // when it does not move the focus.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            if (_byKeyboard) {
                _byKeyboard = false;
                follow(QApplication::focusWidget());
            }
            break;
        case QEvent::FocusIn:
            // Seen before the focus change is announced: the reason decides the ring.
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            case Qt::MouseFocusReason: _byKeyboard = false; break;
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason: _byKeyboard = true; break;
            // Other reasons, such as a plain setFocus() from code or a window becoming active,
            // leave the mode as it was. A focus moved by the program right after a key therefore
            // still gets the ring.
            default: break;
            }
            break;
        default: break;
        }
        // Never filters anything out; it only watches.
        return false;
    }

private:
    void follow(QWidget *now)
    {
        // The text-field border is updated on every call, whatever the input mode, because it also
        // shows after clicks.
        followBorder(now);
        // A ring is wanted only in keyboard mode and only for a control that takesRing() accepts.
        // Otherwise control is null and any existing ring goes.
        QWidget *control = _byKeyboard && takesRing(now) ? now : nullptr;
        // An existing ring is dropped when it belongs to another control or has retired on its own
        // (ParentChange). Such a ring still exists until its deferred deletion, but control()
        // already reads null. For the same control the ring is kept, so repeated calls do not
        // rebuild it.
        if (_ring && (_ring->control() != control || !_ring->control())) {
            _ring->retire();
            _ring = nullptr;
        }
        // A new ring is made only when none is left. Its parent is its host, so it also goes when
        // that widget is deleted, which the QPointer notices.
        if (control && !_ring)
            _ring = new FocusRing(control);
    }
    // A control gets the ring only if it is an inner widget (not a window, with a parent) and a
    // Tab stop. Text fields, spin boxes and combo boxes are left out, since they show focus
    // through the overlay or the style sheet's :focus rule. A control can also opt out by setting
    // focusBorder to false. An unset property is an invalid QVariant, which does not equal false,
    // so controls take the ring by default.
    static bool takesRing(const QWidget *w)
    {
        return w && !w->isWindow() && w->parentWidget() && (w->focusPolicy() & Qt::TabFocus) &&
               !borderedField(const_cast<QWidget *>(w)) && !qobject_cast<const QAbstractSpinBox *>(w) &&
               !qobject_cast<const QComboBox *>(w) && w->property("focusBorder") != false;
    }
    void followBorder(QWidget *now)
    {
        // field is null when the new focus is not a text field, and the old overlay is then
        // removed.
        QWidget *field = borderedField(now);
        // An overlay is kept only while its parent is the focused field; focusing another field,
        // or anything else, removes it first.
        if (_overlay && _overlay->parentWidget() != field) {
            // Gone from sight at once: the deletion waits for the event loop.
            _overlay->hide();
            _overlay->deleteLater();
            _overlay = nullptr;
        }
        // A field opts out with focusBorder set to false. A field whose error property is true
        // keeps the error-coloured border from its style sheet rule instead of having it covered
        // by the primary stroke.
        if (!field || field->property("focusBorder") == false || field->property("error") == true)
            return;
        if (!_overlay)
            _overlay = new FocusBorderOverlay(field);
        // show() and raise() also run for a reused overlay. They put it back on top of the field's
        // other children, such as a text editor's viewport or a spin box's inner edit, if any was
        // stacked above it since.
        _overlay->show();
        _overlay->raise();
    }
    // Both pointers clear themselves when their widget is deleted, whether through deleteLater()
    // here or with its parent.
    QPointer<FocusBorderOverlay> _overlay;
    QPointer<FocusRing> _ring;
    // True while the latest input came from the keyboard or from a Tab or shortcut focus. It
    // starts false, so no ring shows until a key is pressed.
    bool _byKeyboard = false;
};

QString buildStyleSheet(const QString &family)
{
    // Family names can contain spaces, so the family is wrapped in double quotes before it goes
    // into font-family.
    const QString f = QStringLiteral("\"%1\"").arg(family);
    // Builds one QLabel rule per TextStyle, matched on the label's textStyle property. The first
    // arg() fills %1 and %2, and each later arg() fills the lowest placeholder left. BodyMedium
    // gives font-size: 13px; font-weight: 400 and the body colour in hex.
    auto label = [&](const char *name, TextStyle s) {
        const StyleValues v = values(s);
        return QStringLiteral(
                   "QLabel[textStyle=\"%1\"] { font-family: %2; font-size: %3px; font-weight: %4; color: %5; }\n")
            .arg(QLatin1String(name), f)
            .arg(v.size)
            .arg(v.weight)
            .arg(hex(v.color));
    };
    QString css;
    css += label("headlineLarge", TextStyle::HeadlineLarge);
    css += label("headlineMedium", TextStyle::HeadlineMedium);
    css += label("titleLarge", TextStyle::TitleLarge);
    css += label("titleMedium", TextStyle::TitleMedium);
    css += label("bodyLarge", TextStyle::BodyLarge);
    css += label("bodyMedium", TextStyle::BodyMedium);
    // The six colours fill %1–%6 in one arg() call. %F is not a numbered placeholder, so arg()
    // leaves it, and replace() then puts the quoted family into every occurrence. Buttons are
    // styled through the outlined and textButton properties, frames through card and divider, and
    // text fields get the 1 px border that the overlay covers and that the error property
    // recolours.
    css +=
        QStringLiteral(
            // Filled button: the default look of every push button.
            "QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
            " padding: 12px 16px; font-family: %F; font-size: 13px; font-weight: 700; }\n"
            "QPushButton:hover { background: #1D4ED8; }\n"
            "QPushButton:pressed { background: #1E40AF; }\n"
            "QPushButton:disabled { background: #E2E8F0; color: #94A3B8; }\n"
            // Outlined button.
            "QPushButton[outlined=\"true\"] { background: transparent; color: %3; border: 1px solid %4; }\n"
            "QPushButton[outlined=\"true\"]:hover { background: #F1F5F9; }\n"
            "QPushButton[outlined=\"true\"]:disabled { color: #94A3B8; }\n"
            // Text button.
            "QPushButton[textButton=\"true\"] { background: transparent; color: %1; border: none; padding: 8px 12px; "
            "}\n"
            "QPushButton[textButton=\"true\"]:hover { background: #EFF6FF; }\n"
            // Card.
            "QFrame[card=\"true\"] { background: %5; border: 1px solid %4; border-radius: 12px; }\n"
            // Divider.
            "QFrame[divider=\"true\"] { background: %4; border: none; }\n"
            // Text fields: white, 1 px grey border of radius 10, blue when focused, red on error.
            "QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox { background: %5; color: %3;"
            " border: 1px solid %4; border-radius: 10px; padding: 12px 14px; font-family: %F; font-size: 14px;"
            " selection-background-color: %1; selection-color: #FFFFFF; }\n"
            "QAbstractSpinBox QLineEdit, QComboBox QLineEdit { border: none; padding: 0px; background: transparent; }\n"
            "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus"
            " { border-color: %1; }\n"
            "QLineEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], QTextEdit[error=\"true\"] { border-color: %6; "
            "}\n"
            "QLineEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled { color: #94A3B8; }\n"
            "QComboBox::drop-down { border: none; width: 30px; subcontrol-origin: padding;"
            " subcontrol-position: center right; }\n"
            "QComboBox::down-arrow { image: url(:/theme/chevron_down.svg); width: 18px; height: 18px; }\n"
            "QComboBox QAbstractItemView { background: %5; border: 1px solid %4; outline: none; padding: 4px;"
            " selection-background-color: #EFF6FF; selection-color: #0F172A; }\n"
            "QToolTip { background: #1E293B; color: #FFFFFF; border: none; padding: 6px 8px; font-family: %F;"
            " font-size: 12px; }\n"
            "QScrollBar:vertical { background: transparent; width: 6px; margin: 0px; }\n"
            "QScrollBar::handle:vertical { background: #E2E8F0; border-radius: 3px; min-height: 24px; }\n"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }\n"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }\n"
            "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0px; }\n"
            "QScrollBar::handle:horizontal { background: #CBD5E1; border-radius: 4px; min-width: 24px; }\n"
            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }\n"
            "QScrollArea { border: none; background: transparent; }\n"
            // The focus shows as the theme's ring (FocusMarks), not the style's dotted frame.
            "QPushButton, QToolButton, QCheckBox, QRadioButton, QAbstractItemView, QTabBar { outline: none; }\n")
            .arg(hex(Colors::primary), hex(Colors::onPrimary), hex(Colors::bodyStrong), hex(Colors::border),
                 hex(Colors::surface), hex(Colors::error))
            .replace(QStringLiteral("%F"), f);
    return css;
}

QPalette buildPalette()
{
    QPalette p;
    // Sets a role in every colour group. The Disabled overrides below must come after these calls,
    // or they would be overwritten.
    auto set = [&p](QPalette::ColorRole role, QRgb c) { p.setColor(role, QColor::fromRgba(c)); };
    set(QPalette::Window, Colors::scaffold);
    set(QPalette::WindowText, Colors::bodyStrong);
    set(QPalette::Base, Colors::surface);
    set(QPalette::AlternateBase, Colors::scaffold);
    set(QPalette::Text, Colors::bodyStrong);
    set(QPalette::Button, Colors::surface);
    set(QPalette::ButtonText, Colors::bodyStrong);
    set(QPalette::BrightText, Colors::onPrimary);
    set(QPalette::Highlight, Colors::primary);
    set(QPalette::HighlightedText, Colors::onPrimary);
    set(QPalette::PlaceholderText, Colors::hint);
    set(QPalette::ToolTipBase, Colors::secondary);
    set(QPalette::ToolTipText, Colors::onPrimary);
    set(QPalette::Link, Colors::primary);
    set(QPalette::Light, Colors::surface);
    set(QPalette::Midlight, Colors::border);
    set(QPalette::Mid, Colors::hint);
    set(QPalette::Dark, Colors::body);
    set(QPalette::Shadow, Colors::heading);
    // Disabled text, window text and button text all take the hint colour; every other role keeps
    // one colour for all states.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(Colors::hint));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgba(Colors::hint));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgba(Colors::hint));
    return p;
}
} // namespace

bool loadFonts()
{
    // Only the first call searches: g_family is set on every path below, so later calls return the
    // stored result.
    if (!g_family.isEmpty())
        return g_outfitLoaded;
    // The Outfit files are compiled into the program (when the build found them), so nothing
    // outside it is searched: an installed or moved program finds them all the same.
    bool outfit = false;
    // Lists the bundled font files in the resource directory. An empty list leads to the system
    // family below.
    const QFileInfoList files =
        QDir(QStringLiteral(":/fonts/outfit")).entryInfoList({QStringLiteral("Outfit_*.ttf")}, QDir::Files);
    // Each file is registered on its own, and one success is enough to use the family.
    for (const QFileInfo &file : files)
        if (QFontDatabase::addApplicationFont(file.filePath()) >= 0)
            outfit = true;
    g_outfitLoaded = outfit;
    if (outfit) {
        g_family = QStringLiteral("Outfit");
    } else {
        // Falls back to the platform's general UI font family and logs which one was chosen.
        g_family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        Log::line(QStringLiteral("Fuente Outfit no encontrada; se usa ") + g_family);
    }
    // Icon font candidates, tried in order: a fonts folder beside the executable, then a
    // system-wide path. The first file that exists and registers with at least one family wins.
    const QStringList iconFiles = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/fonts/MaterialIcons-Regular.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
    };
    for (const QString &file : iconFiles) {
        // A file that does not exist is skipped without trying to register it; id stays -1.
        const int id = QFileInfo::exists(file) ? QFontDatabase::addApplicationFont(file) : -1;
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                g_iconFamily = families.first();
                break;
            }
        }
    }
    // Without an icon font only a log line is written, and iconFont() still asks for the family by
    // name.
    if (g_iconFamily.isEmpty())
        Log::line(QStringLiteral("Fuente de iconos Material no encontrada"));
    // Returns whether the bundled family is in use; the system fallback counts as false.
    return outfit;
}

QString fontFamily()
{
    // Loads the fonts lazily, so callers need not run loadFonts() or apply() first.
    if (g_family.isEmpty())
        loadFonts();
    return g_family;
}

QFont font(int pixelSize, int weight)
{
    // Builds a font of the theme family sized in pixels, like the px sizes of the style sheet,
    // rather than in points. For example, font(14, 700) gives bold 14 px text.
    QFont f(fontFamily());
    f.setPixelSize(pixelSize);
    // The weight number is cast straight to QFont::Weight, so callers pass the same numbers the
    // style sheet uses for font-weight (400, 700 and so on).
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QFont textFont(TextStyle style)
{
    // textFont(BodyLarge) is 14 px at weight 400, the application default that lightTheme() sets.
    const StyleValues v = values(style);
    return font(v.size, v.weight);
}

// Gives the same colour that the QLabel rule for that style uses.
QColor textColor(TextStyle style) { return QColor::fromRgba(values(style).color); }

void useFallbackFontForTests(bool fallback)
{
    // Fonts are loaded first so that g_outfitLoaded is known. The system family is then chosen
    // when a fallback is asked for or the bundled family never loaded. lightTheme() rebuilds on
    // its next call, but a sheet already applied stays until apply() runs again.
    loadFonts();
    g_family = fallback || !g_outfitLoaded ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                                           : QStringLiteral("Outfit");
}

const Theme &lightTheme()
{
    // Function statics, built on first use and kept for the life of the program. builtFor records
    // the family that the cached palette, sheet and font were made with.
    static Theme theme;
    static QString builtFor;
    // Rebuilds all three parts whenever the current family differs from builtFor, for example
    // after useFallbackFontForTests(true) switches to the system family. Otherwise the same object
    // is returned by reference.
    if (builtFor != fontFamily()) {
        builtFor = fontFamily();
        theme.palette = buildPalette();
        theme.styleSheet = buildStyleSheet(builtFor);
        theme.font = textFont(TextStyle::BodyLarge);
    }
    return theme;
}

void apply(QApplication &app)
{
    // Fonts are registered before anything reads the family.
    loadFonts();
    // Fusion follows the palette on every platform, so the application stays light whatever
    // the system's colour setting.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Registered before the style sheet is applied, because the sheet refers to the chevron image
    // among the theme resources.
    initThemeResources();
    const Theme &theme = lightTheme();
    Log::line(QStringLiteral("Fuente: ") + fontFamily());
    app.setPalette(theme.palette);
    app.setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
    // From here on, every default-constructed QLocale formats numbers the US English way
    // (1,234.50), whatever the system locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Only the first call creates FocusMarks. It is owned by app, so it is deleted along with it.
    if (!g_focusBorder) {
        new FocusMarks(&app);
        g_focusBorder = true;
    }
}

bool focusBorderInstalled() { return g_focusBorder; }

void setFocusRingFrame(QWidget *control, QWidget *frame)
{
    // A null control is ignored. A null frame stores an invalid QVariant, which ringedPart() reads
    // as null, so the ring goes back around the control. The setting is read when a ring is made,
    // so it takes effect from the next focus.
    if (control)
        control->setProperty(kRingFrame, frame ? QVariant::fromValue<QObject *>(frame) : QVariant());
}

QFont iconFont(int pixelSize)
{
    // Loads the fonts on first use, like fontFamily(). g_family is set even when no icon font was
    // found, so the search is not repeated.
    if (g_family.isEmpty())
        loadFonts();
    // Without a registered icon file the family is requested by name, which can still match an
    // icon font installed on the system.
    QFont f(g_iconFamily.isEmpty() ? QStringLiteral("Material Icons") : g_iconFamily);
    f.setPixelSize(pixelSize);
    // NoFontMerging stops Qt from taking a glyph from another font when the family lacks a code
    // point, so a missing icon never appears as an unrelated character.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

void drawIcon(QPainter &painter, const QRectF &rect, char16_t icon, const QColor &color)
{
    // save() and restore() leave the caller's font and pen as they were.
    painter.save();
    // The glyph is sized to the smaller side of the rectangle so it fits both ways: a 24×32 rect
    // gives a centred 24 px icon.
    painter.setFont(iconFont(int(std::min(rect.width(), rect.height()))));
    painter.setPen(color);
    // The icon is one UTF-16 code unit, drawn as a character of the icon font.
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(icon)));
    painter.restore();
}

QPixmap iconPixmap(char16_t icon, const QColor &color, int pixelSize, qreal dpr)
{
    // The pixmap has pixelSize × dpr device pixels but reports pixelSize logical pixels, so it
    // stays sharp on dense screens. 24 px at dpr 2 gives a 48×48 image that is drawn as 24×24.
    QPixmap pm(QSize(pixelSize, pixelSize) * dpr);
    pm.setDevicePixelRatio(dpr);
    // Starts transparent, so only the glyph is opaque.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Painting uses logical coordinates, which the painter scales by the pixmap's device pixel
    // ratio.
    drawIcon(p, QRectF(0, 0, pixelSize, pixelSize), icon, color);
    return pm;
}

} // namespace AppTheme

namespace AppTheme::Sheets {

QString text(const Text &look)
{
    QString css;
    // Each part is written only when it is set: a colour of 0, a size or margin of 0 or less, and
    // false flags are all left out, so the widget keeps its inherited values for those. Parts
    // after the first begin with a space. cardHeading() gives color: #…; font-size: 18px;
    // font-weight: bold; background: transparent;.
    if (look.color != 0)
        css += QStringLiteral("color: %1;").arg(hex(look.color));
    if (look.pixelSize > 0)
        css += QStringLiteral(" font-size: %1px;").arg(look.pixelSize);
    if (look.bold)
        css += QStringLiteral(" font-weight: bold;");
    if (look.transparent)
        css += QStringLiteral(" background: transparent;");
    if (look.marginLeft > 0)
        css += QStringLiteral(" margin-left: %1px;").arg(look.marginLeft);
    if (look.paddingLeft > 0)
        css += QStringLiteral(" padding-left: %1px;").arg(look.paddingLeft);
    return css;
}

QString fill(QRgb color, int radius)
{
    QString css = QStringLiteral("background: %1;").arg(hex(color));
    // fill(c, 8) gives background: #…; border-radius: 8px;. A radius of 0 adds no radius at all.
    if (radius > 0)
        css += QStringLiteral(" border-radius: %1px;").arg(radius);
    return css;
}

QString transparent() { return QStringLiteral("background: transparent;"); }

QString bare(QRgb color)
{
    QString css = QStringLiteral("border: none; background: transparent;");
    // Clears border and background. The text colour is added only for a non-zero colour.
    if (color != 0)
        css += QStringLiteral(" color: %1;").arg(hex(color));
    return css;
}

QString frame(const QString &objectName, QRgb fillColor, QRgb border, int radius, bool dashed)
{
    // A border colour of 0 writes border: none; any other colour gives a 1 px dashed or solid line
    // in that colour.
    const QString edge =
        border == 0
            ? QStringLiteral("none")
            : QStringLiteral("1px %1 %2").arg(dashed ? QStringLiteral("dashed") : QStringLiteral("solid"), hex(border));
    // A fill of 0 leaves out the background declaration, so the frame keeps whatever fill other
    // rules give it. The string carries its own trailing space to sit before border.
    const QString background = fillColor == 0 ? QString() : QStringLiteral("background: %1; ").arg(hex(fillColor));
    // The rule matches only a QFrame with that object name, not the frames inside it.
    // frame("panel", 0, c, 12, true) gives QFrame#panel { border: 1px dashed #…; border-radius:
    // 12px; }. The radius comes from a second arg() call, which fills the remaining %4.
    return QStringLiteral("QFrame#%1 { %2border: %3; border-radius: %4px; }")
        .arg(objectName, background, edge)
        .arg(radius);
}

QString settingsContent()
{
    // Selects by object name, so only the settings content widget takes the background, not its
    // children.
    return QStringLiteral("QWidget#settingsContent { background: %1; }").arg(hex(Colors::scaffold));
}

// Selects only QScrollArea widgets.
QString scrollTransparent() { return QStringLiteral("QScrollArea { background: transparent; }"); }

QString historyScroll()
{
    // QScrollArea > QWidget > QWidget reaches the content widget, which sits inside the viewport,
    // so the scrolled content is transparent as well as the area.
    return QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
}

QString inputField()
{
    // A 1 px border in the border colour that grows to 2 px in the primary colour on focus. The
    // error rule has the same specificity as the :focus rule and comes later, so a field in error
    // keeps the error colour even while focused.
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 10px; padding: 0 10px;"
                          " font-size: 14px; color: %3; }"
                          "QLineEdit:focus { border: 2px solid %4; }"
                          "QLineEdit[error=\"true\"] { border: 2px solid %5; }")
        .arg(hex(Colors::scaffold), hex(Colors::border), hex(Colors::heading), hex(Colors::primary),
             hex(Colors::error));
}

QString textArea()
{
    // Same look as inputField() for multi-line editors, without an error rule; the focus border
    // also grows from 1 to 2 px.
    return QStringLiteral(
               "QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 10px; padding: 6px 8px;"
               " font-size: 14px; color: %3; }"
               "QPlainTextEdit:focus { border: 2px solid %4; }")
        .arg(hex(Colors::scaffold), hex(Colors::border), hex(Colors::heading), hex(Colors::primary));
}

QString dropdown()
{
    // The down-arrow image is removed, leaving a clear 36 px drop-down area on the right.
    return QStringLiteral("QComboBox { background: %1; border: 1px solid %2; border-radius: 10px;"
                          " padding: 0 12px; font-size: 14px; color: %3; }"
                          "QComboBox:focus { border: 2px solid %4; }"
                          "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                          " width: 36px; border: none; }"
                          "QComboBox::down-arrow { image: none; }")
        .arg(hex(Colors::scaffold), hex(Colors::border), hex(Colors::heading), hex(Colors::primary));
}

QString primaryButton()
{
    // Hover swaps in primaryDark; a disabled button takes the hint colour as its fill.
    return QStringLiteral(
               "QPushButton { background: %1; color: white; border: none; border-radius: 10px; font-size: 14px;"
               " font-weight: bold; padding: 0 16px; }"
               "QPushButton:hover { background: %2; }"
               "QPushButton:disabled { background: %3; }")
        .arg(hex(Colors::primary), hex(Colors::primaryDark), hex(Colors::hint));
}

QString iconButton()
{
    // Transparent until hovered or pressed, with an 8 px radius for the fill that appears then.
    return QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 8px; padding: 6px; }"
                          "QPushButton:hover { background: %1; }"
                          "QPushButton:pressed { background: %2; }")
        .arg(hex(Colors::muted), hex(Colors::border));
}

QString outlinedButton()
{
    // %1 is used twice, for the text and the border, so both stay in the primary colour.
    return QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 10px;"
                          " font-weight: bold; padding: 0 16px; }"
                          "QPushButton:hover { background: %2; }")
        .arg(hex(Colors::primary), hex(Colors::primaryLight));
}

// padding is inserted as raw CSS, for example "4px 8px". The hover rule, with its radius, is added
// only for a non-zero hover colour; otherwise the button looks the same on hover.
QString ghostButton(QRgb color, const QString &padding, int hoverRadius, QRgb hover)
{
    QString css = QStringLiteral("QPushButton { color: %1; font-weight: bold; border: none;"
                                 " background: transparent; padding: %2; }")
                      .arg(hex(color), padding);
    if (hover != 0)
        css += QStringLiteral("QPushButton:hover { background: %1; border-radius: %2px; }")
                   .arg(hex(hover))
                   .arg(hoverRadius);
    return css;
}

QString fileButton()
{
    // A muted fill with the stronger border colour; hover switches the fill to the border colour.
    return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px;"
                          " padding: 8px 12px; color: %3; }"
                          "QPushButton:hover { background: %4; }")
        .arg(hex(Colors::muted), hex(Colors::borderStrong), hex(Colors::heading), hex(Colors::border));
}

QString segmentButton()
{
    // A checked segment gets a 2 px primary border against the 1 px of unchecked ones, so it is
    // marked by border width as well as by colour.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                          " font-size: 13px; font-weight: bold; padding: 0 10px; }"
                          "QPushButton:checked { background: %4; color: %5; border: 2px solid %5; }")
        .arg(hex(Colors::scaffold), hex(Colors::body), hex(Colors::border), hex(Colors::primaryLight),
             hex(Colors::primary));
}

// A declaration list with no selector, for setStyleSheet on the label itself: the heading colour,
// 18 px bold and a transparent background.
QString cardHeading() { return text({.color = Colors::heading, .pixelSize = 18, .bold = true, .transparent = true}); }

QString adminPage()
{
    // A page-wide sheet using class and object-name selectors, so one setStyleSheet on the page
    // styles its named children. All ten colours go into one arg() call, filling %1–%10 in order.
    return QStringLiteral(
               "AdminPanelScreen, QScrollArea#adminScroll, QWidget#adminContent { background: %5; }\n"
               "QScrollArea#adminScroll { border: none; }\n"
               "QFrame#statCard { background: %6; border: 1px solid %1; border-radius: 16px; }\n"
               "QLineEdit#tenantField { background: %6; color: %7; border: 1px solid %1;"
               " border-radius: 10px; padding: 11px 14px; font-size: 14px; }\n"
               "QLineEdit#tenantField:focus { border-color: %2; }\n"
               "QPushButton#switchTenantButton { background: %3; color: %6; border: none; border-radius: 10px;"
               " padding: 12px 22px; font-size: 14px; font-weight: 700; }\n"
               "QPushButton#switchTenantButton:hover { background: %8; }\n"
               "QPushButton#resetButton { background: transparent; color: %4; border: 1.5px solid %4;"
               " border-radius: 10px; padding: 12px 22px; font-size: 14px; font-weight: 700; }\n"
               "QPushButton#resetButton:hover { background: %9; }\n"
               "QPushButton#refreshButton { background: %6; border: 1px solid %1; border-radius: 20px; }\n"
               "QPushButton#refreshButton:hover { background: %10; }\n")
        .arg(hex(Colors::border), hex(Colors::primary), hex(Colors::success), hex(Colors::danger),
             hex(Colors::scaffold), hex(Colors::surface), hex(Colors::bodyStrong), hex(Colors::successDark),
             hex(Colors::dangerLight), hex(Colors::primaryLight));
}

// Dashboard
QString dashboardPage()
{
    // Cards are matched by the homeCard property: "true" for normal cards and "warning" for the
    // card with the danger border. Period buttons are matched by homePeriod, and a checked one
    // takes the primary fill.
    return QStringLiteral(
               "HomeScreen, QScrollArea#homeScroll, QWidget#homeContent { background: %1; }\n"
               "QScrollArea#homeScroll { border: none; }\n"
               "QFrame[homeCard=\"true\"] { background: %2; border: 1px solid %3; border-radius: 16px; }\n"
               "QFrame[homeCard=\"warning\"] { background: %2; border: 1px solid %9; border-radius: 16px; }\n"
               "QPushButton[homePeriod=\"true\"] { background: %2; color: %4; border: 1px solid %3;"
               " border-radius: 10px; padding: 9px 20px; font-size: 13px; font-weight: 600; }\n"
               "QPushButton[homePeriod=\"true\"]:checked { background: %5; color: %2; border-color: %5; }\n"
               "QFrame#rateChip { background: %6; border: 1px solid %7; border-radius: 18px; }\n"
               "QPushButton#rateRefresh { background: transparent; border: none; border-radius: 12px; }\n"
               "QPushButton#rateRefresh:hover { background: %2; }\n"
               "QPushButton#syncChip { background: %2; border: 1px solid %3; border-radius: 18px;"
               " padding: 7px 14px; font-size: 13px; font-weight: 600; color: %8; text-align: left; }\n"
               "QPushButton[homeAction=\"true\"] { background: %1; border: 1px solid %3; border-radius: 12px;"
               " padding: 14px; font-size: 13px; font-weight: 600; color: %8; }\n"
               "QPushButton[homeAction=\"true\"]:hover { background: %6; border-color: %7; }\n"
               "QPushButton#restockButton { background: %6; border: none; border-radius: 15px; }\n"
               "QPushButton#restockButton:hover { background: %7; }\n"
               "QFrame#saleRow { background: transparent; border-radius: 10px; }\n"
               "QFrame#saleRow:hover { background: %1; }\n"
               "QFrame#modalTotals { background: %1; border-radius: 10px; }\n"
               "QWidget#alertRows { background: transparent; }\n")
        .arg(hex(Colors::scaffold), hex(Colors::surface), hex(Colors::border), hex(Colors::caption),
             hex(Colors::primary), hex(Colors::primaryLight), hex(Colors::primaryPale), hex(Colors::bodyStrong),
             hex(Colors::dashboardDangerBorder));
}

QString supportPage()
{
    // Buttons are matched by object name, so each button needs exactly that name for its rule to
    // apply.
    return QStringLiteral(
               "SupportScreen, QScrollArea#supportScroll, QWidget#supportContent { background: %4; }\n"
               "QScrollArea#supportScroll { border: none; }\n"
               "QFrame[supportCard=\"true\"] { background: %5; border: 1px solid %1; border-radius: 16px; }\n"
               "QPushButton#whatsAppButton { background: %2; color: %5; border: none; border-radius: 10px;"
               " padding: 14px 18px; font-size: 14px; font-weight: 700; }\n"
               "QPushButton#whatsAppButton:hover { background: %6; }\n"
               "QPushButton#emailButton { background: transparent; color: %3; border: 1.5px solid %3;"
               " border-radius: 10px; padding: 14px 18px; font-size: 14px; font-weight: 700; }\n"
               "QPushButton#emailButton:hover { background: %7; }\n"
               "QPushButton#contactWhatsAppButton { background: %3; color: %5; border: none; border-radius: 10px;"
               " padding: 14px 18px; font-size: 14px; font-weight: 700; }\n"
               "QPushButton#contactWhatsAppButton:hover { background: %8; }\n"
               "QPushButton#diagnosticsRefreshButton { background: transparent; border: none; border-radius: 16px; }\n"
               "QPushButton#diagnosticsRefreshButton:hover { background: %7; }\n")
        .arg(hex(Colors::border), hex(Colors::success), hex(Colors::primary), hex(Colors::scaffold),
             hex(Colors::surface), hex(Colors::successDark), hex(Colors::primaryLight), hex(Colors::primaryDark));
}

QString resetDialog()
{
    // Scoped by object name alone, so the sheet works whether it is set on the dialog or on one of
    // its ancestors.
    return QStringLiteral(
               "QPushButton#resetCancelButton { background: transparent; color: %2; border: none;"
               " padding: 10px 16px; font-size: 14px; font-weight: 600; }\n"
               "QPushButton#resetCancelButton:hover { background: %3; border-radius: 8px; }\n"
               "QPushButton#resetConfirmButton { background: %4; color: %1; border: none; border-radius: 10px;"
               " padding: 10px 18px; font-size: 14px; font-weight: 700; }\n"
               "QPushButton#resetConfirmButton:hover { background: %5; }\n")
        .arg(hex(Colors::surface), hex(Colors::body), hex(Colors::muted), hex(Colors::danger), hex(Colors::dangerDark));
}

QString historyDialog()
{
    // Applies to every QLabel under the widget it is set on.
    return QStringLiteral("QLabel { color: %1; background: transparent; }").arg(hex(Colors::darkText));
}

QString cameraScanDialog()
{
    // Every rule begins with #CameraScanDialog, so it only affects widgets inside an object of
    // that name, even when the sheet is set higher up.
    return QStringLiteral("#CameraScanDialog QLabel { color: %1; background: transparent; }"
                          "#CameraScanDialog QLineEdit { background: %2; color: %3; border: 1px solid %4;"
                          "  border-radius: 8px; padding: 8px; }"
                          "#CameraScanDialog QPushButton#submit { background: %5; color: white; border: none;"
                          "  border-radius: 8px; padding: 8px 16px; font-weight: bold; }"
                          "#CameraScanDialog QPushButton#close { background: transparent; color: %6; border: none; }")
        .arg(hex(Colors::darkText), hex(Colors::heading), hex(Colors::scaffold), hex(Colors::darkLine),
             hex(Colors::blueBright), hex(Colors::hint));
}

QString wifiRelayDialog()
{
    // The status, QR and address boxes are matched by object name alone, whatever their type.
    return QStringLiteral(
               "#wifiRelayDialog QLabel { background: transparent; }"
               "#wifiRelayStatus { background: %1; border: 1px solid %2; border-radius: 10px; }"
               "#wifiRelayQr { background: white; border: 1px solid %3; border-radius: 12px; padding: 10px; }"
               "#wifiRelayAddress { background: %4; border: 1px solid %3; border-radius: 8px; }"
               "QPushButton#wifiRelayOk { background: %5; color: white; border: none; border-radius: 10px;"
               " font-size: 14px; font-weight: bold; padding: 12px 16px; }"
               "QPushButton#wifiRelayOk:hover { background: %6; }")
        .arg(hex(Colors::successLight), hex(Colors::successBorder), hex(Colors::border), hex(Colors::scaffold),
             hex(Colors::success), hex(Colors::successDark));
}

QString updateDialog()
{
    // The icon label draws with the icon font by family name. The bare QPushButton rule gives
    // every button its radius and padding, and the named buttons then set their own colours.
    return QStringLiteral("#updateDialog QLabel { color: %1; }"
                          "#updateIcon { color: %2; font-family: 'Material Icons'; font-size: 32px; }"
                          "#updateTitle { font-size: 20px; font-weight: 600; }"
                          "#updateVersion, #downloadNote { color: %3; }"
                          "#notesCaption { font-weight: 600; }"
                          "#updateNotesBox { background: %4; border: none; border-radius: 8px; }"
                          "#updateNotes { padding: 8px; background: transparent; }"
                          "#updateError { background: %5; color: %6; border: 1px solid %7; border-radius: 8px;"
                          " padding: 8px; }"
                          "QPushButton { border-radius: 8px; padding: 8px 16px; font-weight: 600; }"
                          "#laterButton { background: transparent; color: %3; border: none; }"
                          "#updateNowButton, #retryButton { background: %2; color: white; border: none; }"
                          "QProgressBar { background: %4; border: none; border-radius: 4px; max-height: 8px; }"
                          "QProgressBar::chunk { background: %2; border-radius: 4px; }")
        .arg(hex(Colors::nightText), hex(Colors::nightAccent), hex(Colors::nightMuted), hex(Colors::nightPanel),
             hex(Colors::nightErrorFill), hex(Colors::nightErrorText), hex(Colors::nightErrorBorder));
}

// Clients page.
QString historyRowButton()
{
    // text-align: left makes a row's text start at the left edge. On hover the row takes the light
    // primary fill and the pale border.
    return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; text-align: left; }"
                          "QPushButton:hover { background: %3; border-color: %4; }")
        .arg(hex(Colors::surface), hex(Colors::border), hex(Colors::primaryLight), hex(Colors::primaryPale));
}

QString formField()
{
    // inputField() plus a disabled state with the muted background and caption-coloured text.
    return inputField() + QStringLiteral("QLineEdit:disabled { background: %1; color: %2; }")
                              .arg(hex(Colors::muted), hex(Colors::caption));
}

// The reports page.
QString reportsPage()
{
    // Chips and tabs are QPushButtons told apart by the reportsChip and reportsTab properties. An
    // unchecked tab keeps a transparent 3 px bottom border, so its text does not shift when the
    // checked state adds the 3 px primary underline.
    return QStringLiteral(
               "QWidget#reportsContent, QWidget#reportsLoading { background: %1; }\n"
               "QFrame[reportsCard=\"true\"] { background: %2; border: 1px solid %3; border-radius: 14px; }\n"
               "QPushButton[reportsChip=\"true\"] { background: %2; color: %4; border: 1px solid %3;"
               " border-radius: 14px; padding: 6px 14px; font-size: 13px; font-weight: 600; }\n"
               "QPushButton[reportsChip=\"true\"]:checked { background: %5; color: %6; border: 1px solid %6; }\n"
               "QPushButton[reportsTab=\"true\"] { background: transparent; color: %4; border: none;"
               " border-bottom: 3px solid transparent; padding: 10px 18px; font-size: 14px; font-weight: 700; }\n"
               "QPushButton[reportsTab=\"true\"]:checked { color: %6; border-bottom: 3px solid %6; }\n"
               "QPushButton#cierreCajaButton { background: %6; color: %2; border: none; border-radius: 10px;"
               " padding: 10px 16px; font-size: 13px; font-weight: 700; }\n"
               "QPushButton#cierreCajaButton:hover { background: %7; }\n"
               "QPushButton#syncButton { background: %2; color: %6; border: 1.5px solid %6; border-radius: 10px;"
               " padding: 10px 16px; font-size: 13px; font-weight: 700; }\n"
               "QPushButton#syncButton:hover { background: %5; }\n"
               "QPushButton[reportsIconButton=\"true\"] { background: transparent; border: none; border-radius: 16px; "
               "}\n"
               "QPushButton[reportsIconButton=\"true\"]:hover { background: %5; }\n"
               "QListView { background: %2; border: none; outline: none; }\n"
               "QScrollArea { background: transparent; border: none; }\n"
               "QWidget#auditRows, QWidget#cierreRows { background: %2; }\n")
        .arg(hex(Colors::scaffold), hex(Colors::surface), hex(Colors::border), hex(Colors::body),
             hex(Colors::primaryLight), hex(Colors::primary), hex(Colors::primaryDark));
}

QString reportsDialog()
{
    // %2 (scaffold) fills the summary and the calendar's alternate rows; %1 (surface) is the
    // content background.
    return QStringLiteral("QFrame#cierreSummary { background: %2; border: 1px solid %3; border-radius: 10px; }\n"
                          "QScrollArea { background: transparent; border: none; }\n"
                          "QWidget#cierreDialogContent { background: %1; }\n"
                          "QCalendarWidget QWidget { alternate-background-color: %2; }\n")
        .arg(hex(Colors::surface), hex(Colors::scaffold), hex(Colors::border));
}

// Product editor.
QString productDialog()
{
    // The first arg() fills the ten lowest placeholders, %1–%10, and the second then fills
    // %11–%13, because each call takes the lowest numbers still left. The scroll rules are
    // prefixed with #productDialog, so other scroll areas keep the global look.
    return QStringLiteral("#productDialog QLabel { background: transparent; }"
                          "#productDialog QScrollArea, #productDialog QScrollArea > QWidget > QWidget"
                          " { background: transparent; border: none; }"
                          "#productDialog QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                          "#productDialog QScrollBar::handle:vertical { background: %13; border-radius: 3px;"
                          " min-height: 30px; }"
                          "#productDialog QScrollBar::add-line:vertical, #productDialog QScrollBar::sub-line:vertical"
                          " { height: 0; }"
                          "#productDialog QScrollBar::add-page:vertical, #productDialog QScrollBar::sub-page:vertical"
                          " { background: none; }"
                          "#productTabs::tab { background: transparent; color: %1; padding: 10px 18px;"
                          " font-size: 12px; font-weight: bold; border: none; border-bottom: 2px solid %2; }"
                          "#productTabs::tab:selected { color: %3; border-bottom: 3px solid %3; }"
                          "QFrame#detalCard { background: %4; border: 1px solid %5; border-radius: 14px; }"
                          "QFrame#mayorCard { background: %6; border: 1px solid %7; border-radius: 14px; }"
                          "QFrame#productError { background: %8; border: 1px solid %9; border-radius: 10px; }"
                          "#productError QLabel { color: %10; }"
                          "QPushButton#productScan { background: %3; color: white; border: none; border-radius: 8px;"
                          " padding: 6px 12px; font-weight: bold; font-size: 11px; }"
                          "QPushButton#productAddCategory { background: %11; color: %3; border: 1px solid %12;"
                          " border-radius: 10px; font-size: 20px; font-weight: bold; }"
                          "QPushButton#productSave { background: %3; color: white; border: none; border-radius: 10px;"
                          " padding: 12px 22px; font-weight: bold; }"
                          "QPushButton#productSave:disabled { background: %13; }"
                          "QPushButton#productDiscard { background: transparent; color: %1; border: none;"
                          " padding: 12px 18px; font-weight: bold; }"
                          "QPushButton#productDiscard:disabled { color: %13; }")
        .arg(hex(Colors::caption), hex(Colors::border), hex(Colors::primary), hex(Colors::successLight),
             hex(Colors::successBorder), hex(Colors::purpleLight), hex(Colors::purpleBorder), hex(Colors::dangerLight),
             hex(Colors::danger), hex(Colors::dangerDark))
        .arg(hex(Colors::primaryLight), hex(Colors::primaryPale), hex(Colors::borderStrong));
}

// Makes the labels of that dialog transparent.
QString addCategoryDialog() { return QStringLiteral("#addCategoryDialog QLabel { background: transparent; }"); }

} // namespace AppTheme::Sheets

// Credit accounts page.
namespace AppTheme::Sheets {

QString fiadosPage()
{
    // The summary card and the list frame share one rule. Row buttons are matched by the object
    // names rowCobrar and rowVer, so they must carry exactly those names.
    return QStringLiteral(
               "FiadosScreen, QScrollArea#fiadosScroll, QWidget#fiadosContent { background: %1; }\n"
               "QScrollArea#fiadosScroll { border: none; }\n"
               "QFrame#fiadosCard, QFrame#fiadosList { background: %2; border: 1px solid %3; border-radius: 16px; }\n"
               "QPushButton#fiadosRefresh { background: %2; color: %4; border: 1px solid %3; border-radius: 10px;"
               " padding: 10px 16px; font-size: 14px; font-weight: 700; }\n"
               "QPushButton#fiadosRefresh:hover { background: %5; }\n"
               "QPushButton#rowCobrar { background: %4; color: %2; border: none; border-radius: 8px;"
               " padding: 9px 16px; font-size: 13px; font-weight: 700; }\n"
               "QPushButton#rowCobrar:hover { background: %6; }\n"
               "QPushButton#rowVer { background: %7; color: %8; border: none; border-radius: 8px;"
               " padding: 9px 16px; font-size: 13px; font-weight: 700; }\n"
               "QPushButton#rowVer:hover { background: %3; }\n")
        .arg(hex(Colors::scaffold), hex(Colors::surface), hex(Colors::border), hex(Colors::primary),
             hex(Colors::primaryLight), hex(Colors::primaryDark), hex(Colors::muted), hex(Colors::bodyStrong));
}

QString fiadosAvatar(QRgb color)
{
    // The 22 px radius makes a 44 px square label a circle. The label is filled with the given
    // colour, and its letter is drawn in the surface colour.
    return QStringLiteral("QLabel { background: %1; color: %2; border-radius: 22px; font-size: 18px;"
                          " font-weight: 800; }")
        .arg(hex(color), hex(Colors::surface));
}

QString fiadosChip(QRgb color, QRgb fill)
{
    // The argument order is swapped in the output: fill goes into background (%1) and color into
    // the text colour (%2).
    return QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 2px 8px;"
                          " font-size: 11px; font-weight: 800; }")
        .arg(hex(fill), hex(color));
}

QString fiadosHistoryDialog()
{
    // The summary and each card with the ventaCard property share one filled, bordered look.
    // Buttons with the ventaHeader property are transparent, so the header reads as part of its
    // card.
    return QStringLiteral(
               "#fiadosHistorialDialog QLabel { background: transparent; }\n"
               "QScrollArea#historialScroll, QWidget#historialContent { background: transparent; border: none; }\n"
               "QFrame#historialSummary, QFrame[ventaCard=\"true\"] { background: %1; border: 1px solid %2;"
               " border-radius: 12px; }\n"
               "QPushButton[ventaHeader=\"true\"] { background: transparent; border: none; }\n"
               "QPushButton#historialClose { background: transparent; border: none; }\n"
               "QPushButton#saldarButton { background: %3; color: white; border: none; border-radius: 8px;"
               " padding: 8px 16px; font-size: 13px; font-weight: 700; }\n"
               "QPushButton#saldarButton:hover { background: %4; }\n"
               "QPushButton#historialAbonar { background: %5; color: white; border: none; border-radius: 10px;"
               " padding: 12px 20px; font-size: 14px; font-weight: 700; }\n"
               "QPushButton#historialAbonar:hover { background: %6; }\n")
        .arg(hex(Colors::heading), hex(Colors::darkLine), hex(Colors::success), hex(Colors::successDark),
             hex(Colors::primary), hex(Colors::primaryDark));
}

// Sales page dialogs
QString quantityField()
{
    // A large 28 px bold entry with a 12 px radius, against the 10 px of inputField().
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px; padding: 0 10px;"
                          " font-size: 28px; font-weight: 700; color: %3; }"
                          "QLineEdit:focus { border: 2px solid %4; }")
        .arg(hex(Colors::scaffold), hex(Colors::border), hex(Colors::heading), hex(Colors::primary));
}

QString clientSearchList()
{
    // Every item gets a bottom border as a separator; hover and selection share the light primary
    // fill.
    return QStringLiteral("QListWidget { background: transparent; border: none; outline: none; }"
                          "QListWidget::item { border-bottom: 1px solid %1; }"
                          "QListWidget::item:hover { background: %2; }"
                          "QListWidget::item:selected { background: %2; }")
        .arg(hex(Colors::border), hex(Colors::primaryLight));
}

// Cashier assistant.
QString cashierAssistantDialog()
{
    // Fifteen colours: the first arg() fills %1–%9 and the second %10–%15. The resultPanel's tone
    // property ("change" or "missing") picks its fill, and rules scoped to that tone recolour the
    // figures and title inside. Calculator keys are matched by calcKey: the bare [calcKey] rule
    // gives every key its shape and pressed colour, and the value picks its fill.
    return QStringLiteral(
               "#cashierAssistantDialog QLabel { background: transparent; color: %2; }\n"
               "QLabel#assistantIcon { color: %3; font-family: 'Material Icons'; font-size: 28px; }\n"
               "QLabel#assistantTitle { color: %4; font-size: 20px; font-weight: 700; }\n"
               "QLabel#assistantSubtitle, QLabel[assistantCaption=\"true\"] { color: %5; font-size: 12px;"
               " font-weight: 600; }\n"
               "QLabel#totalBsLabel { color: %4; font-size: 18px; font-weight: 700; }\n"
               "QFrame[assistantField=\"true\"] { background: %6; border: 1px solid %7; border-radius: 8px; }\n"
               "QFrame[assistantField=\"true\"] QLabel { color: %5; font-size: 15px; }\n"
               "QFrame[assistantField=\"true\"] QLineEdit, QLineEdit#totalField { background: transparent;"
               " border: none; color: %4; font-size: 16px; font-weight: 600; padding: 6px 2px; }\n"
               "QLineEdit#totalField { background: %6; border: 1px solid %7; border-radius: 8px;"
               " padding: 6px 10px; }\n"
               "QPushButton[assistantChip=\"true\"] { background: %7; color: %4; border: none; border-radius: 12px;"
               " padding: 5px 2px; font-size: 11px; font-weight: 600; }\n"
               "QPushButton[assistantChip=\"true\"]:hover { background: %8; }\n"
               "QFrame#resultPanel { background: %6; border: 1px solid %7; border-radius: 12px; }\n"
               "QFrame#resultPanel[tone=\"change\"] { background: %9; border-color: %10; }\n"
               "QFrame#resultPanel[tone=\"missing\"] { background: %11; border-color: %12; }\n"
               "QLabel#resultTitle { color: %4; font-size: 14px; font-weight: 700; }\n"
               "QLabel[resultFigure=\"true\"] { color: %4; font-size: 22px; font-weight: 700; }\n"
               "QFrame#resultPanel[tone=\"change\"] QLabel[resultFigure=\"true\"] { color: %10; }\n"
               "QFrame#resultPanel[tone=\"missing\"] QLabel#resultDolar { color: %12; }\n"
               "QFrame#resultPanel[tone=\"missing\"] QLabel#resultTitle { color: %12; }\n"
               "QPushButton#clearButton { background: transparent; color: %5; border: 1px solid %7;"
               " border-radius: 8px; padding: 10px 16px; font-weight: 600; }\n"
               "QPushButton#doneButton { background: %13; color: white; border: none; border-radius: 8px;"
               " padding: 10px 16px; font-weight: 700; }\n"
               "QPushButton#doneButton:hover { background: %14; }\n"
               "QFrame#calculatorColumn { background: %6; border-radius: 12px; }\n"
               "QLabel#calculatorTitle { color: %4; font-size: 14px; font-weight: 700; }\n"
               "QLineEdit#calcDisplay { background: %1; color: %4; border: 1px solid %7; border-radius: 8px;"
               " padding: 6px 8px; font-size: 22px; font-family: monospace; }\n"
               "QPushButton[useButton=\"true\"] { background: %7; color: %3; border: none; border-radius: 8px;"
               " padding: 6px; font-size: 12px; font-weight: 700; }\n"
               "QPushButton[calcKey] { border: none; border-radius: 8px; font-size: 16px; font-weight: 600; }\n"
               "QPushButton[calcKey=\"digit\"] { background: %1; color: %4; }\n"
               "QPushButton[calcKey=\"operation\"] { background: %13; color: white; }\n"
               "QPushButton[calcKey=\"clear\"] { background: %7; color: %15; }\n"
               "QPushButton[calcKey]:pressed { background: %14; }\n")
        .arg(hex(Colors::secondary), hex(Colors::darkText), hex(Colors::blueSky), hex(Colors::darkTextStrong),
             hex(Colors::hint), hex(Colors::assistantField), hex(Colors::darkLine), hex(Colors::caption),
             hex(Colors::assistantChangeFill))
        .arg(hex(Colors::successBright), hex(Colors::assistantMissingFill), hex(Colors::redAccent),
             hex(Colors::primary), hex(Colors::primaryDark), hex(Colors::assistantClearText));
}

} // namespace AppTheme::Sheets

// Inventory page.
namespace AppTheme::Sheets {
QString inventoryPage()
{
    // Looks are chosen by properties. invKind picks one of eight button kinds, and invRow together
    // with selected or keyFocus marks a row. invStatus gets a fill only when it equals one of the
    // three listed values exactly.
    return QStringLiteral(
               "InventoryScreen, QWidget#inventoryContent, QWidget#inventoryTabContent { background: %1; }\n"
               "QWidget#inventoryHeader { background: %2; border-bottom: 1px solid %3; }\n"
               "QFrame[invCard=\"true\"] { background: %2; border: 1px solid %3; border-radius: 14px; }\n"
               "QTabBar::tab { background: transparent; color: %4; border: none; border-bottom: 3px solid transparent;"
               " padding: 10px 18px; font-size: 14px; font-weight: 700; }\n"
               "QTabBar::tab:selected { color: %5; border-bottom: 3px solid %5; }\n"
               "QPushButton[invChip=\"true\"] { background: %2; color: %4; border: 1px solid %3; border-radius: 14px;"
               " padding: 5px 14px; font-size: 13px; font-weight: 600; }\n"
               "QPushButton[invChip=\"true\"]:checked { background: %5; color: %2; border: 1px solid %5; }\n"
               "QPushButton[invPage=\"true\"] { background: %2; color: %4; border: 1px solid %3; border-radius: 16px;"
               " min-width: 32px; max-width: 32px; min-height: 32px; max-height: 32px; font-weight: 700; }\n"
               "QPushButton[invPage=\"true\"]:checked { background: %5; color: %2; border: 1px solid %5; }\n"
               "QPushButton[invIcon=\"true\"] { background: transparent; border: none; border-radius: 16px;"
               " min-width: 32px; min-height: 32px; padding: 0; }\n"
               "QPushButton[invIcon=\"true\"]:hover { background: %6; }\n"
               "QPushButton[invIcon=\"true\"]:disabled { background: transparent; }\n"
               "QPushButton[invKind=\"minus\"] { background: %7; color: %8; border: none; border-radius: 10px;"
               " padding: 9px; font-weight: 700; }\n"
               "QPushButton[invKind=\"plus\"] { background: %9; color: %5; border: none; border-radius: 10px;"
               " padding: 9px; font-weight: 700; }\n"
               "QPushButton[invKind=\"restock\"] { background: %5; color: %2; border: none; border-radius: 10px;"
               " padding: 10px; font-weight: 700; }\n"
               "QPushButton[invKind=\"delete\"] { background: %8; color: %2; border: none; border-radius: 10px;"
               " padding: 10px; font-weight: 700; }\n"
               "QPushButton[invKind=\"outlined\"] { background: %2; color: %5; border: 1.5px solid %5;"
               " border-radius: 10px; padding: 10px; font-weight: 700; }\n"
               "QPushButton[invKind=\"primary\"] { background: %5; color: %2; border: none; border-radius: 10px;"
               " padding: 10px 16px; font-weight: 700; }\n"
               "QPushButton[invKind=\"clear\"] { background: %7; color: %8; border: none; border-radius: 10px;"
               " padding: 12px; font-weight: 700; }\n"
               "QPushButton[invKind=\"sync\"] { background: %9; color: %5; border: none; border-radius: 10px;"
               " padding: 12px; font-weight: 700; }\n"
               "QPushButton#inventoryUserChip { background: %1; border: 1px solid %3; border-radius: 20px;"
               " padding: 4px 12px; color: %10; font-weight: 600; }\n"
               "QFrame[invRow=\"true\"] { background: transparent; border-bottom: 1px solid %1; }\n"
               "QFrame[invRow=\"true\"][selected=\"true\"] { background: %9; }\n"
               "QFrame[invRow=\"true\"][keyFocus=\"true\"] { background: %6; border-bottom: 1px solid %5; }\n"
               "QFrame[invStatus=\"Agotado\"] { background: %7; border-radius: 8px; }\n"
               "QFrame[invStatus=\"Disponible\"] { background: %9; border-radius: 8px; }\n"
               "QFrame[invStatus=\"Stock bajo\"] { background: %11; border-radius: 8px; }\n"
               "QFrame#inventoryTile, QLabel[invAvatar=\"true\"] { background: %6; border-radius: 12px; color: %5;"
               " font-weight: 800; }\n"
               "QLabel[invAvatar=\"true\"] { border-radius: 22px; }\n"
               "QScrollArea { background: transparent; border: none; }\n"
               "QWidget#inventoryChips { background: transparent; }\n"
               "QFrame#inventoryDialog { background: %2; border-radius: 16px; }\n")
        .arg(hex(Colors::scaffold), hex(Colors::surface), hex(Colors::border), hex(Colors::body), hex(Colors::primary),
             hex(Colors::primaryLight), hex(Colors::dangerLight), hex(Colors::error), hex(Colors::mintPale),
             hex(Colors::heading), hex(Colors::amberPale));
}
} // namespace AppTheme::Sheets
