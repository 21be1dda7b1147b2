#include "screens/reports/reports_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "models/buyer.h"
#include "screens/common/app_services.h"
#include "services/database_service.h"
#include "services/pdf_invoice_service.h"
#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/display_text.h"
#include "utils/identifiers.h"
#include "utils/number_text.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/figure_card.h"
#include "widgets/loading_stack.h"
#include "widgets/ui_kit.h"

#include <QAbstractListModel>
#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <memory>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;
using B = DatabaseService::Bound;

namespace {
constexpr int kMessageMs = 4000;

using DisplayText::dayText;
using DisplayText::money;
using DisplayText::twoDigits;

// HH:MM, local time.
QString timeText(const DateTime &when)
{
    const DateTime l = when.toLocal();
    return twoDigits(l.hour()) + QLatin1Char(':') + twoDigits(l.minute());
}

// yyyy-mm-dd HH:MM:SS, local time.
QString stampText(const DateTime &when)
{
    const DateTime l = when.toLocal();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(QString::number(l.year()).rightJustified(4, QLatin1Char('0')), twoDigits(l.month()), twoDigits(l.day()),
             twoDigits(l.hour()), twoDigits(l.minute()), twoDigits(l.second()));
}

QRgb toneColor(CashDifference::Tone tone)
{
    switch (tone) {
    case CashDifference::Tone::balanced:
        return Colors::success;
    case CashDifference::Tone::over:
        return Colors::primary;
    case CashDifference::Tone::short_:
        break;
    }
    return Colors::danger;
}

const char *toneName(CashDifference::Tone tone)
{
    switch (tone) {
    case CashDifference::Tone::balanced:
        return "balanced";
    case CashDifference::Tone::over:
        return "over";
    case CashDifference::Tone::short_:
        break;
    }
    return "short";
}

// Shows a difference in its label: text, colour and a "tone" property.
void showDifference(QLabel *target, const CashDifference &d, const QString &mark)
{
    target->setText(d.text(mark));
    target->setProperty("tone", QString::fromLatin1(toneName(d.tone())));
    UiKit::setLabelColor(target, toneColor(d.tone()));
}

// A row with the label in a fixed-width column and the value, bold, in the rest.
QWidget *detailRow(const QString &text, const QString &value, const QString &objectName, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    auto *caption = label(text, 13, 500, Colors::caption, row);
    caption->setFixedWidth(120);
    auto *shown = label(value, 13, 700, Colors::heading, row);
    shown->setObjectName(objectName);
    shown->setTextFormat(Qt::PlainText);
    shown->setWordWrap(true);
    line->addWidget(caption, 0, Qt::AlignTop);
    line->addWidget(shown, 1);
    return row;
}

// A row with the label at the left and the value at the right.
QLabel *sidedRow(QVBoxLayout *column, const QString &text, const QString &value, const QString &objectName, bool bold,
                 QWidget *parent, int size = 13)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto *caption = label(text, size, bold ? 800 : 500, bold ? Colors::heading : Colors::body, row);
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    auto *shown = label(value, size, bold ? 800 : 600, Colors::heading, row);
    shown->setObjectName(objectName);
    shown->setTextFormat(Qt::PlainText);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(caption, 1);
    line->addWidget(shown);
    column->addWidget(row);
    return shown;
}

QLabel *heading(QVBoxLayout *column, const QString &text, QWidget *parent)
{
    auto *l = label(text, 13, 800, Colors::heading, parent);
    column->addSpacing(8);
    column->addWidget(l);
    return l;
}

QPushButton *printIconButton(const QString &tooltip, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(tooltip);
    b->setProperty("reportsIconButton", true);
    b->setIcon(QIcon(UiKit::icon(Icons::print, Colors::primary, 22, parent)));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The prompt of an empty detail panel: an icon over two lines.
QWidget *prompt(char16_t icon, const QString &first, const QString &second, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->addStretch();
    auto *i = UiKit::iconLabel(icon, 56, Colors::borderStrong, box);
    i->setAlignment(Qt::AlignCenter);
    column->addWidget(i);
    for (const QString &text : {first, second}) {
        auto *l = label(text, 14, 600, Colors::hint, box);
        l->setAlignment(Qt::AlignCenter);
        column->addWidget(l);
    }
    column->addStretch();
    return box;
}

QFrame *panelCard(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setProperty("reportsCard", true);
    return frame;
}

// The date-range picker of "Personalizado": two month calendars within `bounds`, opened on
// `start`; completes with the picked days, or none when cancelled.
QCoro::Task<std::optional<ReportRange>> pickRange(ReportRange start, ReportRange bounds)
{
    auto *card = new DialogCard(QStringLiteral("rangePickerDialog"), {.margins = {24, 22, 24, 18},
                                                                      .spacing = 12,
                                                                      .styleSheet = AppTheme::Sheets::reportsDialog()});
    QVBoxLayout *column = card->column();
    card->addHeader({.title = label(QStringLiteral("Select range"), 20, 700, Colors::heading, card)});
    auto *calendars = new QHBoxLayout;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto calendar = [&](const QString &caption, const QString &name, QDate selected) {
        auto *box = new QVBoxLayout;
        box->addWidget(UiKit::fieldLabel(caption, card));
        auto *c = new QCalendarWidget(card);
        c->setObjectName(name);
        c->setLocale(english);
        c->setFirstDayOfWeek(Qt::Monday);
        c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        c->setDateRange(bounds.first, bounds.last);
        c->setSelectedDate(selected);
        c->setMinimumSize(300, 230);
        box->addWidget(c);
        calendars->addLayout(box);
        return c;
    };
    QCalendarWidget *from = calendar(QStringLiteral("Start date"), QStringLiteral("rangeStart"), start.first);
    QCalendarWidget *to = calendar(QStringLiteral("End date"), QStringLiteral("rangeEnd"), start.last);
    to->setMinimumDate(start.first);
    QObject::connect(from, &QCalendarWidget::selectionChanged, to,
                     [from, to] { to->setMinimumDate(from->selectedDate()); });
    column->addLayout(calendars);
    auto *cancel = UiKit::textButton(QStringLiteral("Cancel"), Colors::body, 10, 16, Colors::muted, card);
    cancel->setObjectName(QStringLiteral("rangeCancel"));
    auto *save = UiKit::textButton(QStringLiteral("Save"), Colors::primary, 10, 16, Colors::primaryLight, card);
    save->setObjectName(QStringLiteral("rangeSave"));
    card->addButtonRow({cancel, save});
    auto picked = std::make_shared<ReportRange>(start);
    card->closesWith(cancel, 0);
    QObject::connect(save, &QPushButton::clicked, card, [card, from, to, picked] {
        *picked = ReportRange{from->selectedDate(), std::max(from->selectedDate(), to->selectedDate())};
        DialogHost::close(card, 1);
    });
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .confirm = save});
    const int result = co_await std::move(showing);
    if (result != 1)
        co_return std::nullopt;
    co_return *picked;
}
} // namespace

