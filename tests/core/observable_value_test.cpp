/*
 * Checks that an `ObservableValue` calls its listeners only when the value really changes, with
 * NaN counting as equal to NaN. It also checks that a `Subscription` ends its listener when reset
 * or destroyed, even during a notification, and that it can outlive the value without harm.
 */
#include "core/observable_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(ObservableValue, NotifiesOnlyOnChangeAndNanEqualsNan)
{
    ObservableValue<double> v(std::nan(""));
    std::vector<double> seen;
    auto sub = v.addListener([&](double x) { seen.push_back(x); });
    // NaN after NaN and the repeated 36.12 each notify nobody, which leaves two calls.
    v.setValue(std::nan(""));
    v.setValue(36.12);
    v.setValue(36.12);
    v.setValue(40.0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 36.12);
    EXPECT_EQ(seen[1], 40.0);
}

TEST(ObservableValue, SubscriptionEndsWithItsOwnerEvenDuringANotification)
{
    ObservableValue<int> v(0);
    int first = 0, second = 0;
    Subscription b;
    auto a = v.addListener([&](int) {
        ++first;
        b.reset(); // the second listener leaves while the first is being told
    });
    b = v.addListener([&](int) { ++second; });
    v.setValue(1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    {
        // Destroyed at the end of the block, so this listener never hears the value 2.
        auto scoped = v.addListener([&](int) { ++second; });
    }
    v.setValue(2);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(v.listenerCount(), 1u);
}

TEST(ObservableValue, SubscriptionOutlivingTheValueIsHarmless)
{
    Subscription sub;
    {
        ObservableValue<int> v(0);
        sub = v.addListener([](int) {});
    }
    sub.reset();
    SUCCEED();
}
