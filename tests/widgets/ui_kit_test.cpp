#include "theme/app_theme.h"
#include "widgets/ui_kit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Where the field draws its text cursor: at the start of an empty text, and at the end of a text
// too long for it (scrolled so that its end shows): the two edges of the room the text gets.
int cursorX(QLineEdit *field) { return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(); }

TEST(UiKit, TheTextAreaOfAFieldIsWhereItDrawsItsText)
{
    AppTheme::apply(*qApp);
    QWidget window;
    window.resize(600, 100);
    const struct {
        const char *name;
        bool icon;
        QMargins textMargins;
    } cases[] = {
        {"with its icon", true, {}},
        {"without an icon", false, {}},
        {"with text margins", true, {6, 0, 9, 0}},
    };
    for (const auto &c : cases) {
        for (const int width : {90, 160, 300}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(width) + " px");
            QLineEdit *field = c.icon ? UiKit::inputField(QStringLiteral("hint"), AppTheme::Icons::search, &window)
                                      : new QLineEdit(&window);
            field->setTextMargins(c.textMargins);
            field->setGeometry(0, 0, width, 44);
            field->show();
            window.show();
            QApplication::processEvents();
            const QRect area = UiKit::textArea(field);
            EXPECT_NEAR(cursorX(field), area.left(), 2);
            field->setText(QString(200, QLatin1Char('0')));
            field->setCursorPosition(200);
            field->repaint(); // the field scrolls its text as it paints
            EXPECT_NEAR(cursorX(field), area.right(), 3);
            delete field;
        }
    }
}

// A row cleared from inside its own button's click must outlive the click (the button still runs
// its own code after the signal), yet no search may find it meanwhile; cleared from outside, it
// goes at once.
TEST(UiKit, ClearLayoutDeletesNowOrOnceTheEventIsDone)
{
    for (const UiKit::Removal removal : {UiKit::Removal::now, UiKit::Removal::later}) {
        const bool later = removal == UiKit::Removal::later;
        SCOPED_TRACE(later ? "later" : "now");
        QWidget page;
        auto *rows = new QVBoxLayout(&page);
        auto *row = new QPushButton(QStringLiteral("Fila"), &page);
        row->setObjectName(QStringLiteral("row"));
        rows->addWidget(row);
        rows->addStretch(1);
        page.show();
        QPointer<QPushButton> watched(row);
        bool aliveInTheClick = false;
        QObject::connect(row, &QPushButton::clicked, &page, [&] {
            UiKit::clearLayout(rows, removal);
            aliveInTheClick = !watched.isNull();
        });
        if (later)
            QTest::mouseClick(row, Qt::LeftButton);
        else
            UiKit::clearLayout(rows, removal);
        EXPECT_EQ(rows->count(), 0);
        EXPECT_EQ(page.findChild<QPushButton *>(QStringLiteral("row")), nullptr);
        if (later) {
            EXPECT_TRUE(aliveInTheClick);
            EXPECT_FALSE(watched->isVisible());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(watched.isNull());
    }
}

// The lines a label shows are those its text fits into at its width, its number of lines and its
// font as they are now, whatever it fitted before.
TEST(UiKit, AnElidedLabelFitsItsTextAgainWhenTheTextWidthLinesOrFontChange)
{
    UiKit::ElidedLabel label;
    const auto fresh = [&](int width) {
        return UiKit::fitLines(label.text().simplified(), label.font(), width, label.maxLines(), false).lines;
    };
    label.setFont(AppTheme::font(12, 400));
    label.setText(QStringLiteral("Harina de maíz precocida blanca 1 kg"));
    for (const int width : {400, 90, 400}) {
        EXPECT_EQ(label.shownLines(width).lines, fresh(width)) << width;
        EXPECT_EQ(label.shownLines(width).lines, fresh(width)) << width; // asked again, the same
    }
    EXPECT_TRUE(label.shownLines(90).cut);
    label.setText(QStringLiteral("Sal"));
    EXPECT_EQ(label.shownLines(90).lines, QStringList{QStringLiteral("Sal")});
    label.setText(QStringLiteral("Harina de maíz precocida blanca 1 kg"));
    label.setMaxLines(2);
    EXPECT_EQ(label.shownLines(90).lines, fresh(90));
    EXPECT_EQ(label.shownLines(90).lines.size(), 2);
    label.setFont(AppTheme::font(24, 700));
    EXPECT_EQ(label.shownLines(90).lines, fresh(90));
    EXPECT_NE(label.shownLines(90).lines, UiKit::fitLines(label.text(), AppTheme::font(12, 400), 90, 2, false).lines);
}

} // namespace