// One row of the sales or closings list, as the list paints it.
struct ReportRow {
    enum class Badge { none, synced, pending };
    Badge badge = Badge::none;
    QString title;
    QString subtitle;
    QString amount;
    QString amountSub;
};

// The rows of a list: the title as the display text, the rest in roles of their own. A row's texts
// are made when the list asks for them (the rows it paints), not for every row up front; the
// last one made is kept, since the list asks for each of its roles in turn.
class ReportRowsModel final : public QAbstractListModel {
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, AmountRole, AmountSubRole, BadgeRole, SelectedRole };

    explicit ReportRowsModel(QObject *parent) : QAbstractListModel(parent) {}

    // `count` rows, row i made by `rowAt(i)`; `rowAt` reads what outlives the model's next reset.
    void setRows(int count, std::function<ReportRow(int)> rowAt, int selected)
    {
        beginResetModel();
        _count = count;
        _rowAt = std::move(rowAt);
        _selected = selected;
        _madeRow = -1;
        endResetModel();
    }
    void setSelected(int row)
    {
        const int before = _selected;
        _selected = row;
        for (int r : {before, row})
            if (r >= 0 && r < rowCount())
                Q_EMIT dataChanged(index(r), index(r));
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : _count; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (role == SelectedRole)
            return index.row() == _selected;
        if (role != Qt::DisplayRole && role != SubtitleRole && role != AmountRole && role != AmountSubRole &&
            role != BadgeRole)
            return {};
        if (_madeRow != index.row()) {
            _made = _rowAt(index.row());
            _madeRow = index.row();
        }
        switch (role) {
        case Qt::DisplayRole:
            return _made.title;
        case SubtitleRole:
            return _made.subtitle;
        case AmountRole:
            return _made.amount;
        case AmountSubRole:
            return _made.amountSub;
        default:
            return static_cast<int>(_made.badge);
        }
    }

private:
    int _count = 0;
    std::function<ReportRow(int)> _rowAt;
    int _selected = -1;
    mutable int _madeRow = -1;
    mutable ReportRow _made;
};

namespace {
// Paints a list row: a status badge or the closings' icon, the title cut with an ellipsis over
// its subtitle, the amounts at the right and a thin divider below.
class ReportRowDelegate final : public QStyledItemDelegate {
public:
    ReportRowDelegate(char16_t icon, QObject *parent) : QStyledItemDelegate(parent), _icon(icon) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 62}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        using R = ReportRowsModel;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (index.data(R::SelectedRole).toBool())
            p->fillRect(r, QColor::fromRgba(Colors::primaryLight));
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor::fromRgba(Colors::border));

        int x = r.left() + 14;
        const auto badge = static_cast<ReportRow::Badge>(index.data(R::BadgeRole).toInt());
        if (badge == ReportRow::Badge::none) {
            AppTheme::drawIcon(*p, QRectF(x, r.center().y() - 12, 24, 24), _icon, QColor::fromRgba(Colors::primary));
            x += 36;
        } else {
            const bool synced = badge == ReportRow::Badge::synced;
            const QColor tint = QColor::fromRgba(synced ? Colors::success : Colors::amber);
            QColor fill = tint;
            fill.setAlpha(36);
            const QRectF box(x, r.center().y() - 11, 44, 22);
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            p->fillPath(path, fill);
            QFont f(AppTheme::fontFamily());
            f.setPixelSize(11);
            f.setWeight(QFont::Bold);
            p->setFont(f);
            p->setPen(tint);
            p->drawText(box, Qt::AlignCenter, synced ? QStringLiteral("Sinc") : QStringLiteral("Pend"));
            x += 56;
        }

        QFont amountFont(AppTheme::fontFamily());
        amountFont.setPixelSize(14);
        amountFont.setWeight(QFont::Bold);
        QFont smallFont(AppTheme::fontFamily());
        smallFont.setPixelSize(12);
        const QString amount = index.data(R::AmountRole).toString();
        const QString amountSub = index.data(R::AmountSubRole).toString();
        const int right = r.right() - 14;
        const int amountWidth = std::max(QFontMetrics(amountFont).horizontalAdvance(amount),
                                         QFontMetrics(smallFont).horizontalAdvance(amountSub));
        const int top = r.top() + 10;
        p->setFont(amountFont);
        p->setPen(QColor::fromRgba(Colors::heading));
        p->drawText(QRect(right - amountWidth, top, amountWidth, 20), Qt::AlignRight | Qt::AlignVCenter, amount);
        p->setFont(smallFont);
        p->setPen(QColor::fromRgba(Colors::caption));
        p->drawText(QRect(right - amountWidth, top + 22, amountWidth, 18), Qt::AlignRight | Qt::AlignVCenter,
                    amountSub);

        const int textWidth = std::max(0, right - amountWidth - 12 - x);
        QFont titleFont(AppTheme::fontFamily());
        titleFont.setPixelSize(14);
        titleFont.setWeight(QFont::DemiBold);
        p->setFont(titleFont);
        p->setPen(QColor::fromRgba(Colors::heading));
        p->drawText(QRect(x, top, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(titleFont).elidedText(index.data().toString(), Qt::ElideRight, textWidth));
        p->setFont(smallFont);
        p->setPen(QColor::fromRgba(Colors::caption));
        p->drawText(
            QRect(x, top + 22, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(smallFont).elidedText(index.data(R::SubtitleRole).toString(), Qt::ElideRight, textWidth));
        p->restore();
    }

private:
    char16_t _icon;
};

QListView *rowsView(ReportRowsModel *model, char16_t icon, const QString &objectName, QWidget *parent)
{
    auto *view = new QListView(parent);
    view->setObjectName(objectName);
    view->setModel(model);
    view->setItemDelegate(new ReportRowDelegate(icon, view));
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return view;
}

// A list panel: its title, the rows and the text shown instead when there are none.
QFrame *listPanel(const QString &title, QListView *view, QLabel **empty, const QString &emptyText, QWidget *parent)
{
    QFrame *frame = panelCard(parent);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 16, 0, 8);
    column->setSpacing(8);
    auto *t = label(title, 16, 800, Colors::heading, frame);
    t->setContentsMargins(18, 0, 18, 0);
    column->addWidget(t);
    column->addWidget(UiKit::divider(frame));
    view->setParent(frame);
    column->addWidget(view, 1);
    *empty = label(emptyText, 14, 500, Colors::hint, frame);
    (*empty)->setObjectName(view->objectName() + QStringLiteral("Empty"));
    (*empty)->setAlignment(Qt::AlignCenter);
    column->addWidget(*empty, 1);
    return frame;
}

