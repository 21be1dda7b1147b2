#include "theme/app_theme.h"
#include "widgets/hinted_scroll_bar.h"
#include "widgets/kept_paint.h"
#include "widgets/recent_answers.h"
#include "widgets/ui_kit.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

namespace {

// A figure that goes back to the same text after many others (an empty cart's after each sale)
// is worked out once more, then kept however many others come and go; two texts the widget
// alternates between are still worked out once each, whatever it returned to before.
TEST(RecentAnswers, AQuestionAskedAgainAfterItWentIsKeptLonger)
{
    RecentAnswers<QString, QString> answers;
    std::map<QString, int> worked;
    const auto ask = [&](const QString &question) {
        const QString answer = answers.of(question, [&] {
            ++worked[question];
            return question + QStringLiteral("!");
        });
        EXPECT_EQ(answer, question + QStringLiteral("!"));
    };
    const auto others = [&](int round) {
        for (int i = 0; i < 20; ++i)
            ask(QStringLiteral("%1.%2").arg(round).arg(i));
    };
    for (int sale = 0; sale < 4; ++sale) {
        ask(QStringLiteral("Bs. 0,00"));
        others(sale);
    }
    EXPECT_EQ(worked[QStringLiteral("Bs. 0,00")], 2);

    for (const char *back : {"a", "b", "c", "d", "e"}) { // more returning texts than half the room
        ask(QLatin1String(back));
        others(10);
        ask(QLatin1String(back));
    }
    for (int i = 0; i < 6; ++i) {
        ask(QStringLiteral("width 300"));
        ask(QStringLiteral("width 284"));
    }
    EXPECT_EQ(worked[QStringLiteral("width 300")], 1);
    EXPECT_EQ(worked[QStringLiteral("width 284")], 1);
}

class KeptPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(320, 80);
        auto *column = new QVBoxLayout(&window);
        block = new QWidget(&window);
        flat(AppTheme::Colors::surface);
        column->addWidget(block);
        auto *row = new QVBoxLayout(block);
        label = UiKit::elidedLabel(QString(), 14, 700, AppTheme::Colors::heading, block);
        row->addWidget(label);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void flat(QRgb color)
    {
        block->setAutoFillBackground(true);
        QPalette palette = block->palette();
        palette.setColor(QPalette::Window, QColor(color));
        block->setPalette(palette);
        UiKit::markFlatFill(block, color);
    }
    // What the window shows once `text` is painted.
    QImage showing(const QString &text)
    {
        label->setText(text);
        window.repaint();
        return window.screen()->grabWindow(window.winId()).toImage();
    }
    // The same, painted by a label that never painted before.
    QImage fresh(const QString &text)
    {
        auto *other = UiKit::elidedLabel(text, 14, 700, label->palette().color(QPalette::WindowText).rgba(), block);
        other->setGeometry(label->geometry());
        label->hide();
        other->show();
        window.repaint();
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        delete other;
        label->show();
        return shown;
    }

    QWidget window;
    QWidget *block = nullptr;
    UiKit::ElidedLabel *label = nullptr;
};

// Pixels put back from what the label kept are the ones it would paint afresh, through texts it
// returns to, a new colour of its own and a new fill under it.
TEST_F(KeptPaintTest, ALabelOnAFlatFillShowsWhatPaintingAfreshShows)
{
    const QString zero = QStringLiteral("Bs. 0,00");
    const QString other = QStringLiteral("Bs. 1.234,56");
    const QImage first = showing(zero);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(showing(other), fresh(other)) << i;
        EXPECT_EQ(showing(zero), first) << i;
    }
    EXPECT_EQ(first, fresh(zero));

    UiKit::setLabelColor(label, AppTheme::Colors::error);
    const QImage red = showing(zero);
    EXPECT_NE(red, first);
    EXPECT_EQ(red, fresh(zero));

    flat(AppTheme::Colors::primaryLight);
    const QImage tinted = showing(zero);
    EXPECT_NE(tinted, red);
    EXPECT_EQ(tinted, fresh(zero));
}

// A bar that keeps its size hint answers as a plain one does, in every state it is drawn in, and
// again after its style sheet, font or style changes.
TEST(HintedScrollBar, AnswersAsAPlainBarThroughEveryChangeOfLook)
{
    QScrollArea area;
    area.setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 6px; }"));
    UiKit::keepScrollBarHints(&area);
    auto *hinted = dynamic_cast<UiKit::HintedScrollBar *>(area.verticalScrollBar());
    ASSERT_NE(hinted, nullptr);
    ASSERT_NE(dynamic_cast<UiKit::HintedScrollBar *>(area.horizontalScrollBar()), nullptr);
    QScrollBar plain(Qt::Vertical, &area);
    const auto same = [&](const char *when) { EXPECT_EQ(hinted->sizeHint(), plain.sizeHint()) << when; };
    same("polished");
    EXPECT_EQ(hinted->sizeHint().width(), 6);
    hinted->setEnabled(false);
    plain.setEnabled(false);
    same("disabled");
    area.setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 14px; }"));
    same("a new style sheet");
    EXPECT_EQ(hinted->sizeHint().width(), 14);
    area.setStyleSheet(QString());
    QFont big = area.font();
    big.setPixelSize(40);
    area.setFont(big);
    same("a new font");
}

} // namespace
