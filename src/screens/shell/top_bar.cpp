/*
 * Draws the application's top bar: the business name, the business id with its prefix, a fixed
 * shortcut hint and the rate chip. The chip builds its text from the rate services' observable
 * values and refreshes it on each change through listener subscriptions. It tells a single tap
 * from a double tap with a one-shot timer, emitting tapped after the double-click interval or
 * doubleTapped at once. The chip holds the syncing state and spin angle, and StatusMark reads them
 * by reference when it paints.
 */
#include "screens/shell/top_bar.h"

#include "services/tasa_service.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The chip's status mark: a turning arc while syncing, else the sync symbol.
class StatusMark final : public QWidget {
public:
    // The references point into the owning RateChip, which is also the parent, so the mark is
    // destroyed with the fields it reads.
    StatusMark(const bool &syncing, const int &angle, QWidget *parent)
        : QWidget(parent), _syncing(syncing), _angle(angle)
    {
        setFixedSize(14, 14);
        // Presses over the mark pass through to the chip's tap handling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor blue = QColor::fromRgba(AppTheme::Colors::primary);
        if (_syncing) {
            p.setPen(QPen(blue, 1.8, Qt::SolidLine, Qt::RoundCap));
            // drawArc takes angles in 1/16 degree. A growing angle with a negated start turns the
            // 270° arc clockwise, leaving a 90° gap.
            p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -_angle * 16, 270 * 16);
        } else {
            AppTheme::drawIcon(p, QRectF(rect()), AppTheme::Icons::sync, blue);
        }
    }

private:
    const bool &_syncing;
    const int &_angle;
};
} // namespace

TopBar::TopBar(RateServices &services, QWidget *parent)
    : QWidget(parent), _name(new QLabel(this)), _id(new QLabel(this)), _chip(new RateChip(services, this))
{
    setObjectName(QStringLiteral("topBar"));
    setFixedHeight(kHeight);
    _name->setObjectName(QStringLiteral("businessName"));
    _name->setTextFormat(Qt::PlainText);
    _name->setFont(AppTheme::font(13, 700));
    _name->setStyleSheet(AppTheme::Sheets::text({.color = AppTheme::Colors::heading}));
    _id->setObjectName(QStringLiteral("businessId"));
    _id->setTextFormat(Qt::PlainText);
    _id->setFont(AppTheme::font(12, 500));
    _id->setStyleSheet(AppTheme::Sheets::text({.color = AppTheme::Colors::caption}));
    auto *shortcuts = new QLabel(shortcutsText(), this);
    shortcuts->setObjectName(QStringLiteral("shortcuts"));
    shortcuts->setTextFormat(Qt::PlainText);
    shortcuts->setFont(AppTheme::font(12, 500));
    shortcuts->setStyleSheet(AppTheme::Sheets::text({.color = AppTheme::Colors::caption}));

    auto *left = new QHBoxLayout;
    left->setSpacing(8);
    left->addWidget(_name);
    left->addWidget(_id);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->addLayout(left);
    row->addStretch(1);
    row->addWidget(shortcuts);
    row->addStretch(1);
    row->addWidget(_chip);
    // The bar starts with the default name and an empty id, which hides the id label.
    setBusiness(QStringLiteral("VelnorPOS"), QString());
}

QString TopBar::shortcutsText()
{
    return QStringLiteral("Atajos: [F2] Buscar  |  [F6] Asistente de Caja  |  [F12] Cobrar");
}

QString TopBar::formatBusinessId(const QString &id)
{
    // Only an id that starts with J, G or C after trimming and uppercasing is shown. For example,
    // " j-123 " becomes "RIF: J-123". Anything else, including empty, gives an empty string, which
    // hides the label.
    const QString clean = id.trimmed().toUpper();
    if (clean.startsWith(QLatin1Char('J')) || clean.startsWith(QLatin1Char('G')) || clean.startsWith(QLatin1Char('C')))
        return QStringLiteral("RIF: ") + clean;
    return QString();
}

void TopBar::setBusiness(const QString &name, const QString &id)
{
    _name->setText(name);
    const QString formatted = formatBusinessId(id);
    _id->setText(formatted.isEmpty() ? QString() : QStringLiteral("|  ") + formatted);
    _id->setVisible(!formatted.isEmpty());
}