// A detail panel's frame: the heading with its print button, the rows scrolling under it and the
// full-width print button at the bottom. Returns the rows' column.
QVBoxLayout *detailFrame(QWidget *panel, const QString &title, const QString &tooltip, const QString &rowsName,
                         QPushButton **iconButton, QPushButton **fullButton, const QString &buttonText)
{
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(label(title, 16, 800, Colors::heading, panel), 1);
    *iconButton = printIconButton(tooltip, rowsName + QStringLiteral("PrintIcon"), panel);
    head->addWidget(*iconButton);
    column->addLayout(head);
    column->addWidget(UiKit::divider(panel));
    auto *scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget(scroll);
    rows->setObjectName(rowsName);
    auto *rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 6, 0);
    rowsColumn->setSpacing(2);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    *fullButton =
        UiKit::iconButton(buttonText, Icons::print, Colors::onPrimary, rowsName + QStringLiteral("Print"), panel);
    (*fullButton)->setStyleSheet(AppTheme::Sheets::primaryButton());
    (*fullButton)->setMinimumHeight(44);
    column->addWidget(*fullButton);
    return rowsColumn;
}
} // namespace

ReportsScreen::ReportsScreen(ObservableValue<int> &activeIndexNotifier, SalesServices &sales, DesktopServices &desktop,
                             QWidget *parent)
    : ActivatablePage(Page::Reports, &activeIndexNotifier, parent), _sales(sales), _desktop(desktop),
      _db(sales.database)
{
    _selectedRange = *ReportRange::forFilter(_selectedFilter, localDate(DateTime::now()));
    _buildLayout();
    if (isActivePage())
        _loadData();
}

ReportsScreen::~ReportsScreen() = default;

void ReportsScreen::activated()
{
    _loadData();
}

void ReportsScreen::_showMessage(const QString &text)
{
    _desktop.showMessage(this, text, Snackbar::Kind::Info, kMessageMs);
}

// ---- layout ----

void ReportsScreen::_buildLayout()
{
    setStyleSheet(AppTheme::Sheets::reportsPage());
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _stack = new LoadingStack(this);
    outer->addWidget(_stack);
    _stack->spinner()->setObjectName(QStringLiteral("reportsSpinner"));

    auto *content = new QWidget(_stack);
    content->setObjectName(QStringLiteral("reportsContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 24, 28, 20);
    column->setSpacing(14);
    column->addWidget(_buildHeader());

    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(4);
    const QStringList tabNames = {QStringLiteral("Ventas y Auditoría"), QStringLiteral("Historial de Cierres Z")};
    for (int i = 0; i < tabNames.size(); ++i) {
        auto *tab = new QPushButton(tabNames[i], content);
        tab->setObjectName(i == 0 ? QStringLiteral("tabVentas") : QStringLiteral("tabCierres"));
        tab->setProperty("reportsTab", true);
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        connect(tab, &QPushButton::clicked, this, [this, i] { _showTab(i); });
        _tabs << tab;
        tabRow->addWidget(tab);
    }
    tabRow->addStretch();
    column->addLayout(tabRow);
    _tabPages = new QStackedWidget(content);
    _tabPages->addWidget(_buildVentasTab());
    _tabPages->addWidget(_buildCierresTab());
    column->addWidget(_tabPages, 1);
    _stack->setContent(content);
    _showTab(0);
    _setLoading(true);
}

QWidget *ReportsScreen::_buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(QStringLiteral("Reportes y Auditoría Fiscal"), 26, 800, Colors::heading, header));
    titles->addWidget(label(QStringLiteral("Historial de facturación de Forma Libre y conciliación de caja"), 14, 500,
                            Colors::caption, header));
    row->addLayout(titles, 1);
    auto *cierre = UiKit::iconButton(QStringLiteral("Cierre de Caja"), Icons::pointOfSale, Colors::onPrimary,
                                     QStringLiteral("cierreCajaButton"), header);
    auto *sync = UiKit::iconButton(QStringLiteral("Sincronizar Pendientes"), Icons::cloudUpload, Colors::primary,
                                   QStringLiteral("syncButton"), header);
    connect(cierre, &QPushButton::clicked, this, [this] { _showCierreCajaDialog(); });
    connect(sync, &QPushButton::clicked, this, [this] { _syncPendientes(); });
    row->addWidget(cierre);
    row->addSpacing(8);
    row->addWidget(sync);
    return header;
}

FigureCard *ReportsScreen::_buildKpiCard(const QString &title, const QString &objectName, char16_t icon, QRgb color)
{
    auto *card = new FigureCard(title, icon, color,
                                {.margins = {16, 14, 14, 14},
                                 .title = {12, 600, Colors::caption},
                                 .value = {20, 800, Colors::heading},
                                 .subtitle = {11, 500, Colors::hint},
                                 .badgeShape = UiKit::IconBadge::Shape::roundedSquare},
                                this);
    card->setProperty("reportsCard", true);
    card->valueLabel()->setObjectName(objectName);
    card->subtitleLabel()->setObjectName(objectName + QStringLiteral("Sub"));
    return card;
}

QWidget *ReportsScreen::_buildVentasTab()
{
    auto *tab = new QWidget(this);
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(14);

    auto *filters = new QHBoxLayout;
    filters->setSpacing(8);
    const QStringList names = {QStringLiteral("Hoy"), QStringLiteral("Esta Semana"), QStringLiteral("Este Mes"),
                               QStringLiteral("Personalizado")};
    for (const QString &name : names) {
        auto *chip = new QPushButton(name, tab);
        chip->setObjectName(QStringLiteral("chip") + QString(name).remove(QLatin1Char(' ')));
        chip->setProperty("reportsChip", true);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        if (name == QLatin1String("Personalizado")) {
            chip->setIcon(QIcon(UiKit::icon(Icons::calendarToday, Colors::body, 16, tab)));
            chip->setIconSize(QSize(16, 16));
        }
        connect(chip, &QPushButton::clicked, this, [this, name] {
            for (QPushButton *c : _chips)
                c->setChecked(c->text() == _selectedFilter);
            _selectFilter(name);
        });
        _chips << chip;
        filters->addWidget(chip);
    }
    filters->addStretch();
    _rangeLabel = label(QString(), 13, 600, Colors::body, tab);
    _rangeLabel->setObjectName(QStringLiteral("rangeLabel"));
    filters->addWidget(_rangeLabel);
    column->addLayout(filters);

    auto *kpis = new QHBoxLayout;
    kpis->setSpacing(14);
    _kpiTotal = _buildKpiCard(QStringLiteral("Total Facturado (Bs)"), QStringLiteral("kpiTotalBs"), Icons::money,
                              Colors::primary);
    kpis->addWidget(_kpiTotal);
    _kpiEfectivo = _buildKpiCard(QStringLiteral("Caja Efectivo USD"), QStringLiteral("kpiEfectivo"), Icons::payments,
                                 Colors::success);
    kpis->addWidget(_kpiEfectivo);
    _kpiEfectivo->setSubtitle(QStringLiteral("Total en divisas físicas"));
    _kpiPagoMovil = _buildKpiCard(QStringLiteral("Caja Pago Móvil"), QStringLiteral("kpiPagoMovil"),
                                  Icons::phoneAndroid, Colors::orange);
    kpis->addWidget(_kpiPagoMovil);
    _kpiPagoMovil->setSubtitle(QStringLiteral("Total recibido en bolívares"));
    _kpiFacturas = _buildKpiCard(QStringLiteral("Facturas Emitidas"), QStringLiteral("kpiFacturas"), Icons::receipt,
                                 Colors::primaryDeep);
    kpis->addWidget(_kpiFacturas);
    _kpiFacturas->setSubtitle(QStringLiteral("Ventas locales registradas"));
    column->addLayout(kpis);

    auto *panels = new QHBoxLayout;
    panels->setSpacing(14);
    _ventasModel = new ReportRowsModel(this);
    _ventasList = rowsView(_ventasModel, Icons::receipt, QStringLiteral("ventasList"), tab);
    connect(_ventasList, &QListView::clicked, this, [this](const QModelIndex &i) { _selectVentaRow(i.row()); });
    panels->addWidget(listPanel(QStringLiteral("Registro de Transacciones"), _ventasList, &_ventasEmpty,
                                QStringLiteral("No hay ventas en este rango de fechas."), tab),
                      5);
    QFrame *detail = panelCard(tab);
    detail->setObjectName(QStringLiteral("auditCard"));
    _auditHost = new QVBoxLayout(detail);
    _auditHost->setContentsMargins(0, 0, 0, 0);
    panels->addWidget(detail, 4);
    column->addLayout(panels, 1);
    return tab;
}

