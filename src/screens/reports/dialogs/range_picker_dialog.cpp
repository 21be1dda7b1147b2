/*
 * Shows the custom date-range dialog and answers the range picked, or none. pickRange builds two
 * calendars limited to bounds and ties the end calendar's minimum to the start calendar's
 * selection. It then waits on DialogHost. Save writes the pair into a shared result and closes
 * with 1; every other way of closing answers nullopt.
 */
#include "screens/reports/dialogs/range_picker_dialog.h"

#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace Colors = AppTheme::Colors;
using UiKit::label;

QCoro::Task<std::optional<ReportRange>> pickRange(ReportRange start, ReportRange bounds)
{
    auto *card =
        new DialogCard(QStringLiteral("rangePickerDialog"),
                       {.margins = {24, 22, 24, 18}, .spacing = 12, .styleSheet = AppTheme::Sheets::reportsDialog()});
    QVBoxLayout *column = card->column();
    card->addHeader({.title = label(QStringLiteral("Select range"), 20, 700, Colors::heading, card)});
    auto *calendars = new QHBoxLayout;
    // A fixed US English locale gives the calendars English month and day names whatever the
    // system locale is.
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
    // Sets the first minimum from start.first, before the start calendar's selection ever changes.
    to->setMinimumDate(start.first);
    QObject::connect(from, &QCalendarWidget::selectionChanged, to,
                     [from, to] { to->setMinimumDate(from->selectedDate()); });
    column->addLayout(calendars);
    auto *cancel = UiKit::textButton(QStringLiteral("Cancel"), Colors::body, 10, 16, Colors::muted, card);
    cancel->setObjectName(QStringLiteral("rangeCancel"));
    auto *save = UiKit::textButton(QStringLiteral("Save"), Colors::primary, 10, 16, Colors::primaryLight, card);
    save->setObjectName(QStringLiteral("rangeSave"));
    card->addButtonRow({cancel, save});
    // Shared so that the Save lambda and this coroutine see the same value once the card has
    // closed.
    auto picked = std::make_shared<ReportRange>(start);
    card->closesWith(cancel, 0);
    QObject::connect(save, &QPushButton::clicked, card, [card, from, to, picked] {
        *picked = ReportRange{from->selectedDate(), std::max(from->selectedDate(), to->selectedDate())};
        DialogHost::close(card, 1);
    });
    auto showing =
        DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .confirm = save});
    const int result = co_await std::move(showing);
    // Any result other than 1, such as Cancel's 0, means no range.
    if (result != 1)
        co_return std::nullopt;
    co_return *picked;
}
