/*
 * Checks that notifications posted from a worker thread reach subscribers on the thread that runs
 * the default GLib context, in posting order, and that a subscription or the sender itself can end
 * while deliveries are still queued. The worker threads are joined before the test looks, so what
 * is pending is known, and only then is the main context run to let deliveries happen.
 */
#include "platform/linux/MprisPlaybackNotifications.h"

#include "platform/linux/GLibDispatch.h"
#include "tests/support/MainContextPump.h"

#include <chrono>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

using platform::UserInfo;
using platform::linux_impl::GLibDispatch;
using platform::linux_impl::MprisPlaybackNotifications;
using testing_support::pumpUntil;

namespace {

UserInfo track(const std::string& name) {
    return {{"Name", name}, {"Player State", std::string("Playing")}, {"Duration", 215000.0}};
}

struct Received {
    std::vector<UserInfo> infos;
    std::vector<std::thread::id> threads;
    // The callback keeps this object's address and takes no lock, so a Received must outlive its
    // subscription and be called on one thread only.
    std::function<void(const UserInfo&)> recorder() {
        return [this](const UserInfo& info) {
            infos.push_back(info);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

TEST(MprisPlaybackNotifications, PostsFromAnyThreadArriveOnTheMainThreadInOrder) {
    GLibDispatch dispatch;
    MprisPlaybackNotifications notifications(dispatch);
    Received received;
    auto subscription = notifications.observeSpotify(received.recorder());

    std::thread watcher([&] {
        notifications.post(track("One"));
        notifications.post(track("Two"));
    });
    watcher.join();
    EXPECT_TRUE(received.infos.empty()) << "delivered by the main loop, not inline";
    ASSERT_TRUE(pumpUntil([&] { return received.infos.size() == 2; }));
    EXPECT_EQ(received.infos, (std::vector<UserInfo>{track("One"), track("Two")}));
    for (auto thread : received.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(MprisPlaybackNotifications, NothingArrivesAfterTheSubscriptionEnds) {
    GLibDispatch dispatch;
    Received ended, staying;
    auto notifications = std::make_unique<MprisPlaybackNotifications>(dispatch);
    auto endedSubscription = notifications->observeSpotify(ended.recorder());
    auto stayingSubscription = notifications->observeSpotify(staying.recorder());

    std::thread([&] { notifications->post(track("Posted before the end")); }).join();
    endedSubscription.reset(); // while the delivery is on its way
    std::thread([&] { notifications->post(track("Posted after the end")); }).join();
    // Two deliveries to the staying subscriber show the queue has run past both posts, so the
    // ended one had its chance to be called wrongly.
    ASSERT_TRUE(pumpUntil([&] { return staying.infos.size() == 2; }));
    EXPECT_TRUE(ended.infos.empty());

    // Nor once the notifications themselves are gone.
    notifications->post(track("Last"));
    // The last post is still queued here, since the context has not run since.
    notifications.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(staying.infos.size(), 2u);
}

} // namespace