QWidget *ReportsScreen::_buildCierresTab()
{
    auto *tab = new QWidget(this);
    auto *panels = new QHBoxLayout(tab);
    panels->setContentsMargins(0, 6, 0, 0);
    panels->setSpacing(14);
    _cierresModel = new ReportRowsModel(this);
    _cierresList = rowsView(_cierresModel, Icons::inventory, QStringLiteral("cierresList"), tab);
    connect(_cierresList, &QListView::clicked, this, [this](const QModelIndex &i) { _selectCierreRow(i.row()); });
    panels->addWidget(listPanel(QStringLiteral("Historial de Arqueos y Cierres Z"), _cierresList, &_cierresEmpty,
                                QStringLiteral("No hay cierres de caja registrados todavía."), tab),
                      5);
    QFrame *detail = panelCard(tab);
    detail->setObjectName(QStringLiteral("cierreCard"));
    _cierreHost = new QVBoxLayout(detail);
    _cierreHost->setContentsMargins(0, 0, 0, 0);
    panels->addWidget(detail, 4);
    return tab;
}

void ReportsScreen::_showTab(int index)
{
    for (int i = 0; i < _tabs.size(); ++i)
        _tabs[i]->setChecked(i == index);
    _tabPages->setCurrentIndex(index);
}

void ReportsScreen::_setLoading(bool loading)
{
    _isLoading = loading;
    _stack->setLoading(loading);
}

// ---- loads and figures ----

QCoro::Task<void> ReportsScreen::_loadData()
{
    QPointer<ReportsScreen> self(this);
    DatabaseService *db = _db;
    const ReportRange range = _selectedRange;
    const int generation = ++_loadGeneration;
    _setLoading(true);
    std::vector<Venta> ventas;
    std::vector<CierreCaja> cierres;
    try {
        if (!db)
            throw StateError(QStringLiteral("no store is open"));
        auto readingVentas = db->getVentaFiguresBetween(range.from(), B::Included, range.until(), B::Excluded);
        ventas = co_await std::move(readingVentas);
        auto readingCierres = db->getAllCierreCajas();
        cierres = co_await std::move(readingCierres);
    } catch (...) {
        // The progress indicator stays until a later load completes.
        Log::line(QStringLiteral("Error al cargar los reportes: ") + errorText(std::current_exception()));
        co_return;
    }
    if (!self || generation != self->_loadGeneration)
        co_return;
    _filteredVentas = std::move(ventas);
    _cierres = std::move(cierres);
    _refilter();
    _setLoading(false);
    ++_loadCount;
}

QCoro::Task<void> ReportsScreen::_readVentas()
{
    QPointer<ReportsScreen> self(this);
    DatabaseService *db = _db;
    const ReportRange range = _selectedRange;
    const int generation = ++_loadGeneration;
    std::vector<Venta> ventas;
    try {
        if (!db)
            throw StateError(QStringLiteral("no store is open"));
        auto reading = db->getVentaFiguresBetween(range.from(), B::Included, range.until(), B::Excluded);
        ventas = co_await std::move(reading);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        Log::line(QStringLiteral("Error al cargar las ventas: ") + text);
        if (self)
            self->_desktop.showMessage(self, QStringLiteral("Error al cargar las ventas: ") + text,
                                       Snackbar::Kind::Error, kMessageMs);
        co_return;
    }
    if (!self || generation != self->_loadGeneration)
        co_return;
    _filteredVentas = std::move(ventas);
    _refilter();
}

void ReportsScreen::_refilter()
{
    _figures = ReportFigures::of(_filteredVentas);
    _selectedVenta = _filteredVentas.empty() ? std::nullopt : std::optional<Venta>(_filteredVentas.front());
    _linesReadFor.clear(); // read again: the sale may have changed since
    _selectedCierre = _cierres.empty() ? std::nullopt : std::optional<CierreCaja>(_cierres.front());
    _redrawVentas();
    _redrawCierres();
}

QCoro::Task<void> ReportsScreen::_selectFilter(QString filter)
{
    // A tap on the chip already selected does nothing, "Personalizado" included.
    if (filter == _selectedFilter)
        co_return;
    if (filter == QLatin1String("Personalizado")) {
        auto picking = _selectCustomDateRange();
        co_await std::move(picking);
        co_return;
    }
    const std::optional<ReportRange> range = ReportRange::forFilter(filter, localDate(DateTime::now()));
    if (!range)
        co_return;
    _selectedFilter = filter;
    _selectedRange = *range;
    auto reading = _readVentas();
    co_await std::move(reading);
}

