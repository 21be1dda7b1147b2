/*
 * Checks that a FigureCard shows the texts it is given in its title, value and subtitle labels,
 * that a card built with withSubtitle false has no subtitle label and takes setSubtitle without
 * effect, and that badgePlace decides whether the badge sits to the right of the title or above
 * it.
 */
#include "widgets/figure_card.h"

#include "test_env.h"

#include <QLabel>

namespace {

TEST(FigureCard, SetValueAndSubtitleFillTheirLines)
{
    FigureCard card(QStringLiteral("Ventas"), u'x', 0xff2563eb, {.margins = {20, 18, 20, 18}});
    card.setValue(QStringLiteral("$12.50"));
    card.setSubtitle(QStringLiteral("Equiv: Bs. 500,00"));
    // setTitle after construction replaces the title passed to the constructor.
    card.setTitle(QStringLiteral("Total Ventas (Hoy)"));
    EXPECT_EQ(card.titleLabel()->text(), QStringLiteral("Total Ventas (Hoy)"));
    EXPECT_EQ(card.valueLabel()->text(), QStringLiteral("$12.50"));
    EXPECT_EQ(card.subtitleLabel()->text(), QStringLiteral("Equiv: Bs. 500,00"));

    // A card without the line takes a subtitle without harm.
    FigureCard bare(QStringLiteral("Productos"), u'x', 0xff2563eb, {.withSubtitle = false});
    EXPECT_EQ(bare.subtitleLabel(), nullptr);
    // The value line must keep working after a subtitle is set on a card that has no subtitle
    // label.
    bare.setSubtitle(QStringLiteral("ignored"));
    bare.setValue(QStringLiteral("7"));
    EXPECT_EQ(bare.valueLabel()->text(), QStringLiteral("7"));
}

// The badge sits beside the texts or above them, as the look says.
TEST(FigureCard, PlacesTheBadgeBesideOrAboveTheTexts)
{
    FigureCard beside(QStringLiteral("A"), u'x', 0xff2563eb, {.margins = {20, 18, 20, 18}});
    FigureCard above(QStringLiteral("A"), u'x', 0xff2563eb,
                     {.badgePlace = FigureCard::BadgePlace::top, .margins = {20, 18, 20, 18}});
    // Each card is resized and shown so its layout runs and the label and badge geometry the
    // checks read is real.
    for (FigureCard *card : {&beside, &above}) {
        card->setValue(QStringLiteral("1"));
        card->resize(300, 160);
        card->show();
    }
    // Beside: the badge starts right of the title's right edge and higher than the value. Above:
    // the badge ends over the title's top, and their left edges line up.
    EXPECT_GT(beside.badge()->x(), beside.titleLabel()->geometry().right());
    EXPECT_LT(beside.badge()->y(), beside.valueLabel()->y());
    EXPECT_LT(above.badge()->geometry().bottom(), above.titleLabel()->y());
    EXPECT_EQ(above.badge()->x(), above.titleLabel()->x());
}

} // namespace
