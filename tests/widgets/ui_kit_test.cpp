#include "theme/app_theme.h"
#include "widgets/ui_kit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Where the field draws its text cursor: at the start of an empty text, and at the end of a text
// too long for it (scrolled so that its end shows): the two edges of the room the text gets.
int cursorX(QLineEdit *field)
{
    return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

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

} // namespace