QCoro::Task<void> ReportsScreen::_selectCustomDateRange()
{
    QPointer<ReportsScreen> self(this);
    const QDate today = localDate(DateTime::now());
    std::optional<ReportRange> picked;
    try {
        auto picking = pickRange(ReportRange::pickerStart(_selectedRange, today), ReportRange::selectable(today));
        picked = co_await std::move(picking);
    } catch (...) {
        Log::line(QStringLiteral("Error en el selector de fechas: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (!picked) {
        _redrawVentas(); // the chips as they were
        co_return;
    }
    _selectedFilter = QStringLiteral("Personalizado");
    _selectedRange = *picked;
    auto reading = _readVentas();
    co_await std::move(reading);
}

void ReportsScreen::_selectVentaRow(int row)
{
    if (row < 0 || row >= static_cast<int>(_filteredVentas.size()))
        return;
    _selectedVenta = _filteredVentas[static_cast<size_t>(row)];
    _linesReadFor.clear();
    _ventasModel->setSelected(row);
    _redrawAuditPanel();
}

void ReportsScreen::_selectCierreRow(int row)
{
    if (row < 0 || row >= static_cast<int>(_cierres.size()))
        return;
    _selectedCierre = _cierres[static_cast<size_t>(row)];
    _cierresModel->setSelected(row);
    _redrawCierrePanel();
}

// ---- the sales tab ----

void ReportsScreen::_redrawVentas()
{
    for (QPushButton *chip : _chips)
        chip->setChecked(chip->text() == _selectedFilter);
    _rangeLabel->setText(QStringLiteral("Rango: ") + _selectedRange.text());
    _kpiTotal->setValue(QStringLiteral("Bs. ") + money(_figures.totalBs));
    _kpiTotal->setSubtitle(QStringLiteral("Ref. $") + money(_figures.totalUsd));
    _kpiEfectivo->setValue(QStringLiteral("$") + money(_figures.totalEfectivoUsd));
    _kpiPagoMovil->setValue(QStringLiteral("Bs. ") + money(_figures.totalPagoMovilBs));
    _kpiFacturas->setValue(QString::number(_figures.facturasEmitidas));

    int selected = -1;
    if (_selectedVenta)
        for (size_t i = 0; i < _filteredVentas.size() && selected < 0; ++i)
            if (_filteredVentas[i].id == _selectedVenta->id)
                selected = static_cast<int>(i);
    _ventasModel->setRows(
        static_cast<int>(_filteredVentas.size()),
        [this](int i) {
            const Venta &v = _filteredVentas[static_cast<size_t>(i)];
            return ReportRow{
                .badge = v.sincronizado ? ReportRow::Badge::synced : ReportRow::Badge::pending,
                .title = Buyer::nameOf(v),
                .subtitle = dayText(v.fechaVenta) + QLatin1Char(' ') + timeText(v.fechaVenta) + QStringLiteral(" • ") +
                            (v.nroFactura ? QStringLiteral("FACT. N° ") + Identifiers::invoiceNumberText(*v.nroFactura)
                                          : QStringLiteral("Venta Sin Factura")),
                .amount = CurrencyFormatter::toBs(v.totalDolar * v.tasaBcvUsada),
                .amountSub = QStringLiteral("$") + money(v.totalDolar)};
        },
        selected);
    _ventasList->setVisible(!_filteredVentas.empty());
    _ventasEmpty->setVisible(_filteredVentas.empty());
    _redrawAuditPanel();
}

QCoro::Task<void> ReportsScreen::_readAuditedLines()
{
    // The list holds the sales without their lines; the audited one is read whole.
    QPointer<ReportsScreen> self(this);
    const QString id = _selectedVenta->id;
    std::optional<Venta> whole;
    try {
        if (_db) {
            auto reading = _db->getVentaById(id);
            whole = co_await std::move(reading);
        }
    } catch (...) {
        Log::line(QStringLiteral("Error al leer la venta: ") + errorText(std::current_exception()));
    }
    if (!self || !_selectedVenta || _selectedVenta->id != id)
        co_return;
    if (whole)
        _selectedVenta = std::move(*whole);
    _linesReadFor = id;
    _redrawAuditPanel();
}

void ReportsScreen::_redrawAuditPanel()
{
    if (_selectedVenta && _linesReadFor != _selectedVenta->id) {
        _readAuditedLines();
        return;
    }
    // The split the receipt prints: the shop's IVA rate and mode, exempt lines apart.
    PdfReceiptSettings settings;
    if (_selectedVenta) {
        try {
            settings = PdfInvoiceService::readReceiptSettings();
        } catch (...) {
            Log::line(QStringLiteral("Error al leer la configuración del IVA: ") + errorText(std::current_exception()));
        }
    }
    // A new list (another range, a reload) mostly audits the same sale as before, read again
    // unchanged: the panel shown already says all of it.
    AuditShown shown{_selectedVenta, settings.iva, settings.modoIva};
    if (_auditPanel && _auditShown == shown)
        return;
    _auditShown = std::move(shown);
    delete _auditPanel;
    _auditPanel = new QWidget;
    _auditPanel->setObjectName(QStringLiteral("auditPanel"));
    _auditHost->addWidget(_auditPanel);
    if (!_selectedVenta) {
        auto *column = new QVBoxLayout(_auditPanel);
        column->addWidget(prompt(Icons::receipt, QStringLiteral("Seleccione una venta"),
                                 QStringLiteral("para auditar fiscalmente"), _auditPanel));
        return;
    }
    const Venta v = *_selectedVenta;
    QPushButton *iconButton = nullptr;
    QPushButton *fullButton = nullptr;
    QVBoxLayout *rows =
        detailFrame(_auditPanel, QStringLiteral("Auditoría Fiscal"), QStringLiteral("Reimprimir factura"),
                    QStringLiteral("auditRows"), &iconButton, &fullButton, QStringLiteral("Reimprimir Factura Fiscal"));
    QWidget *host = rows->parentWidget();
    for (QPushButton *b : {iconButton, fullButton})
        connect(b, &QPushButton::clicked, this, [this, v] { _reimprimirFactura(v); });

    const QString numero = v.nroFactura ? Identifiers::invoiceNumberText(*v.nroFactura) : QStringLiteral("N/A");
    rows->addWidget(detailRow(QStringLiteral("N° Factura:"), numero, QStringLiteral("auditFactura"), host));
    rows->addWidget(detailRow(QStringLiteral("N° Control:"), v.nroFactura ? QStringLiteral("00-") + numero : numero,
                              QStringLiteral("auditControl"), host));
    rows->addWidget(detailRow(QStringLiteral("Cliente:"), Buyer::nameOf(v), QStringLiteral("auditCliente"), host));
    rows->addWidget(detailRow(QStringLiteral("RIF / C.I.:"), Buyer::rifOf(v), QStringLiteral("auditRif"), host));
    rows->addWidget(detailRow(QStringLiteral("Fecha:"), stampText(v.fechaVenta), QStringLiteral("auditFecha"), host));
    rows->addWidget(detailRow(QStringLiteral("Tasa de Cambio:"),
                              QStringLiteral("Bs. ") + CurrencyFormatter::toTasa(v.tasaBcvUsada),
                              QStringLiteral("auditTasa"), host));

    const SaleAudit audit = SaleAudit::of(v, settings.iva, settings.modoIva);
    const double rate = v.tasaBcvUsada;

    heading(rows, QStringLiteral("Detalle de Productos:"), host);
    if (audit.items.isEmpty()) {
        auto *note = new QWidget(host);
        auto *line = new QHBoxLayout(note);
        line->setContentsMargins(0, 4, 0, 4);
        line->addWidget(UiKit::iconLabel(Icons::info, 16, Colors::hint, note));
        auto *text =
            label(QStringLiteral("Detalle de productos no disponible para esta venta."), 12, 500, Colors::hint, note);
        text->setObjectName(QStringLiteral("auditNoLines"));
        text->setWordWrap(true);
        line->addWidget(text, 1);
        rows->addWidget(note);
    }
    int n = 0;
    for (const PdfItem &item : audit.items) {
        sidedRow(rows,
                 item.nombre + QStringLiteral(" x") + QString::number(item.cantidad) + QStringLiteral(" (Bs. ") +
                     money(item.precioUnitario * rate) + QLatin1Char(')'),
                 QStringLiteral("Bs. ") + money(item.subtotal * rate), QStringLiteral("auditLine%1").arg(n++), false,
                 host, 12);
    }

    rows->addSpacing(6);
    rows->addWidget(UiKit::divider(host));
    const QString ratePct = money(settings.iva) + QLatin1Char('%');
    if (audit.tax.exento > 0)
        sidedRow(rows, QStringLiteral("Monto Exento:"), QStringLiteral("Bs. ") + money(audit.tax.exento),
                 QStringLiteral("auditExento"), false, host);
    sidedRow(rows, QStringLiteral("Base Imponible (BI ") + ratePct + QStringLiteral("):"),
             QStringLiteral("Bs. ") + money(audit.tax.base - audit.tax.exento), QStringLiteral("auditBase"), false,
             host);
    sidedRow(rows, QStringLiteral("IVA G (") + ratePct + QStringLiteral("):"),
             QStringLiteral("Bs. ") + money(audit.tax.iva), QStringLiteral("auditIva"), false, host);
    if (audit.recargoBs > 0)
        sidedRow(rows, QStringLiteral("Recargo por Comisión:"), QStringLiteral("Bs. ") + money(audit.recargoBs),
                 QStringLiteral("auditRecargo"), false, host);
    sidedRow(rows, QStringLiteral("Total Factura:"), QStringLiteral("Bs. ") + money(audit.totalBs),
             QStringLiteral("auditTotal"), true, host);
    sidedRow(rows, QStringLiteral("Total Ref. USD:"), QStringLiteral("$") + money(v.totalDolar),
             QStringLiteral("auditTotalUsd"), false, host);

    heading(rows, QStringLiteral("Conciliación de Pagos:"), host);
    sidedRow(rows, QStringLiteral("Efectivo USD:"), QStringLiteral("$") + money(v.pagoEfectivoDolar),
             QStringLiteral("auditEfectivo"), false, host);
    sidedRow(rows, QStringLiteral("Pago Móvil Bs:"), QStringLiteral("Bs. ") + money(v.pagoMobileBs),
             QStringLiteral("auditPagoMovil"), false, host);
    sidedRow(rows, QStringLiteral("Vuelto Bs:"), QStringLiteral("Bs. ") + money(v.vueltoBs),
             QStringLiteral("auditVuelto"), false, host);
    rows->addStretch();
}

QCoro::Task<void> ReportsScreen::_reimprimirFactura(Venta venta)
{
    const QList<PdfItem> items = SaleAudit::parseVentaItems(venta);
    const int64_t numero = SaleTexts::reprintNumber(venta);
    _showMessage(QStringLiteral("Generando ticket de Factura N° ") + Identifiers::invoiceNumberText(numero) +
                 QStringLiteral("..."));
    const QString name = Buyer::nameOf(venta);
    const QString rif = Buyer::rifOf(venta);
    try {
        auto printing = PdfInvoiceService::imprimirYGenerarPdf(std::move(venta), items, numero, name, rif);
        co_await std::move(printing);
    } catch (...) {
        Log::line(QStringLiteral("Error al imprimir PDF: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<void> ReportsScreen::_syncPendientes()
{
    QPointer<ReportsScreen> self(this);
    _showMessage(QStringLiteral("Sincronizando ventas pendientes..."));
    try {
        auto syncing = _sales.syncPendingVentas();
        co_await std::move(syncing);
    } catch (...) {
        Log::line(QStringLiteral("Error al sincronizar: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    auto loading = _loadData();
    co_await std::move(loading);
}

// ---- the closings tab ----

void ReportsScreen::_redrawCierres()
{
    int selected = -1;
    if (_selectedCierre)
        for (size_t i = 0; i < _cierres.size() && selected < 0; ++i)
            if (_cierres[i].localId == _selectedCierre->localId)
                selected = static_cast<int>(i);
    _cierresModel->setRows(
        static_cast<int>(_cierres.size()),
        [this](int i) {
            const CierreCaja &c = _cierres[static_cast<size_t>(i)];
            return ReportRow{.badge = ReportRow::Badge::none,
                             .title = QStringLiteral("Cierre del ") + dayText(c.fechaCierre) + QLatin1Char(' ') +
                                      timeText(c.fechaCierre),
                             .subtitle = QStringLiteral("Facturas: N° ") + QString::number(c.facturaInicial) +
                                         QStringLiteral(" - N° ") + QString::number(c.facturaFinal),
                             .amount = QStringLiteral("$") + money(c.totalVendidoUsd),
                             .amountSub = QString()};
        },
        selected);
    _cierresList->setVisible(!_cierres.empty());
    _cierresEmpty->setVisible(_cierres.empty());
    _redrawCierrePanel();
}

void ReportsScreen::_redrawCierrePanel()
{
    delete _cierrePanel;
    _cierrePanel = new QWidget;
    _cierrePanel->setObjectName(QStringLiteral("cierrePanel"));
    _cierreHost->addWidget(_cierrePanel);
    if (!_selectedCierre) {
        auto *column = new QVBoxLayout(_cierrePanel);
        column->addWidget(prompt(Icons::inventory, QStringLiteral("Seleccione un cierre"),
                                 QStringLiteral("para ver el arqueo detallado"), _cierrePanel));
        return;
    }
    const CierreCaja c = *_selectedCierre;
    QPushButton *iconButton = nullptr;
    QPushButton *fullButton = nullptr;
    QVBoxLayout *rows =
        detailFrame(_cierrePanel, QStringLiteral("Arqueo de Caja"), QStringLiteral("Reimprimir Reporte Z"),
                    QStringLiteral("cierreRows"), &iconButton, &fullButton, QStringLiteral("Reimprimir Reporte Z"));
    QWidget *host = rows->parentWidget();
    for (QPushButton *b : {iconButton, fullButton})
        connect(b, &QPushButton::clicked, this, [this, c] { _reimprimirCierre(c); });

    const QString usd = QStringLiteral("$");
    const QString bs = QStringLiteral("Bs. ");
    rows->addWidget(detailRow(QStringLiteral("Fecha Cierre:"),
                              dayText(c.fechaCierre) + QLatin1Char(' ') + timeText(c.fechaCierre),
                              QStringLiteral("cierreFecha"), host));
    rows->addWidget(detailRow(QStringLiteral("Factura Inicial:"), Identifiers::invoiceNumberText(c.facturaInicial),
                              QStringLiteral("cierreFacturaInicial"), host));
    rows->addWidget(detailRow(QStringLiteral("Factura Final:"), Identifiers::invoiceNumberText(c.facturaFinal),
                              QStringLiteral("cierreFacturaFinal"), host));
    rows->addWidget(detailRow(QStringLiteral("Total Vendido:"), usd + money(c.totalVendidoUsd),
                              QStringLiteral("cierreTotalVendido"), host));

    const bool fondos = c.fondoEfectivoUsd > 0 || c.fondoEfectivoBs > 0;
    if (fondos || c.totalVueltoBs > 0) {
        heading(rows, QStringLiteral("FONDOS Y VUELTOS DE CAJA:"), host)->setObjectName(QStringLiteral("cierreFondos"));
        if (c.fondoEfectivoUsd > 0)
            sidedRow(rows, QStringLiteral("Fondo Inicial USD:"), usd + money(c.fondoEfectivoUsd),
                     QStringLiteral("cierreFondoUsd"), false, host);
        if (c.fondoEfectivoBs > 0)
            sidedRow(rows, QStringLiteral("Fondo Inicial Bs:"), bs + money(c.fondoEfectivoBs),
                     QStringLiteral("cierreFondoBs"), false, host);
        if (c.totalVueltoBs > 0)
            sidedRow(rows, QStringLiteral("Vuelto en Bs. Entregado:"), bs + money(c.totalVueltoBs),
                     QStringLiteral("cierreVuelto"), false, host);
    }
    const auto difference = [&](const QString &text, double counted, double expected, const QString &mark,
                                const QString &name) {
        showDifference(sidedRow(rows, text, QString(), name, true, host), CashDifference::of(counted, expected), mark);
    };
    heading(rows, QStringLiteral("CONCILIACIÓN EN EFECTIVO (USD):"), host);
    sidedRow(rows, fondos ? QStringLiteral("Esperado (Fondo + Recibido):") : QStringLiteral("Esperado en Caja:"),
             usd + money(c.esperadoEfectivoUsd), QStringLiteral("cierreEsperadoUsd"), false, host);
    sidedRow(rows, QStringLiteral("Contado Real:"), usd + money(c.realEfectivoUsd), QStringLiteral("cierreRealUsd"),
             false, host);
    difference(QStringLiteral("Diferencia Efectivo:"), c.realEfectivoUsd, c.esperadoEfectivoUsd, usd,
               QStringLiteral("cierreDiferenciaUsd"));
    if (c.esperadoEfectivoBs > 0 || c.realEfectivoBs > 0) {
        heading(rows, QStringLiteral("CONCILIACIÓN EN EFECTIVO (BS):"), host)
            ->setObjectName(QStringLiteral("cierreCajaBs"));
        sidedRow(rows, QStringLiteral("Esperado (Fondo - Vuelto):"), bs + money(c.esperadoEfectivoBs),
                 QStringLiteral("cierreEsperadoBs"), false, host);
        sidedRow(rows, QStringLiteral("Contado Real:"), bs + money(c.realEfectivoBs), QStringLiteral("cierreRealBs"),
                 false, host);
        difference(QStringLiteral("Diferencia Bs Caja:"), c.realEfectivoBs, c.esperadoEfectivoBs, bs,
                   QStringLiteral("cierreDiferenciaBs"));
    }
    heading(rows, QStringLiteral("CONCILIACIÓN EN PAGO MÓVIL (BANCO):"), host);
    sidedRow(rows, QStringLiteral("Esperado en Banco:"), bs + money(c.esperadoPagoMovilBs),
             QStringLiteral("cierreEsperadoBanco"), false, host);
    sidedRow(rows, QStringLiteral("Ingresado Real:"), bs + money(c.realPagoMovilBs), QStringLiteral("cierreRealBanco"),
             false, host);
    difference(QStringLiteral("Diferencia Banco:"), c.realPagoMovilBs, c.esperadoPagoMovilBs, bs,
               QStringLiteral("cierreDiferenciaBanco"));
    if (c.observaciones && !c.observaciones->isEmpty()) {
        heading(rows, QStringLiteral("OBSERVACIONES:"), host);
        auto *text = label(*c.observaciones, 13, 400, Colors::body, host);
        text->setObjectName(QStringLiteral("cierreObservaciones"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        QFont italic = text->font();
        italic.setItalic(true);
        text->setFont(italic);
        rows->addWidget(text);
    }
    rows->addStretch();
}

QCoro::Task<void> ReportsScreen::_reimprimirCierre(CierreCaja cierre)
{
    _showMessage(QStringLiteral("Reimprimiendo Cierre Z del ") + dayText(cierre.fechaCierre) + QStringLiteral("..."));
    try {
        auto printing = PdfInvoiceService::imprimirCierreCaja(std::move(cierre));
        co_await std::move(printing);
    } catch (...) {
        Log::line(QStringLiteral("Error al imprimir PDF de Cierre: ") + errorText(std::current_exception()));
    }
}

// ---- the cash closing ----

QCoro::Task<void> ReportsScreen::_showCierreCajaDialog()
{
    QPointer<ReportsScreen> self(this);
    const DateTime opened = DateTime::now();
    const QDate today = localDate(opened);
    const ReportRange day{today, today};
    // The day's sales as stored now, whatever the page last loaded.
    std::vector<Venta> ventas;
    try {
        if (!_db)
            throw StateError(QStringLiteral("no store is open"));
        auto reading = _db->getVentasBetween(day.from(), B::Included, day.until(), B::Excluded);
        ventas = co_await std::move(reading);
    } catch (...) {
        const QString text = QStringLiteral("Error al leer las ventas del día: ") + errorText(std::current_exception());
        Log::line(text);
        if (self)
            self->_desktop.showMessage(self, text, Snackbar::Kind::Error, kMessageMs);
        co_return;
    }
    if (!self)
        co_return;
    const CierreExpected expected = CierreExpected::of(ventas);

    auto *card = new DialogCard(QStringLiteral("cierreCajaDialog"), {.margins = {24, 22, 24, 18},
                                                                     .spacing = 12,
                                                                     .width = 520,
                                                                     .styleSheet = AppTheme::Sheets::reportsDialog()});
    QVBoxLayout *outer = card->column();
    card->addHeader({.icon = UiKit::iconLabel(Icons::pointOfSale, 26, Colors::primary, card),
                     .title = label(QStringLiteral("Cierre de Caja Diario"), 20, 800, Colors::heading, card)});

    auto *scroll = new QScrollArea(card);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("cierreDialogContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(10);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    column->addWidget(label(QStringLiteral("Resumen de hoy (") + dayText(today) + QStringLiteral("):"), 14, 700,
                            Colors::bodyStrong, content));
    auto *summary = new QFrame(content);
    summary->setObjectName(QStringLiteral("cierreSummary"));
    auto *summaryRows = new QVBoxLayout(summary);
    summaryRows->setContentsMargins(14, 10, 14, 10);
    summaryRows->setSpacing(2);
    const auto info = [&](const QString &text, const QString &value, const char *name) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(text, 13, 500, Colors::caption, summary), 1);
        auto *shown = label(value, 13, 800, Colors::heading, summary);
        shown->setObjectName(QLatin1String(name));
        row->addWidget(shown);
        summaryRows->addLayout(row);
    };
    info(QStringLiteral("Total Facturado (Ventas):"), QStringLiteral("$") + money(expected.totalVendidoUsd),
         "cierreTotal");
    info(QStringLiteral("Rango Facturas:"),
         QStringLiteral("N° ") + Identifiers::invoiceNumberText(expected.facturaInicial) + QStringLiteral(" - N° ") +
             Identifiers::invoiceNumberText(expected.facturaFinal),
         "cierreRango");
    summaryRows->addWidget(UiKit::divider(summary));
    info(QStringLiteral("Efectivo USD Esperado:"), QStringLiteral("$") + money(expected.esperadoEfectivoUsd),
         "cierreEsperadoEfectivo");
    info(QStringLiteral("Vuelto Bs Entregado:"), QStringLiteral("Bs. ") + money(expected.totalVueltoBs),
         "cierreVueltoBs");
    info(QStringLiteral("Pago Móvil Bs Esperado:"), QStringLiteral("Bs. ") + money(expected.esperadoPagoMovilBs),
         "cierreEsperadoPagoMovil");
    column->addWidget(summary);

    column->addWidget(label(QStringLiteral("Conteo Físico Real:"), 14, 700, Colors::bodyStrong, content));
    const auto countRow = [&](const QString &caption, const QString &prefix, const char *fieldName,
                              const QString &diffCaption, const char *diffName, QLabel **diff) {
        auto *row = new QHBoxLayout;
        auto *field = new QLineEdit(QStringLiteral("0.00"), content);
        field->setObjectName(QLatin1String(fieldName));
        field->setStyleSheet(AppTheme::Sheets::inputField());
        field->setMinimumHeight(44);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setTextMargins(6, 0, 0, 0);
        auto *prefixed = new QWidget(content);
        auto *line = new QHBoxLayout(prefixed);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(label(prefix, 14, 700, Colors::body, prefixed));
        line->addWidget(field, 1);
        row->addWidget(UiKit::labelled(caption, prefixed, content), 3);
        auto *diffBox = new QVBoxLayout;
        diffBox->addWidget(label(diffCaption, 11, 600, Colors::caption, content));
        *diff = label(QString(), 15, 800, Colors::success, content);
        (*diff)->setObjectName(QLatin1String(diffName));
        diffBox->addWidget(*diff);
        row->addSpacing(12);
        row->addLayout(diffBox, 2);
        column->addLayout(row);
        return field;
    };
    QLabel *diffUsd = nullptr;
    QLabel *diffBanco = nullptr;
    QLineEdit *efectivo = countRow(QStringLiteral("Efectivo USD Físico"), QStringLiteral("$ "), "cierreEfectivo",
                                   QStringLiteral("Diferencia USD"), "diferenciaUsd", &diffUsd);
    QLineEdit *pagoMovil = countRow(QStringLiteral("Pago Móvil Bs Real"), QStringLiteral("Bs. "), "cierrePagoMovil",
                                    QStringLiteral("Diferencia Banco"), "diferenciaBanco", &diffBanco);
    auto *remarks = new QPlainTextEdit(content);
    remarks->setObjectName(QStringLiteral("cierreObservaciones"));
    remarks->setStyleSheet(AppTheme::Sheets::textArea());
    remarks->setFixedHeight(64);
    column->addWidget(UiKit::labelled(QStringLiteral("Observaciones / Novedades del Arqueo"), remarks, content));

    const auto update = [=] {
        showDifference(diffUsd, CashDifference::of(NumberText::read(efectivo->text()), expected.esperadoEfectivoUsd),
                       QStringLiteral("$"));
        showDifference(diffBanco, CashDifference::of(NumberText::read(pagoMovil->text()), expected.esperadoPagoMovilBs),
                       QStringLiteral("Bs. "));
    };
    update();
    connect(efectivo, &QLineEdit::textChanged, card, update);
    connect(pagoMovil, &QLineEdit::textChanged, card, update);

    auto *cancel = UiKit::textButton(QStringLiteral("Cancelar"), Colors::body, 10, 16, Colors::muted, card);
    cancel->setObjectName(QStringLiteral("cierreCancelar"));
    auto *confirm = UiKit::iconButton(QStringLiteral("Confirmar y Guardar Cierre Z"), Icons::print, Colors::onPrimary,
                                      QStringLiteral("cierreConfirmar"), card);
    confirm->setStyleSheet(AppTheme::Sheets::primaryButton());
    confirm->setMinimumHeight(44);
    card->addButtonRow({cancel, confirm});
    // The whole form where the window has room for it; it scrolls otherwise.
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), 500));

    // Whether the dialog is still open for a confirmation that completes later.
    auto open = std::make_shared<bool>(true);
    connect(cancel, &QPushButton::clicked, card, [card, open] {
        *open = false;
        DialogHost::close(card, 0);
    });
    connect(confirm, &QPushButton::clicked, card, [self, open, card, confirm, efectivo, pagoMovil, remarks, expected] {
        if (!self)
            return;
        // One closing per press: the button stays off until this one has failed or the dialog closed.
        confirm->setEnabled(false);
        self->_confirmCierre(open, QPointer<QWidget>(card), QPointer<QPushButton>(confirm),
                             expected.record(DateTime::now(), NumberText::read(efectivo->text()),
                                             NumberText::read(pagoMovil->text()), remarks->toPlainText()));
    });
    auto showing = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true});
    co_await std::move(showing);
    *open = false;
}

QCoro::Task<void> ReportsScreen::_confirmCierre(std::shared_ptr<bool> open, QPointer<QWidget> card,
                                                QPointer<QPushButton> confirm, CierreCaja cierre)
{
    QPointer<ReportsScreen> self(this);
    DesktopServices *desktop = &_desktop;
    try {
        auto saving = _db->saveCierreCaja(cierre);
        co_await std::move(saving);
    } catch (...) {
        const QString text = QStringLiteral("Error al guardar el cierre: ") + errorText(std::current_exception());
        Log::line(text);
        if (self)
            desktop->showMessage(self, text, Snackbar::Kind::Error, kMessageMs);
        if (confirm)
            confirm->setEnabled(true);
        co_return;
    }
    // Stored: from here on nothing may let the same closing be stored again.
    try {
        auto printing = PdfInvoiceService::imprimirCierreCaja(cierre);
        co_await std::move(printing);
    } catch (...) {
        Log::line(QStringLiteral("Error al imprimir PDF de Cierre: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    const int loadsBefore = _loadCount;
    auto loading = _loadData();
    co_await std::move(loading);
    if (!self)
        co_return;
    const bool reloaded = _loadCount > loadsBefore;
    if (*open && card) {
        DialogHost::close(card, 1);
        desktop->showMessage(self, QStringLiteral("🎉 Cierre de Caja guardado e impreso con éxito."),
                             Snackbar::Kind::Success, kMessageMs);
    }
    if (!reloaded) {
        Log::line(QStringLiteral("Cierre guardado; no se pudo recargar el historial."));
        desktop->showMessage(self, QStringLiteral("Cierre guardado. No se pudo recargar el historial de cierres."),
                             Snackbar::Kind::Warning, kMessageMs);
    }
}
