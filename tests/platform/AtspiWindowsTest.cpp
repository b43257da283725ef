// Other applications' windows over the real accessibility bus: a GTK window on a private
// desktop, read and pressed through the Linux accessibility service.

#include "media/MediaSource.h"
#include "platform/Services.h"
#include "platform/fake/MemoryDefaults.h"
#include "platform/linux/LinuxAccessibility.h"
#include "platform/linux/MprisWatcher.h"
#include "tests/platform/AccessibleDesktop.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace testing_support;
using platform::AccessibilityFrame;
using platform::AccessibilityValue;
using platform::ElementRef;

namespace {

// Each test opens its window with openWindow and reads it with the typed helpers. These turn a
// missing attribute or one of another type into an empty result, so a wrong answer fails an
// expectation instead of throwing from std::get.
class AtspiWindows : public ::testing::Test {
protected:
    // Without the needed programs the test is skipped before anything starts. Otherwise the
    // desktop comes first, because the players need its session address, then the accessibility
    // service built on those players, and last the installation of both services.
    void SetUp() override {
        if (auto missing = AccessibleDesktop::missing(); !missing.empty())
            GTEST_SKIP() << missing;
        desktop.emplace();
        ASSERT_TRUE(desktop->ready()) << "the accessibility bus did not start";
        // No player on this desktop: every application is read through its windows.
        players.emplace(platform::linux_impl::MprisWatcher::Options{desktop->sessionAddress()});
        accessibility.emplace(*players);
        accessibility->useDefaults(&defaults);
        platform::Services set;
        set.defaults = &defaults;
        set.accessibility = &*accessibility;
        platform::install(set);
    }
    // The window goes first, while the desktop and the service are still there; then the installed
    // pointers are cleared before the members they refer to are destroyed.
    void TearDown() override {
        window.reset();
        platform::install({});
    }

    // What the consent dialog does when the user says yes.
    void allow() { accessibility->storeAnswer(true); }

    // Starts the window and waits until its application publishes it.
    ElementRef openWindow(const std::string& title, bool churn = false) {
        // The window's process writes what happens to it into the events file, where the tests
        // count lines. With churn set, its tree keeps changing.
        window = desktop->startWindow(title, events.path() / "events", churn);
        ElementRef found;
        // The process needs time to start and reach the bus, so its windows are polled for. If
        // none appears in time, found stays null, and callers assert on the result before using
        // it.
        eventually([&] {
            auto application = accessibility->application(window->pid());
            if (windows(application).empty())
                return false;
            found = windows(application).front();
            return true;
        });
        return found;
    }

    std::vector<ElementRef> windows(const ElementRef& application) {
        return elements(application, "AXWindows");
    }

    // No attribute, another type and an empty list all give an empty vector, so a walk simply ends
    // at such an element.
    std::vector<ElementRef> elements(const ElementRef& element, const char* name) {
        auto value = accessibility->attribute(element, name);
        if (!value || !std::holds_alternative<std::vector<ElementRef>>(*value))
            return {};
        return std::get<std::vector<ElementRef>>(*value);
    }

    std::optional<std::string> text(const ElementRef& element, const char* name) {
        auto value = accessibility->attribute(element, name);
        if (!value || !std::holds_alternative<std::string>(*value))
            return std::nullopt;
        return std::get<std::string>(*value);
    }

    std::optional<double> number(const ElementRef& element, const char* name) {
        auto value = accessibility->attribute(element, name);
        if (!value || !std::holds_alternative<double>(*value))
            return std::nullopt;
        return std::get<double>(*value);
    }

