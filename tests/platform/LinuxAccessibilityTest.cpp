/*
 * Checks the accessibility tree that is offered for a media player found on the session bus. A
 * scripted player in this process publishes a song on a private bus, a watcher finds it by process
 * id, and the accessibility object turns it into menus, a window, links and a slider. Reads and
 * presses depend on a boolean in the defaults, which the fixture sets before each test. The main
 * loop must be pumped for the player to appear, vanish or answer.
 */
#include "platform/linux/LinuxAccessibility.h"

#include "platform/fake/MemoryDefaults.h"
#include "platform/linux/LinuxClock.h"
#include "tests/platform/DesktopTestSupport.h"
#include "tests/platform/ScriptedMprisPlayer.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using platform::AccessibilityValue;
using platform::ElementRef;
using platform::fake::MemoryDefaults;
using platform::linux_impl::LinuxAccessibility;
using platform::linux_impl::monotonicSeconds;
using platform::linux_impl::MprisWatcher;
using namespace testing_support;
using namespace std::string_literals;

namespace {

// A player of this very process, so the test's process id is the application's.
class LinuxAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateSessionBus::binary())
            GTEST_SKIP() << "dbus-daemon (Debian dbus-daemon) is needed";
        ASSERT_TRUE(bus.ready());
        // The player's values are set before it takes its bus name, so the watcher finds them
        // complete when it first sees the player.
        player.emplace(bus.address());
        player->trackId = "/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC";
        player->title = "Song";
        player->artist = "Singer";
        player->length = 215'000'000;
        // The one command that is turned off, so the menu test can tell a disabled item from the
        // enabled ones.
        player->canGoNext = false;
        player->service.own("org.mpris.MediaPlayer2.spotify");
        watcher.emplace(MprisWatcher::Options{.address = bus.address()});
        accessibility.emplace(*watcher);
        accessibility->useDefaults(&defaults);
        defaults.setValue(LinuxAccessibility::trustKey, true);
        // The watcher learns of the player through the main loop. Before that the process has no
        // player, and its application element would answer nothing.
        ASSERT_TRUE(pumpUntil([&] { return !watcher->playersOfProcess(::getpid()).empty(); }));
        app = accessibility->application(::getpid());
        accessibility->setMessagingTimeout(app, 0.22);
    }

    std::optional<AccessibilityValue> read(const ElementRef& element, const char* name) {
        return accessibility->attribute(element, name);
    }
    // An attribute that is absent or of another type gives a null element, so a failed step shows
    // up as a failed check and not as an exception from std::get.
    ElementRef element(const ElementRef& parent, const char* name) {
        const auto value = read(parent, name);
        return value && std::holds_alternative<ElementRef>(*value) ? std::get<ElementRef>(*value)
                                                                   : nullptr;
    }
    std::vector<ElementRef> list(const ElementRef& parent, const char* name) {
        const auto value = read(parent, name);
        return value && std::holds_alternative<std::vector<ElementRef>>(*value)
                   ? std::get<std::vector<ElementRef>>(*value)
                   : std::vector<ElementRef>{};
    }
    // The placeholder keeps an absent attribute apart from one that is an empty text.
    std::string text(const ElementRef& element, const char* name) {
        const auto value = read(element, name);
        return value && std::holds_alternative<std::string>(*value) ? std::get<std::string>(*value)
                                                                    : "<none>";
    }
    // The "Playback" menu's items by title, walked as the controls walk it.
    std::map<std::string, ElementRef> menuItems() {
        // The path is menu bar, titled top item, its one menu, then the items. at(0) throws if the
        // top item has no menu. Items with the same title would share one entry, so the size
        // checked by the caller counts distinct titles.
        std::map<std::string, ElementRef> items;
        const auto menuBar = element(app, "AXMenuBar");
        for (const auto& top : list(menuBar, "AXChildren"))
            if (text(top, "AXTitle") == "Playback")
                for (const auto& item : list(list(top, "AXChildren").at(0), "AXChildren"))
                    items[text(item, "AXTitle")] = item;
        return items;
    }
    // Presses on a thread of its own while the test's side of the bus answers.
    bool press(const ElementRef& item) {
        // The player is served by this thread's main loop, so a press made here would hold up the
        // very loop that has to answer it. The join makes the plain `pressed` safe to read, and
        // comes even if the pump gives up, so the thread never outlives the locals it refers to.
        std::atomic<bool> done = false;
        bool pressed = false;
        std::thread presser([&] {
            pressed = accessibility->performAction(item, "AXPress");
            done = true;
        });
        pumpUntil([&] { return done.load(); });
        presser.join();
        return pressed;
    }

    // The order matters on destruction, which runs backwards: the accessibility object goes before
    // the defaults and the watcher it was given, and the bus goes last.
    PrivateSessionBus bus;
    std::optional<ScriptedMprisPlayer> player;
    std::optional<MprisWatcher> watcher;
    MemoryDefaults defaults;
    std::optional<LinuxAccessibility> accessibility;
    ElementRef app;
};

