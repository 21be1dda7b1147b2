#include "screens/sales/panel_parts.h"

#include "theme/app_theme.h"
#include "widgets/ui_kit.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A figure label answers the size hints a plain label of the same text, font and margins would:
// the hints it keeps never outlive the text, the font or the margins they were worked out for.
TEST(FigureLabel, ItsSizeHintsAreAPlainLabelsForEveryTextFontAndMargin)
{
    std::unique_ptr<QLabel> figure(SalesPanelParts::figure(13, 700, AppTheme::Colors::heading, nullptr));
    std::unique_ptr<QLabel> plain(UiKit::label(QString(), 13, 700, AppTheme::Colors::heading, nullptr));
    const auto same = [&](const char *step) {
        EXPECT_EQ(figure->sizeHint(), plain->sizeHint()) << step;
        EXPECT_EQ(figure->minimumSizeHint(), plain->minimumSizeHint()) << step;
    };
    const QString texts[] = {QStringLiteral("Bs. 0,00"), QStringLiteral("Bs. 12.345,67"), QString(),
                             QStringLiteral("Bs. 0,00"), QStringLiteral("Bs. 1,00")};
    for (const QString &text : texts) {
        figure->setText(text);
        plain->setText(text);
        same(qPrintable(QStringLiteral("text \"%1\"").arg(text)));
    }
    // The same texts in another font, then with margins and an indent.
    for (QLabel *l : {figure.get(), plain.get()})
        l->setFont(AppTheme::font(26, 800));
    same("a larger font");
    for (QLabel *l : {figure.get(), plain.get()})
        l->setContentsMargins(3, 2, 9, 4);
    same("margins");
    for (QLabel *l : {figure.get(), plain.get()})
        l->setIndent(7);
    same("an indent");
    for (QLabel *l : {figure.get(), plain.get()})
        l->setText(QStringLiteral("Bs. 12.345,67"));
    same("a text seen before, with the margins and the indent");
}

} // namespace