    // The first element below `root` (depth first) with the role and, when given, the title.
    ElementRef find(const ElementRef& root, const std::string& role,
                    std::optional<std::string> title = std::nullopt, int budget = 200) {
        std::vector<ElementRef> pending{root};
        // At most 200 elements are looked at by default, the root included, so a large or changing
        // tree cannot hold the search up. Running out gives null, the same as no match.
        while (!pending.empty() && budget-- > 0) {
            ElementRef element = pending.back();
            pending.pop_back();
            if (text(element, "AXRole") == role && (!title || text(element, "AXTitle") == title))
                return element;
            auto children = elements(element, "AXChildren");
            // Pushed in reverse because the last one is taken first: for children A, B, C the
            // stack ends in C, B, A, and A with all below it is visited before B.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
        return nullptr;
    }

    platform::fake::MemoryDefaults defaults;
    std::optional<AccessibleDesktop> desktop;
    std::optional<platform::linux_impl::MprisWatcher> players;
    std::optional<platform::linux_impl::LinuxAccessibility> accessibility;
    TemporaryDirectory events;
    std::unique_ptr<ChildProcess> window;
};

TEST_F(AtspiWindows, GenericItemCarriesTheWindowTitleOnlyOnceTheUserAllowedIt) {
    // Checked before consent is given, so that the change to true below can only come after it.
    EXPECT_EQ(desktop->status("IsEnabled"), false);
    allow();
    ASSERT_TRUE(openWindow("Episode 12 - Night Radio"));
    // Consent turned the desktop's accessibility on; a screen reader stays off.
    EXPECT_TRUE(eventually([&] { return desktop->status("IsEnabled") == true; }));
    EXPECT_EQ(desktop->status("ScreenReaderEnabled"), false);

    MediaSource source;
    const platform::RunningApplication application{window->pid(), "org.example.radio", "Radio"};
    // Consent was needed to find the window; withdrawing it now shows that the same open window
    // gives only the application's name. The answer takes effect at the next read, with no new
    // service or source.
    accessibility->storeAnswer(false);
    auto item = source.genericPlayer(application, true);
    ASSERT_TRUE(item);
    EXPECT_FALSE(MediaSource::trusted());
    EXPECT_EQ(item->title, "Radio");
    EXPECT_EQ(item->subtitle, "Audio playing");
    EXPECT_FALSE(item->canControl);

    allow();
    item = source.genericPlayer(application, true);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Episode 12 - Night Radio");
    // With a window title to show, the application's name moves from the title to the subtitle,
    // and the identity becomes the application's identifier, a colon and the title.
    EXPECT_EQ(item->subtitle, "Radio");
    EXPECT_EQ(item->identity, "org.example.radio:Episode 12 - Night Radio");
    EXPECT_TRUE(item->canControl);
}

TEST_F(AtspiWindows, ElementsAnswerRolesValuesLinksAndPresses) {
    allow();
    ElementRef frame = openWindow("Controls");
    ASSERT_TRUE(frame);
    EXPECT_EQ(text(frame, "AXRole"), "AXWindow");
    EXPECT_EQ(text(frame, "AXTitle"), "Controls");
    auto extent = accessibility->attribute(frame, "AXFrame");
    // The type is asserted first, since std::get throws when the value holds something else.
    ASSERT_TRUE(extent && std::holds_alternative<AccessibilityFrame>(*extent));
    EXPECT_GT(std::get<AccessibilityFrame>(*extent).width, 0);

    ElementRef button = find(frame, "AXButton", "Press me");
    ASSERT_TRUE(button);
    auto enabled = accessibility->attribute(button, "AXEnabled");
    ASSERT_TRUE(enabled && std::holds_alternative<bool>(*enabled));
    EXPECT_TRUE(std::get<bool>(*enabled));
    EXPECT_TRUE(accessibility->performAction(button, "AXPress"));
    // The press is handled in the window's own process, so its line in the events file may arrive
    // after performAction has returned.
    EXPECT_TRUE(eventually(
        [&] { return AccessibleDesktop::lines(events.path() / "events", "pressed") == 1; }));
    EXPECT_FALSE(accessibility->performAction(button, "AXShowMenu"));

    ElementRef slider = find(frame, "AXSlider");
    ASSERT_TRUE(slider);
    auto values = accessibility->attributes(
        slider, {"AXValue", "AXMinValue", "AXMaxValue", "AXTitle", "AXURL", "AXNoSuchThing"});
    // There is one result per name asked for, in the same order. An attribute that exists but is
    // empty, such as this slider's title, is an empty string; one that is absent or unknown has no
    // value at all.
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[0], AccessibilityValue(30.0));
    EXPECT_EQ(values[1], AccessibilityValue(0.0));
    EXPECT_EQ(values[2], AccessibilityValue(100.0));
    EXPECT_EQ(values[3], AccessibilityValue(std::string()));
    EXPECT_FALSE(values[4]);
    EXPECT_FALSE(values[5]);
    EXPECT_TRUE(accessibility->setAttribute(slider, "AXValue", 55.0));
    EXPECT_EQ(number(slider, "AXValue"), 55.0);
    // The slider's value is a number, so text is refused even when it spells one.
    EXPECT_FALSE(accessibility->setAttribute(slider, "AXValue", std::string("55")));

