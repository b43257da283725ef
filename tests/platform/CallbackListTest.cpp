/*
 * Checks how subscriptions to a callback list end: one that is reset during a notification is not
 * called from then on, and one that outlives its list can still be reset.
 */
#include "platform/linux/CallbackList.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using platform::Subscription;
using platform::linux_impl::CallbackList;

namespace {

TEST(CallbackList, SubscriptionsEndedWhileNotifyingAreNotCalled) {
    CallbackList list;
    std::vector<std::string> calls;
    // Declared ahead of the first callback, which captures it by reference, and filled in only
    // once that callback is already in the list.
    Subscription second;
    Subscription first = list.add([&] {
        calls.push_back("first");
        second.reset(); // ends a later one before its turn
        first.reset();  // and its own, while it runs
    });
    second = list.add([&] { calls.push_back("second"); });
    Subscription third = list.add([&] { calls.push_back("third"); });
    list.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    list.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third", "third"}));
}

TEST(CallbackList, ASubscriptionMayOutliveItsList) {
    int calls = 0;
    Subscription kept;
    {
        CallbackList list;
        kept = list.add([&] { ++calls; });
        list.notify();
    }
    kept.reset(); // no list to leave: nothing happens
    EXPECT_EQ(calls, 1);
}

} // namespace