// The permission is looked up anew each time: changing the stored value takes effect on the same
// object and the same application element.
TEST_F(LinuxAccessibilityTest, NothingIsReadOrPressedUntilTheUserAllowsIt) {
    defaults.removeValue(LinuxAccessibility::trustKey);
    EXPECT_FALSE(accessibility->isTrusted());
    EXPECT_FALSE(read(app, "AXMenuBar"));
    defaults.setValue(LinuxAccessibility::trustKey, "yes");
    EXPECT_FALSE(accessibility->isTrusted()) << "only a boolean counts";
    defaults.setValue(LinuxAccessibility::trustKey, true);
    EXPECT_TRUE(accessibility->isTrusted());
    EXPECT_TRUE(read(app, "AXMenuBar"));
}

TEST_F(LinuxAccessibilityTest, ThePlaybackMenuPressesThePlayersCommandsAsItAllows) {
    auto items = menuItems();
    ASSERT_EQ(items.size(), 5u);
    const auto enabled = [&](const char* title) { return read(items.at(title), "AXEnabled"); };
    EXPECT_EQ(enabled("Play/Pause"), AccessibilityValue(true));
    EXPECT_EQ(enabled("Previous"), AccessibilityValue(true));
    EXPECT_EQ(enabled("Next"), AccessibilityValue(false)) << "CanGoNext is false";
    EXPECT_EQ(enabled("Seek Forward"), AccessibilityValue(true));

    EXPECT_TRUE(press(items.at("Play/Pause")));
    EXPECT_TRUE(press(items.at("Previous")));
    // A disabled item refuses the press, and the count below shows that no call reached the player
    // either.
    EXPECT_FALSE(press(items.at("Next")));
    EXPECT_TRUE(press(items.at("Seek Forward")));
    EXPECT_TRUE(press(items.at("Seek Backward")));
    EXPECT_EQ(player->service.calls["PlayPause"], 1);
    EXPECT_EQ(player->service.calls["Previous"], 1);
    EXPECT_EQ(player->service.calls["Next"], 0);
    // MPRIS offsets are in microseconds, so these are five seconds forward and five back, in the
    // order of the presses.
    EXPECT_EQ(player->seeks, (std::vector<gint64>{5'000'000, -5'000'000}));
    // The application element itself has nothing to press.
    EXPECT_FALSE(accessibility->performAction(app, "AXPress"));
}

TEST_F(LinuxAccessibilityTest, TheWindowHoldsTheNowPlayingBarWithLinksAndTheSlider) {
    const auto windows = list(app, "AXWindows");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(text(windows[0], "AXRole"), "AXWindow");
    EXPECT_TRUE(accessibility->setAttribute(app, "AXManualAccessibility", true));

    // Found the way the reader finds it: four attributes per element, breadth first.
    ElementRef bar;
    // The queue grows while it is walked, so the loop uses an index: push_back may move the
    // elements and would invalidate iterators.
    std::vector<ElementRef> queue = windows;
    const std::vector<std::string> walked{"AXDOMIdentifier", "AXTitle", "AXDescription",
                                          "AXChildren"};
    for (size_t next = 0; next < queue.size() && !bar; ++next) {
        // The values come back in the order of the names asked for, so [2] is the description and
        // [3] the children.
        const auto values = accessibility->attributes(queue[next], walked);
        ASSERT_EQ(values.size(), 4u);
        for (const auto& value : values)
            ASSERT_TRUE(value.has_value()) << "every element answers all four";
        if (std::get<std::string>(*values[2]) == "Now playing bar")
            bar = queue[next];
        for (const auto& child : std::get<std::vector<ElementRef>>(*values[3]))
            queue.push_back(child);
    }
    ASSERT_TRUE(bar);

    std::map<std::string, std::pair<std::string, std::string>> links; // by URL kind
    std::optional<double> maximum, value;
    for (const auto& part : list(bar, "AXChildren")) {
        const auto role = text(part, "AXRole");
        if (role == "AXLink") {
            const auto url = text(part, "AXURL");
            const auto kind = url.substr(25, url.find('/', 25) - 25);
            links[kind] = {text(part, "AXTitle"), url};
        } else if (role == "AXSlider") {
            maximum = std::get<double>(*read(part, "AXMaxValue"));
            value = std::get<double>(*read(part, "AXValue"));
        }
    }
    EXPECT_EQ(links["track"],
              std::make_pair("Song"s, "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"s));
    EXPECT_EQ(links["artist"].first, "Singer");
    ASSERT_TRUE(maximum && value);
    // The slider counts in milliseconds: the player's length of 215,000,000 microseconds becomes
    // 215,000.
    EXPECT_DOUBLE_EQ(*maximum, 215000.0);
    // The tolerance of 500 is half a second on that scale.
    EXPECT_NEAR(*value, 30000.0, 500.0);
}

TEST_F(LinuxAccessibilityTest, AnApplicationWithoutAPlayerAnswersNothing) {
    // A process id for which the private bus has no player.
    const auto other = accessibility->application(::getpid() + 100000);
    EXPECT_FALSE(read(other, "AXMenuBar"));
    EXPECT_FALSE(read(other, "AXWindows"));
    // Giving up the bus name is how a player disappears. The element fetched in SetUp stays in
    // hand, but must answer from the present state once the watcher has noticed.
    player->service.release("org.mpris.MediaPlayer2.spotify");
    ASSERT_TRUE(pumpUntil([&] { return watcher->playersOfProcess(::getpid()).empty(); }));
    EXPECT_FALSE(read(app, "AXMenuBar")) << "the player went away";
}

} // namespace
