/*
 * Drives the range picker dialog through its two calendars and buttons, and checks the range it
 * answers. open() starts pickRange() in a coroutine held in task and asserts that the dialog is
 * showing. The coroutine writes answer when the dialog finishes. Until then answer is empty; a
 * dismissal leaves an empty inner value, and a save leaves the range.
 */
#include "screens/reports/dialogs/range_picker_dialog.h"

#include "dialog_window_test.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {
class RangePickerDialogTest : public DialogWindowTest {
protected:
    // The selectable days handed to the picker. Both calendars stop at its last day, and the start
    // calendar also stops at its first.
    const ReportRange bounds{QDate(2025, 1, 1), QDate(2031, 12, 31)};
    // Set once the picker has answered.
    std::optional<std::optional<ReportRange>> answer;
    std::optional<QCoro::Task<void>> task;

    // Clears the previous answer so each opening is judged only on its own outcome. Emplacing
    // replaces any earlier coroutine.
    void open(ReportRange start)
    {
        answer.reset();
        task.emplace([](RangePickerDialogTest *self, ReportRange s, ReportRange b) -> QCoro::Task<void> {
            auto picking = pickRange(s, b);
            self->answer = co_await std::move(picking);
        }(this, start, bounds));
        ASSERT_TRUE(DialogHost::isOpen());
    }
    static QCalendarWidget *calendar(const char *name)
    {
        return DialogHost::topCard()->findChild<QCalendarWidget *>(QLatin1String(name));
    }
    static void press(const char *name)
    {
        QTest::mouseClick(DialogHost::topCard()->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
    }
};
} // namespace

TEST_F(RangePickerDialogTest, OpensOnTheRangeAndTheEndNeverPrecedesTheStart)
{
    open({QDate(2026, 3, 9), QDate(2026, 3, 15)});
    QCalendarWidget *from = calendar("rangeStart");
    QCalendarWidget *to = calendar("rangeEnd");
    ASSERT_TRUE(from && to);
    EXPECT_EQ(from->selectedDate(), QDate(2026, 3, 9));
    EXPECT_EQ(to->selectedDate(), QDate(2026, 3, 15));
    EXPECT_EQ(from->minimumDate(), bounds.first);
    EXPECT_EQ(from->maximumDate(), bounds.last);
    EXPECT_EQ(to->minimumDate(), QDate(2026, 3, 9));
    EXPECT_EQ(to->maximumDate(), bounds.last);

    // A start after the end picked moves the end up to it.
    from->setSelectedDate(QDate(2026, 3, 20));
    // The end calendar's minimum follows the start, and an end selection before the new start is
    // pulled up to it.
    EXPECT_EQ(to->minimumDate(), QDate(2026, 3, 20));
    EXPECT_EQ(to->selectedDate(), QDate(2026, 3, 20));
    to->setSelectedDate(QDate(2026, 3, 18)); // before the start: refused
    press("rangeSave");
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, (ReportRange{QDate(2026, 3, 20), QDate(2026, 3, 20)}));
    EXPECT_FALSE(DialogHost::isOpen());
}

TEST_F(RangePickerDialogTest, CancelEscapeAndATapOutsideAnswerNone)
{
    const ReportRange start{QDate(2026, 3, 11), QDate(2026, 3, 11)};
    open(start);
    // A changed selection is not answered when the dialog is cancelled.
    calendar("rangeStart")->setSelectedDate(QDate(2026, 3, 1));
    press("rangeCancel");
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());

    open(start);
    QTest::keyClick(calendar("rangeStart"), Qt::Key_Escape);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());

    open(start);
    QTest::mouseClick(DialogHost::topCard()->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4)); // the scrim
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
}
