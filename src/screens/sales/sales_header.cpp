/*
 * Builds the sales page's header as one fixed-height row of title, branch chip, stretch, search
 * field with an F2 badge inside it, connection indicator, alerts bell with a count badge, and user
 * chip. User input leaves only through the Actions callbacks given at construction. The header
 * keeps pointers to the parts that redraw(), applyWidth() and setSearchText() later change. The
 * connection dot and text, and the badge, stay blank until the first redraw().
 */
#include "screens/sales/sales_header.h"

#include "screens/sales/panel_parts.h"
#include "theme/app_theme.h"
#include "widgets/tap_frame.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using SalesPanelParts::boxed;
using SalesPanelParts::hbox;
using UiKit::label;

namespace {
constexpr int kHeaderHeight = 70;
} // namespace

SalesHeader::SalesHeader(Actions actions, QWidget *parent) : QFrame(parent), _actions(std::move(actions))
{
    // `header` names this frame, so the building code reads as it would for a child frame.
    QFrame *header = this;
    header->setObjectName(QStringLiteral("salesHeader"));
    header->setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("salesHeader"), Colors::surface, 0, 0));
    header->setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(14);

    _title = label(QStringLiteral("Punto de Venta"), 20, 700, Colors::heading, header);
    _title->setObjectName(QStringLiteral("salesTitle"));
    row->addWidget(_title);

    // Kept in _branchChip so applyWidth() can hide it.
    auto *chip = boxed(QStringLiteral("branchChip"), Colors::muted, Colors::border, 16, header);
    _branchChip = chip;
    auto *chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(10, 4, 8, 4);
    chipRow->setSpacing(6);
    chipRow->addWidget(UiKit::iconLabel(Icons::store, 16, Colors::body, chip));
    chipRow->addWidget(label(QStringLiteral("Bodega Principal"), 13, 600, Colors::bodyStrong, chip));
    chipRow->addWidget(UiKit::iconLabel(Icons::expandMore, 16, Colors::caption, chip));
    // A fixed size keeps the chip at its content's width; the stretch after it takes the spare
    // room.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(chip, 0, Qt::AlignVCenter);
    row->addStretch(1);

    _searchField = UiKit::inputField(QStringLiteral("Buscar..."), Icons::search, header);
    _searchField->setObjectName(QStringLiteral("salesSearch"));
    _searchField->setMaximumWidth(240);
    _searchField->setMinimumWidth(140);
    // The badge is a child of the field, laid out by a layout set on the QLineEdit itself; the
    // stretch pushes it to the right edge.
    auto *f2 = label(QStringLiteral("F2"), 10, 700, Colors::caption, _searchField);
    f2->setObjectName(QStringLiteral("searchF2Badge"));
    f2->setStyleSheet(AppTheme::Sheets::fill(Colors::muted, 4) + QStringLiteral(" padding: 1px 5px;"));
    // Sizes the badge now so its size hint is ready for the text margin below.
    f2->adjustSize();
    auto *f2Layout = new QHBoxLayout(_searchField);
    f2Layout->setContentsMargins(0, 0, 8, 0);
    f2Layout->addStretch(1);
    f2Layout->addWidget(f2);
    // The right text margin is the badge width plus 8, the layout's right margin, so typed text
    // stops before the badge.
    _searchField->setTextMargins(0, 0, f2->sizeHint().width() + 8, 0);
    // Every change is forwarded, including one made by setSearchText(); this widget does not
    // debounce.
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString &text) { _actions.searchChanged(text); });
    connect(_searchField, &QLineEdit::selectionChanged, this, [this] { _actions.searchSelectionChanged(); });
    row->addWidget(_searchField, 1);

    // The dot gets its colour only in redraw().
    _connectionDot = new QFrame(header);
    _connectionDot->setObjectName(QStringLiteral("connectionDot"));
    _connectionDot->setFixedSize(10, 10);
    _connectionText = label(QString(), 13, 600, Colors::body, header);
    _connectionText->setObjectName(QStringLiteral("connectionText"));
    auto *connection = hbox(header, 6, {_connectionDot, _connectionText});
    connection->setObjectName(QStringLiteral("connectionIndicator"));
    row->addWidget(connection);

    // The box has no layout: the bell and its badge are placed by hand, and the badge at (24, 2)
    // sits over the bell's top-right corner.
    auto *bellBox = new QWidget(header);
    bellBox->setFixedSize(44, 44);
    auto *bell =
        UiKit::iconButton(QString(), Icons::notifications, Colors::body, QStringLiteral("alertsBell"), bellBox);
    bell->setStyleSheet(AppTheme::Sheets::ghostButton(Colors::body, QStringLiteral("8px"), 20, Colors::muted));
    bell->setIconSize(QSize(24, 24));
    bell->setGeometry(2, 4, 38, 38);
    connect(bell, &QPushButton::clicked, this, [this] { _actions.showAlerts(); });
    // Created after the bell, so as a later sibling it is drawn on top of it.
    _bellBadge = label(QString(), 9, 700, Colors::onPrimary, bellBox);
    _bellBadge->setObjectName(QStringLiteral("alertsBadge"));
    _bellBadge->setAlignment(Qt::AlignCenter);
    _bellBadge->setStyleSheet(AppTheme::Sheets::fill(Colors::danger, 8) + QStringLiteral(" padding: 0 3px;"));
    _bellBadge->setFixedHeight(16);
    _bellBadge->setMinimumWidth(16);
    _bellBadge->move(24, 2);
    row->addWidget(bellBox);

    // Created without a parent; adding it to the row at the end makes it a child of the header.
    auto *user = new TapFrame([this] { _actions.showSession(); });
    user->setObjectName(QStringLiteral("userChip"));
    auto *userRow = new QHBoxLayout(user);
    userRow->setContentsMargins(4, 2, 4, 2);
    userRow->setSpacing(8);
    // A 32-pixel square with a radius of 16 makes the avatar a circle.
    auto *avatar = label(QStringLiteral("AD"), 12, 700, Colors::onPrimary, user);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(32, 32);
    avatar->setStyleSheet(AppTheme::Sheets::fill(Colors::primary, 16));
    userRow->addWidget(avatar);
    // The name and its chevron are one widget, so applyWidth() hides them together.
    _userName = hbox(user, 4,
                     {label(QStringLiteral("Administrador"), 13, 600, Colors::bodyStrong, user),
                      UiKit::iconLabel(Icons::expandMore, 16, Colors::caption, user)});
    _userName->setObjectName(QStringLiteral("userName"));
    userRow->addWidget(_userName);
    row->addWidget(user);
}

void SalesHeader::setSearchText(const QString &text)
{
    // setText moves the cursor to the end and emits textChanged; skipping equal text keeps the
    // user's cursor when the catalogue panel's field echoes this one back.
    if (_searchField->text() != text)
        _searchField->setText(text);
}

void SalesHeader::redraw(bool online, int alertCount)
{
    _connectionDot->setStyleSheet(AppTheme::Sheets::fill(online ? Colors::primary : Colors::orange, 5));
    _connectionText->setText(online ? QStringLiteral("En línea") : QStringLiteral("Sin conexión"));
    // At 0 the badge is hidden, though its text is still set.
    _bellBadge->setVisible(alertCount > 0);
    _bellBadge->setText(QString::number(alertCount));
    _bellBadge->adjustSize();
}

void SalesHeader::applyWidth(int windowWidth)
{
    // At a 1100-pixel window, the title and user name are hidden, while the branch chip and
    // connection text are shown.
    _title->setVisible(windowWidth > 1150);
    _branchChip->setVisible(windowWidth > 1000);
    _connectionText->setVisible(windowWidth > 900);
    _userName->setVisible(windowWidth > 1250);
}
