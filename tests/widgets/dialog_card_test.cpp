/*
 * Tests DialogCard over DialogWindowTest's root window. It checks that a header close button or a
 * closesWith button ends the dialog with its own result, that the tone picks the card's fill
 * colour, and that addButtonRow lays out buttons by placement and clears autoDefault. open()
 * starts a coroutine that awaits DialogHost::show and stores the outcome in result, so a later
 * click in the test resumes it and fills result.
 */
#include "widgets/dialog_card.h"

#include "dialog_window_test.h"
#include "theme/app_theme.h"
#include "widget_test_env.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {
class DialogCardTest : public DialogWindowTest {
protected:
    std::optional<int> result;
    // Kept in an optional so the coroutine stays alive while the test clicks; emplace replaces the
    // previous one.
    std::optional<QCoro::Task<void>> task;

    void open(DialogCard *card)
    {
        // The coroutine lambda takes self and the card as parameters, not captures. Parameters are
        // stored in the coroutine frame, so they stay valid after the temporary lambda is gone.
        task.emplace([](DialogCardTest *self, DialogCard *c) -> QCoro::Task<void> {
            self->result = co_await DialogHost::show(c);
        }(this, card));
        // An assertion in a void helper returns only from open(), not from the test.
        ASSERT_TRUE(DialogHost::isOpen());
    }
    static QPushButton *button(const QString &text, DialogCard *card)
    {
        auto *b = new QPushButton(text, card);
        // The object name is the text, so buttons can also be found by name.
        b->setObjectName(text);
        return b;
    }
};
} // namespace

TEST_F(DialogCardTest, TheHeadersCloseButtonAndAnyClosingButtonCloseTheDialogWithTheirResult)
{
    // Each header gets its own close result, including kDismissed and 0, and clicking close must
    // return exactly that value.
    for (const int closeResult : {DialogHost::kDismissed, 0, 7}) {
        SCOPED_TRACE(closeResult);
        auto *card = new DialogCard(QStringLiteral("testDialog"), {});
        auto *close = button(QStringLiteral("x"), card);
        card->addHeader(
            {.title = new QLabel(QStringLiteral("Título"), card), .close = close, .closeResult = closeResult});
        result.reset();
        open(card);
        QTest::mouseClick(close, Qt::LeftButton);
        // The result is checked straight after the click, with no wait, so closing resumes the
        // awaiting coroutine within the click.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, closeResult);
        EXPECT_FALSE(DialogHost::isOpen());
    }

    auto *card = new DialogCard(QStringLiteral("testDialog"), {});
    auto *cancel = button(QStringLiteral("Cancelar"), card);
    auto *yes = button(QStringLiteral("Eliminar"), card);
    // Each button is mapped to its own result; clicking "Eliminar" must give 3.
    card->closesWith(cancel, 0);
    card->closesWith(yes, 3);
    card->addButtonRow({cancel, yes});
    result.reset();
    open(card);
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 3);
}

TEST_F(DialogCardTest, TheToneFillsTheCard)
{
    const struct {
        const char *name;
        DialogCard::Tone tone;
        QRgb fill;
    } cases[] = {{"light", DialogCard::Tone::light, AppTheme::Colors::surface},
                 {"dark", DialogCard::Tone::dark, AppTheme::Colors::secondary},
                 {"night", DialogCard::Tone::night, AppTheme::Colors::nightSurface}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The card is only built and grabbed, never opened. The 100-pixel spacing gives it height,
        // so the centre pixel lies on the fill.
        DialogCard card(QStringLiteral("toneDialog"), {.tone = c.tone, .width = 200});
        card.column()->addSpacing(100);
        card.adjustSize();
        const QImage image = card.grab().toImage();
        EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), c.fill);
        EXPECT_EQ(card.tone(), c.tone);
    }
}

TEST_F(DialogCardTest, AButtonRowKeepsItsOrderAtTheEndOrAcrossTheRowAndHasNoAutoDefault)
{
    for (const DialogCard::Buttons placement :
         {DialogCard::Buttons::atEnd, DialogCard::Buttons::fill, DialogCard::Buttons::equal}) {
        SCOPED_TRACE(int(placement));
        // Left margin 20 and right margin 30 are asymmetric, so the row's edges can be checked on
        // each side.
        auto *card = new DialogCard(QStringLiteral("rowDialog"), {.margins = {20, 10, 30, 10}, .width = 400});
        QPushButton *no = button(QStringLiteral("No"), card);
        QPushButton *yes = button(QStringLiteral("Sí, registrar"), card);
        // Set on purpose so the check below shows that addButtonRow turns it off.
        no->setAutoDefault(true);
        card->addButtonRow({no, yes}, placement);
        open(card);
        EXPECT_LT(no->geometry().right(), yes->geometry().left()) << "left to right as given";
        // QRect::right() is left + width − 1, so a button ending at the 30-pixel margin has
        // right() = width − 30 − 1.
        EXPECT_EQ(yes->geometry().right(), card->width() - 30 - 1) << "the last button ends at the margin";
        if (placement == DialogCard::Buttons::atEnd) {
            EXPECT_GT(no->geometry().left(), 20) << "the row's space lies before the buttons";
        } else {
            EXPECT_EQ(no->geometry().left(), 20) << "the buttons span the row";
        }
        if (placement == DialogCard::Buttons::equal) {
            EXPECT_EQ(no->width(), yes->width());
        }
        EXPECT_FALSE(no->autoDefault());
        EXPECT_FALSE(yes->autoDefault());
        // Each placement's card is closed before the next one opens.
        closeDialogs(&root);
    }
}
