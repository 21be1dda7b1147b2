/*
 * Exercises LoadingStack, which switches between a spinner page, a content widget and an
 * empty-state text. It starts on the spinner, setLoading(false) brings up the content, showEmpty
 * sets and shows the text in place of the content, and setLoading(true) goes back to the spinner.
 * Built bare, the spinner is the page itself and there is no empty text, so showEmpty leaves the
 * content showing.
 */
#include "widgets/loading_stack.h"

#include "test_env.h"
#include "widgets/ui_kit.h"

#include <QLabel>

namespace {

TEST(LoadingStack, ShowsTheSpinnerTheContentOrTheEmptyText)
{
    LoadingStack stack;
    auto *content = new QWidget;
    stack.setContent(content);
    stack.setEmpty({.icon = u'x'});
    EXPECT_TRUE(stack.isLoading()) << "it starts on the spinner";
    EXPECT_EQ(stack.currentWidget(), stack.spinnerPage());

    stack.setLoading(false);
    EXPECT_FALSE(stack.isLoading());
    EXPECT_EQ(stack.currentWidget(), content);

    stack.showEmpty(QStringLiteral("No hay clientes registrados"));
    EXPECT_FALSE(stack.isLoading());
    EXPECT_EQ(stack.emptyText()->text(), QStringLiteral("No hay clientes registrados"));
    // isVisibleTo judges visibility within the stack, so the test needs no shown window.
    EXPECT_TRUE(stack.emptyText()->isVisibleTo(&stack));
    EXPECT_FALSE(content->isVisibleTo(&stack));

    stack.setLoading(true);
    EXPECT_EQ(stack.currentWidget(), stack.spinnerPage());
}

TEST(LoadingStack, WithoutAnEmptyStateTheEmptyTextChangesNothing)
{
    LoadingStack stack({.bare = true});
    EXPECT_EQ(stack.spinnerPage(), stack.spinner()) << "a bare spinner is the page itself";
    auto *content = new QWidget;
    stack.setContent(content);
    stack.showContent();
    // With no empty state configured, showEmpty must not switch away from the content.
    stack.showEmpty(QStringLiteral("nada"));
    EXPECT_EQ(stack.currentWidget(), content);
    EXPECT_EQ(stack.emptyText(), nullptr);
}

} // namespace