void TopBar::setSyncing(bool syncing) { _chip->setSyncing(syncing); }

QString TopBar::businessNameText() const { return _name->text(); }

// A hidden id label reports an empty string.
QString TopBar::businessIdText() const { return _id->isHidden() ? QString() : _id->text(); }

void TopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // A 1 px border along the bottom edge.
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(AppTheme::Colors::border));
}

RateChip::RateChip(RateServices &services, QWidget *parent)
    : QWidget(parent), _services(services), _label(new QLabel(this))
{
    setObjectName(QStringLiteral("rateChip"));
    setCursor(Qt::PointingHandCursor);
    _label->setObjectName(QStringLiteral("rateChipText"));
    _label->setTextFormat(Qt::PlainText);
    _label->setFont(AppTheme::font(12, 600));
    _label->setStyleSheet(AppTheme::Sheets::text({.color = AppTheme::Colors::primaryDeep}));
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    _mark = new StatusMark(_syncing, _spinAngle, this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 3, 8, 3);
    row->setSpacing(6);
    row->addWidget(_label);
    row->addWidget(_mark);
    setFixedHeight(26);

    // The tap timer is started on release and stopped by a double click; tapped fires only if it
    // runs out.
    _singleTap.setSingleShot(true);
    connect(&_singleTap, &QTimer::timeout, this, &RateChip::tapped);
    // Ticks every 16 ms at 8° each, so a full turn takes 45 ticks, about 720 ms.
    _spin.setInterval(16);
    connect(&_spin, &QTimer::timeout, this, [this] {
        _spinAngle = (_spinAngle + 8) % 360;
        _mark->update();
    });
    _rateSub = services.tasa->addListener([this](const double &) { refresh(); });
    _typeSub = services.tasaType->addListener([this](const QString &) { refresh(); });
    // The default flag is optional: without it there is no subscription, and refresh treats it as
    // false.
    if (services.tasaIsDefault)
        _defaultSub = services.tasaIsDefault->addListener([this](const bool &) { refresh(); });
    refresh();
}

QString RateChip::chipText(const QString &label, double rate, const QString &code)
{
    // A type code containing "eur" gets €; every other code gets $. For example, label "Tasa",
    // rate 36.5 and code "eur" give "Tasa: 36.50 Bs/€".
    const QString sign = code.contains(QLatin1String("eur")) ? QStringLiteral("€") : QStringLiteral("$");
    return label + QStringLiteral(": ") + QString::number(rate, 'f', 2) + QStringLiteral(" Bs/") + sign;
}

QString RateChip::text() const { return _label->text(); }

void RateChip::refresh()
{
    const QString code = _services.tasaType->value();
    // The default-rate mark is added only when the flag exists and is true.
    const bool isDefault = _services.tasaIsDefault && _services.tasaIsDefault->value();
    _label->setText(chipText(_services.labelForType(code), _services.tasa->value(), code) +
                    (isDefault ? TasaService::defaultTasaMark() : QString()));
}

void RateChip::setSyncing(bool syncing)
{
    // A repeated state does nothing, so the timer is not started twice.
    if (_syncing == syncing)
        return;
    _syncing = syncing;
    if (syncing)
        _spin.start();
    else
        _spin.stop();
    _mark->update();
}

void RateChip::mousePressEvent(QMouseEvent *event)
{
    // A press that is not the second of a double tap starts a fresh tap.
    if (event->type() == QEvent::MouseButtonPress && !_singleTap.isActive())
        _swallowRelease = false;
}

void RateChip::mouseReleaseEvent(QMouseEvent *event)
{
    // A release with another button, or outside the chip, is ignored, so the tap never fires.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // This swallows the release that ends a double click, so it doesn't start a new single tap.
    if (_swallowRelease) {
        _swallowRelease = false;
        return;
    }
    // Waits one system double-click interval; a double click inside it stops the timer, so only
    // doubleTapped is emitted.
    _singleTap.start(QApplication::doubleClickInterval());
}

void RateChip::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _singleTap.stop();
    _swallowRelease = true;
    Q_EMIT doubleTapped();
}

void RateChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(AppTheme::Colors::primaryPale), 1));
    p.setBrush(QColor::fromRgba(AppTheme::Colors::primaryLight));
    // The half-pixel inset puts the 1 px pen on pixel centres, so the border is not clipped at the
    // edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
