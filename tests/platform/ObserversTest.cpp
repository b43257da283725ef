#include "platform/Observers.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using platform::Subscription;

namespace {

TEST(Observers, SubscriptionsEndedWhileNotifyingAreNotCalled) {
    platform::Observers<> list;
    std::vector<std::string> calls;
    Subscription second;
    Subscription first = list.add([&] {
        calls.push_back("first");
        second.reset(); // ends a later one before its turn
        first.reset();  // and its own, while it runs
    });
    second = list.add([&] { calls.push_back("second"); });
    Subscription third = list.add([&] { calls.push_back("third"); });
    list.call();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    list.call();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third", "third"}));
}

TEST(Observers, ASubscriptionMayOutliveItsList) {
    int calls = 0;
    Subscription kept;
    {
        platform::Observers<> list;
        kept = list.add([&] { ++calls; });
        list.call();
    }
    kept.reset(); // no list to leave: nothing happens
    EXPECT_EQ(calls, 1);
}

} // namespace