    // GTK presents a link button as a button that carries a hyperlink.
    ElementRef link = find(frame, "AXButton", "Example");
    ASSERT_TRUE(link);
    EXPECT_EQ(text(link, "AXURL"), "https://example.org/track");
    EXPECT_FALSE(text(link, "AXDOMIdentifier"));
}

TEST_F(AtspiWindows, SeveralAccessiblePropertiesTakeOneRoundTrip) {
    allow();
    ElementRef frame = openWindow("Batched");
    ASSERT_TRUE(frame);
    // Opening the window already cost round trips, so only the difference from here on is
    // compared.
    const long before = accessibility->accessibilityBus().roundTrips();
    auto values = accessibility->attributes(frame, {"AXTitle", "AXDescription", "AXIdentifier"});
    EXPECT_EQ(accessibility->accessibilityBus().roundTrips() - before, 1);
    EXPECT_EQ(values[0], AccessibilityValue(std::string("Batched")));
    // Only their presence matters: both may be empty strings, but they must have come back in the
    // same round trip.
    EXPECT_TRUE(values[1] && values[2]);
}

TEST_F(AtspiWindows, TwoQueuesReadAtOnce) {
    // The media queue and the menu-bar queue share the service.
    allow();
    ASSERT_TRUE(openWindow("Shared"));
    const platform::RunningApplication application{window->pid(), "org.example.radio", "Radio"};
    // Both threads add to it, one for each read that found the title, so 2 threads of 20 reads
    // must give 40; a single failed or mixed-up read makes it less.
    std::atomic<int> titled{0};
    auto reader = [&] {
        // Each thread has a source of its own; what they share is the installed accessibility
        // service and its bus connection.
        MediaSource source;
        for (int read = 0; read < 20; ++read) {
            auto item = source.genericPlayer(application, true);
            titled += item && item->title == "Shared";
        }
    };
    std::thread first(reader), second(reader);
    first.join();
    second.join();
    EXPECT_EQ(titled.load(), 40);
}

TEST_F(AtspiWindows, AWindowThatClosesMidWalkReadsNothingAfterwards) {
    allow();
    ElementRef frame = openWindow("Closing");
    ASSERT_TRUE(frame);
    // Both elements are looked up while the window is open, because the rest of the test needs
    // references that outlive what they point to.
    ElementRef closer = find(frame, "AXButton", "Close");
    ElementRef slider = find(frame, "AXSlider");
    ASSERT_TRUE(closer && slider);
    EXPECT_TRUE(accessibility->performAction(closer, "AXPress"));

    // The process is still running at this point; only its list of windows has to become empty.
    EXPECT_TRUE(
        eventually([&] { return windows(accessibility->application(window->pid())).empty(); }));
    // What the toolkit still answers for the closed window's widgets is its own affair; asking
    // must simply come back.
    accessibility->attributes(frame, {"AXTitle", "AXChildren", "AXWindows"});
    accessibility->attributes(slider, {"AXValue", "AXRole", "AXFrame", "AXEnabled"});
    accessibility->performAction(closer, "AXPress");

    // The whole application gone: its elements and a new look-up answer nothing.
    const pid_t pid = window->pid();
    window.reset();
    EXPECT_FALSE(text(slider, "AXRole"));
    EXPECT_TRUE(windows(accessibility->application(pid)).empty());
    EXPECT_FALSE(text(accessibility->application(pid), "AXTitle"));
}

TEST_F(AtspiWindows, ATreeChangingWhileWalkedNeverStopsTheWalk) {
    allow();
    ElementRef frame = openWindow("Changing", true);
    ASSERT_TRUE(frame);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int walks = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Reads every element the walk meets, many of which are removed under it.
        std::vector<ElementRef> pending{frame};
        // Limits one walk to 500 elements. New children keep appearing, so without a limit a walk
        // might never empty its stack.
        int visited = 0;
        while (!pending.empty() && visited++ < 500) {
            ElementRef element = pending.back();
            pending.pop_back();
            // The values are ignored, as an element may vanish between being listed and being
            // read; what counts is that the call returns.
            accessibility->attributes(element, {"AXRole", "AXTitle", "AXEnabled", "AXFrame"});
            auto children = elements(element, "AXChildren");
            pending.insert(pending.end(), children.begin(), children.end());
        }
        ++walks;
    }
    EXPECT_GT(walks, 0);
    // After all the walks the window itself must still answer, so errors from vanished elements
    // have not spoiled the service.
    EXPECT_EQ(text(frame, "AXTitle"), "Changing");
}

} // namespace
