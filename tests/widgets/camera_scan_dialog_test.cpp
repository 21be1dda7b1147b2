/*
 * Tests the camera scan dialog through the dialog host: each test opens it with a callback that
 * collects codes, drives it with keys and clicks, then checks what reached the callback, the
 * field's text and focus, and whether the host is still open. open() must come before field() or
 * type(), since both go through the dialog it creates. The dialog's result is stored by a
 * coroutine held in task.
 */
#include "widgets/camera_scan_dialog.h"

#include "dialog_window_test.h"
#include "test_env.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
class CameraScanDialogTest : public DialogWindowTest {
protected:
    QStringList codes;
    CameraScanDialog *dialog = nullptr;
    std::optional<int> result;
    // The dialog's callback calls this member at each code rather than a copy made at open(), so a
    // test may replace it to change what a submitted code does.
    std::function<void(const QString &)> onCode = [this](const QString &code) { codes << code; };
    // Holds the coroutine that awaits the dialog; result gets a value only once the dialog has
    // been closed.
    std::optional<QCoro::Task<void>> task;

    void open()
    {
        dialog = new CameraScanDialog([this](const QString &code) { onCode(code); });
        // The test is passed as a parameter, not captured: a coroutine frame copies its
        // parameters, while this temporary lambda and its captures are gone after it is called.
        task.emplace([](CameraScanDialogTest *self) -> QCoro::Task<void> {
            self->result = co_await DialogHost::show(self->dialog);
        }(this));
        ASSERT_TRUE(DialogHost::isOpen());
    }
    QLineEdit *field() const { return dialog->codeField(); }
    // Goes to whatever has the focus, so the typed text lands in the field only while the field
    // holds the focus.
    void type(const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); }
};
} // namespace

TEST_F(CameraScanDialogTest, EnterAndProcesarSubmitTheTrimmedCodeOnceThenRefocusTheEmptyField)
{
    open();
    ASSERT_EQ(QApplication::focusWidget(), field()) << "typing goes into the field from the start";

    type(QStringLiteral("  75 91  "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(codes, QStringList{"75 91"}); // once: no button also takes the Enter
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), field());

    // A second code follows at once; the button does the same as Enter.
    field()->setText(QStringLiteral("\tABC-123\n "));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    EXPECT_EQ(codes, (QStringList{"75 91", "ABC-123"}));
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), field());

    // Only white space: nothing is submitted and the field keeps its text.
    field()->setText(QStringLiteral(" \t "));
    QTest::keyClick(field(), Qt::Key_Return);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    EXPECT_EQ(codes.size(), 2);
    EXPECT_EQ(field()->text(), QStringLiteral(" \t "));

    // Enter on the focused PROCESAR presses it, as Space does: once.
    field()->setText(QStringLiteral("999"));
    dialog->submitButton()->setFocus();
    QTest::keyClick(dialog->submitButton(), Qt::Key_Return);
    EXPECT_EQ(codes, (QStringList{"75 91", "ABC-123", "999"}));
    EXPECT_TRUE(DialogHost::isOpen()) << "the dialog never closes itself after a code";
}

TEST_F(CameraScanDialogTest, ClosingInAnyWayNeverCallsTheCallback)
{
    const struct {
        const char *name;
        std::function<void(CameraScanDialog *)> close;
    } cases[] = {
        {"close button", [](CameraScanDialog *d) { QTest::mouseClick(d->closeButton(), Qt::LeftButton); }},
        {"Escape", [](CameraScanDialog *d) { QTest::keyClick(d->codeField(), Qt::Key_Escape); }},
        {"tap outside",
         [](CameraScanDialog *d) { QTest::mouseClick(d->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the wait below sees only this case's close and not the
        // previous one's.
        result.reset();
        open();
        field()->setText(QStringLiteral("7591234567895"));
        c.close(dialog);
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(DialogHost::isOpen());
        EXPECT_TRUE(codes.isEmpty());
    }
}

TEST_F(CameraScanDialogTest, ACallbackThatClosesTheDialogRunsBeforeTheFieldIsCleared)
{
    QString seenInField;
    onCode = [this, &seenInField](const QString &code) {
        codes << code;
        // Read inside the callback, so the test sees the field's untrimmed text as it stood before
        // the dialog cleared it.
        seenInField = field()->text();
        DialogHost::close(dialog);
    };
    open();
    type(QStringLiteral(" 123 "));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(codes, QStringList{"123"});
    EXPECT_EQ(seenInField, QStringLiteral(" 123 "));
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
}
