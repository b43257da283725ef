// The status menu as the controller builds it, and what each of its actions does.
#include "NotchAppTestSupport.h"
#include "app/Installation.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace app_test;
using testing_support::ScopedVariable;
using testing_support::TemporaryDirectory;

namespace {

// Has the form of a Chrome extension id: 32 letters from a to p.
const std::string storeId = "abcdefghijklmnopabcdefghijklmnop";

// A separator becomes a dash, so comparing two lists checks the position of separators as well as
// the rows.
std::vector<std::string> titles(const platform::Menu& menu) {
    std::vector<std::string> all;
    for (const auto& item : menu.items)
        all.push_back(item.separator ? "—" : item.title);
    return all;
}

// Gives the first entry with this exact title, or null if there is none. The pointer leads into
// the menu passed in and is good only while that menu lives unchanged; tests that dereference it
// directly rely on the row being there.
const platform::MenuItem* item(const platform::Menu& menu, const std::string& title) {
    for (const auto& entry : menu.items)
        if (entry.title == title)
            return &entry;
    return nullptr;
}

// A launched controller with a bundle of its own in a temporary folder.
class MenuFixture : public AppFixture {
public:
    // The installation must be set before launch so that start-up works on the temporary bundle.
    // What launching itself caused is then wiped, so dialog and termination counts in the tests
    // start from zero.
    MenuFixture() {
        app->setInstallation(folder.path() / "Noctavel", Installation::applicationDirectories());
        folder.write("Noctavel/Contents/Helpers/NoctavelChrome", "#!/bin/sh\n", true);
        launch();
        fake.dialogs.shown.clear(); // the welcome of a copy outside the applications folders
        fake.application.terminations = 0;
    }

    void rightClick() { panel->pointerHandlers.secondaryClick(Point{250, 10}); }

    // Closes every activity shown, as its close button does, and lets a moment pass so that an
    // alert raised next is told apart from the last.
    void clearActivities() {
        // A copy is needed, since dismissing an activity can change the list being walked.
        const auto shown = app->notch().activities;
        for (const auto& activity : shown)
            app->notch().onDismiss(activity.id);
        fake.clock.advance(1);
    }

    // Whether the alert on screen was raised at this instant.
    bool alertRaisedNow() {
        // Compares the end time with now plus 4.5 seconds. An alert raised before
        // clearActivities() moved the clock by 1 second has only 3.5 seconds left and gives false,
        // so an old alert with the same text cannot pass for a new one.
        const auto& alert = app->notch().alert;
        return alert && alert->until == fake.clock.now() + platform::Seconds(4.5);
    }

    // Needs at least one dialog shown. The reference points into the fake's list, so read it
    // before another dialog is opened.
    const platform::Dialog& lastDialog() const { return fake.dialogs.shown.back(); }

    // A member of the derived class, so it exists before the constructor body uses its path, and
    // it is removed before the base fixture and its controller go.
    TemporaryDirectory folder;
};

} // namespace

TEST(NotchAppMenus, RightClickOpensTheMenuRebuiltEachTime) {
    MenuFixture f;
    f.rightClick();
    ASSERT_TRUE(f.fake.menus.shown);
    EXPECT_EQ(f.fake.menus.shown->title, "Noctavel");
    EXPECT_FALSE(f.fake.menus.anchor); // at the pointer
    // Both rows are dereferenced without a check, so a renamed title shows up as a crash here and
    // not as a failed expectation.
    EXPECT_FALSE(item(*f.fake.menus.shown, "Hide Notch")->checked);
    EXPECT_FALSE(item(*f.fake.menus.shown, "Start at Login")->checked);

    // Choosing the row flips the state, and the next menu offers the opposite action under a new
    // title. The row is never shown as checked in either form.
    ASSERT_TRUE(f.fake.menus.choose("Hide Notch"));
    EXPECT_TRUE(f.app->state().hidden);
    f.fake.loginItem.current = platform::LoginItemStatus::enabled;
    // Setting the status alone is not enough. The controller keeps the last value it read until
    // this change is reported.
    f.fake.loginItem.changes.call();
    f.fake.powerSources.list =
        std::vector<platform::PowerSourceDescription>{{{"Type", "InternalBattery"s},
                                                       {"Power Source State", "AC Power"s},
                                                       {"Current Capacity", std::int64_t{64}},
                                                       {"Max Capacity", std::int64_t{100}}}};
    // One refresh picks up the battery. 64 of 100 becomes 64%, and the AC state becomes the words
    // after the dot; the row only informs, so it is disabled.
    f.advance(1);
    f.rightClick();
    EXPECT_EQ(f.fake.menus.popUps, 2);
    const auto& menu = *f.fake.menus.shown;
    ASSERT_TRUE(item(menu, "Show Notch"));
    EXPECT_FALSE(item(menu, "Show Notch")->checked);
    EXPECT_TRUE(item(menu, "Start at Login")->checked);
    ASSERT_TRUE(item(menu, "Battery 64% · Plugged in"));
    EXPECT_FALSE(item(menu, "Battery 64% · Plugged in")->enabled());
    EXPECT_EQ(item(menu, "Quit Noctavel")->keyEquivalent, "q");
}

TEST(NotchAppMenus, PresetTimerStartsAndIsSaved) {
    MenuFixture f;
    f.rightClick();
    ASSERT_TRUE(f.fake.menus.choose("Start 5-minute timer"));
    ASSERT_EQ(f.app->notch().activities.size(), 1u);
    EXPECT_EQ(f.app->notch().activities[0].title, "Timer");
    EXPECT_EQ(f.app->notch().activities.size(), 1u);
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Timer started");
    EXPECT_EQ(f.app->notch().alert->detail, "5 min");
    EXPECT_EQ(f.app->notch().alert->symbol, "timer");
    // Saving happens as the timer starts, without waiting for the next refresh.
    EXPECT_TRUE(f.fake.defaults.value("liveActivities"));
}

TEST(NotchAppMenus, CustomTimerDialogAndItsAnswers) {
    MenuFixture f;
    // No answer has been queued yet, so the fake closes the dialog unanswered and the controller
    // must start nothing.
    ASSERT_TRUE(f.choose("Custom Timer…"));
    ASSERT_EQ(f.fake.dialogs.shown.size(), 1u);
    const auto& dialog = f.lastDialog();
    EXPECT_EQ(dialog.message, "Start a timer");
    EXPECT_EQ(dialog.informativeText, "Enter a name and a duration from 1 to 1,440 minutes.");
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Start", "Cancel"}));
    ASSERT_EQ(dialog.textFields.size(), 2u);
    EXPECT_EQ(dialog.textFields[0].text, "Timer");
    EXPECT_EQ(dialog.textFields[0].accessibilityLabel, "Timer name");
    EXPECT_EQ(dialog.textFields[1].text, "10");
    EXPECT_EQ(dialog.textFields[1].accessibilityLabel, "Minutes");
    EXPECT_TRUE(f.app->notch().activities.empty()); // closed unanswered

    // One pair of typed texts and its outcome. Where seconds is absent, title is not looked at,
    // because the loop continues before reaching it.
    struct Case {
        std::string name;
        std::string minutes;
        std::optional<double> seconds; // absent: the timer does not start
        std::string title;
    };
    // Minutes are multiplied by 60: 0.5 gives 30 seconds and 1440 gives 86400, the longest
    // allowed. Spaces around the number are accepted, but text after it, as in "10 min", is not.
    // 1e400 and the run of 10000 nines exceed a double, and nan and inf are not usable durations.
    // In names, control characters turn into spaces and the ends are trimmed, so the bell and the
    // newline leave "a b c". Names are cut at 70 characters, and a blank one becomes "Timer".
    const std::vector<Case> cases{
        {"Tea", "0.5", 30, "Tea"}, // fractions of a minute are fine
        {"Tea", "2.5", 150, "Tea"},
        {"Day", "1440", 86400, "Day"},
        {"Day", " 1440 ", 86400, "Day"},
        {"Too long", "1441", std::nullopt, ""},
        {"Zero", "0", std::nullopt, ""},
        {"Timer", "abc", std::nullopt, ""},
        {"Timer", "1e400", std::nullopt, ""},
        {"Timer", "-5", std::nullopt, ""},
        {"Timer", "nan", std::nullopt, ""},
        {"Timer", "inf", std::nullopt, ""},
        {"Timer", "", std::nullopt, ""},
        {"Timer", "10 min", std::nullopt, ""},
        {"Timer", std::string(10000, '9'), std::nullopt, ""},
        {"a\x07"
         "b\nc\x7f",
         "1", 60, "a b c"},
        {std::string(10000, 'x'), "1", 60, std::string(70, 'x')},
        {"  \t ", "1", 60, "Timer"},
    };
    for (const auto& c : cases) {
        // Removes the timer of the case before and moves the clock, so that the activity count and
        // alertRaisedNow() speak for this case alone.
        f.clearActivities();
        // The answer has to be queued before the menu row is chosen, because the dialog is asked
        // and answered within that call.
        f.fake.dialogs.answer(0, {c.name, c.minutes});
        ASSERT_TRUE(f.choose("Custom Timer…"));
        ASSERT_TRUE(f.alertRaisedNow()) << c.minutes;
        if (!c.seconds) {
            EXPECT_TRUE(f.app->notch().activities.empty()) << c.minutes;
            EXPECT_EQ(f.app->notch().alert->title, "Timer could not start") << c.minutes;
            EXPECT_EQ(f.app->notch().alert->detail, "Use a duration from 1 to 1,440 minutes");
            continue;
        }
        ASSERT_EQ(f.app->notch().activities.size(), 1u) << c.minutes;
        EXPECT_EQ(f.app->notch().activities[0].title, c.title);
        // A missing duration is compared as 0, which differs from each expected value, so it fails
        // the check without reading an empty optional.
        EXPECT_DOUBLE_EQ(f.app->notch().activities[0].duration.value_or(0), *c.seconds)
            << c.minutes;
        EXPECT_EQ(f.app->notch().alert->title, "Timer started");
        EXPECT_EQ(f.app->notch().alert->detail, c.name) << "the name as entered, not as kept";
    }

    f.clearActivities();
    // Button 1 is Cancel. The fields hold a valid name and duration, so only the button can be
    // what stops the timer, and cancelling raises no alert either.
    f.fake.dialogs.answer(1, {"Tea", "5"});
    ASSERT_TRUE(f.choose("Custom Timer…"));
    EXPECT_TRUE(f.app->notch().activities.empty());
    EXPECT_FALSE(f.alertRaisedNow());
}

// The menu is a snapshot of the devices at the moment it opens, so a choice may name a device that
// has gone since. That is reported with the device's name.
TEST(NotchAppMenus, SoundMenuListsOutputsAtTheAnchorAndReportsAVanishedOne) {
    MenuFixture f;
    f.fake.audioOutputs.defaultDevice = 2;
    f.fake.audioOutputs.deviceList =
        std::vector<platform::AudioDevice>{{1, "Headphones", true}, {2, "Speakers", true}};
    f.app->notch().onShowSoundMenu();
    ASSERT_TRUE(f.fake.menus.shown);
    const auto& menu = *f.fake.menus.shown;
    EXPECT_EQ(menu.title, "Sound");
    // The current output, device 2, comes first although the device list starts with device 1.
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Speakers", "Headphones"}));
    EXPECT_TRUE(item(menu, "Speakers")->checked);
    EXPECT_FALSE(item(menu, "Headphones")->checked);
    const Point anchor = f.app->notch().soundMenuAnchor();
    ASSERT_TRUE(f.fake.menus.anchor);
    // The anchor is given in the view's coordinates, which start at boundsOrigin. Subtracting that
    // origin gives the position within the panel where the menu opens.
    EXPECT_EQ(f.fake.menus.anchor->x, anchor.x - NotchView::boundsOrigin.x);
    EXPECT_EQ(f.fake.menus.anchor->y, anchor.y - NotchView::boundsOrigin.y);

    ASSERT_TRUE(f.fake.menus.choose("Headphones"));
    EXPECT_EQ(f.fake.audioOutputs.defaultDevice, 1u);
    // A successful switch is silent; only the failure below raises an alert.
    EXPECT_FALSE(f.app->notch().alert);

    f.app->notch().onShowSoundMenu();
    // The device disappears while the menu is open. The fake still holds the old rows, so
    // "Speakers" can be chosen.
    f.fake.audioOutputs.deviceList = std::vector<platform::AudioDevice>{{1, "Headphones", true}};
    ASSERT_TRUE(f.fake.menus.choose("Speakers"));
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Audio output unavailable");
    EXPECT_EQ(f.app->notch().alert->detail, "Speakers");
    EXPECT_EQ(f.app->notch().alert->symbol, "speaker.slash");

    // With no devices the menu still opens, with one disabled row in place of an empty list.
    f.fake.audioOutputs.deviceList = std::vector<platform::AudioDevice>{};
    f.app->notch().onShowSoundMenu();
    EXPECT_EQ(titles(*f.fake.menus.shown), (std::vector<std::string>{"No output devices"}));
    EXPECT_FALSE(f.fake.menus.shown->items[0].enabled());
}

// The system's permission question can block until the user answers, so the controller sends it to
// the background and the result arrives only once settle() has run.
TEST(NotchAppMenus, ConnectingAPlayerAsksOffTheMainThread) {
    MenuFixture f;
    f.fake.workspace.add(41, "org.videolan.vlc", "VLC media player");
    auto& player =
        f.fake.appleEvents.addPlayer(41, platform::fake::FakeScriptablePlayer::Kind::vlc);
    // A refusal leads to an alert and leaves no saved connection, so a later attempt asks again.
    player.permission = platform::appleEventStatus::notPermitted;
    f.app->connectDesktop("org.videolan.vlc");
    EXPECT_FALSE(f.app->notch().alert); // the answer comes later
    f.settle();
    ASSERT_EQ(f.fake.appleEvents.permissionQueries.size(), 1u);
    EXPECT_TRUE(f.fake.appleEvents.permissionQueries[0].askUserIfNeeded);
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Automation access needed");
    EXPECT_EQ(f.app->notch().alert->symbol, "lock");
    EXPECT_FALSE(f.fake.defaults.value("automationConnection.org.videolan.vlc"));

    f.fake.clock.advance(1); // an alert raised from now on differs from the one shown
    const auto shown = f.app->notch().alert;
    player.permission = platform::appleEventStatus::noError;
    f.app->connectDesktop("org.videolan.vlc");
    f.settle();
    // The clock was moved after the first alert, so a new one would end at a different time and
    // compare unequal. Equality shows that a granted permission is saved without a word.
    EXPECT_EQ(f.app->notch().alert, shown);
    EXPECT_TRUE(f.fake.defaults.value("automationConnection.org.videolan.vlc"));

    f.app->connectDesktop("com.apple.Music"); // not running: nothing to ask
    f.settle();
    EXPECT_FALSE(f.fake.defaults.value("automationConnection.com.apple.Music"));
}

TEST(NotchAppMenus, ConnectIINACopiesTheSocketPathOrReportsTheFolder) {
    MenuFixture f;
    // Points the cache at the temporary folder, so the socket directory is made there and not in
    // the user's own cache.
    ScopedVariable cache("XDG_CACHE_HOME", (f.folder.path() / "cache").string());
    f.fake.dialogs.answer(1);
    f.app->connectIINA();
    EXPECT_EQ(f.lastDialog().message, "Connect mpv");
    EXPECT_EQ(f.lastDialog().buttons, (std::vector<std::string>{"Copy Socket Path", "Cancel"}));
    // Cancelling leaves the pasteboard untouched.
    EXPECT_FALSE(f.fake.pasteboard.contents);

    f.fake.dialogs.answer(0);
    f.app->connectIINA();
    EXPECT_EQ(f.fake.pasteboard.contents,
              (f.folder.path() / "cache" / "local.noctavel" / "iina.sock").string());
    // The directory must exist by the time the path is handed out, because a socket cannot be
    // created in a missing one.
    EXPECT_TRUE(std::filesystem::is_directory(f.folder.path() / "cache" / "local.noctavel"));

    f.fake.pasteboard.contents.reset();
    // The cache now names an ordinary file, so no directory can be made beneath it. Being declared
    // later, this variable is restored first, back to the earlier value, and the outer one then
    // restores what was set before the test.
    ScopedVariable blocked("XDG_CACHE_HOME", f.folder.write("not-a-folder", "x").string());
    f.fake.dialogs.answer(0);
    f.app->connectIINA();
    EXPECT_FALSE(f.fake.pasteboard.contents);
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Couldn’t set up mpv");
    // Only checked for being present, since its wording may come from the system error.
    EXPECT_FALSE(f.app->notch().alert->detail.empty());
}

TEST(NotchAppMenus, ChromeSetupNeedsTheBrowser) {
    MenuFixture f;
    // The extension is in place, so the missing browser is the only thing that stops the setup.
    f.folder.write("Noctavel/Contents/Resources/ChromeExtension/manifest.json", "{}");
    f.app->setUpChrome();
    ASSERT_EQ(f.fake.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.lastDialog().message, "Google Chrome is required");
    // Without buttons of its own the dialog just informs, and no choice follows from it.
    EXPECT_TRUE(f.lastDialog().buttons.empty());
    EXPECT_TRUE(f.fake.launcher.opened.empty());
}

TEST(NotchAppMenus, ChromeSetupFromTheStoreRegistersAndOpensTheStorePage) {
    MenuFixture f;
    testing_support::ScopedVariable chromeHome("CHROME_CONFIG_HOME",
                                               (f.folder.path() / "config").string());
    // A store id in Info.json selects the store route. No unpacked extension is written here, so
    // the setup has to work from the id alone.
    f.folder.write("Noctavel/Contents/Info.json",
                   R"({"NoctavelChromeStoreID": ")" + storeId + R"("})");
    f.fake.launcher.installed["com.google.Chrome"] = "google-chrome.desktop";

    // The cancelled round comes first, to show that nothing is opened before the user agrees.
    f.fake.dialogs.answer(1);
    f.app->setUpChrome();
    EXPECT_EQ(f.lastDialog().message, "Connect YouTube in Chrome");
    EXPECT_EQ(f.lastDialog().buttons,
              (std::vector<std::string>{"Open Chrome Web Store", "Cancel"}));
    EXPECT_TRUE(f.fake.launcher.opened.empty());

    f.fake.dialogs.answer(0);
    f.app->setUpChrome();
    ASSERT_EQ(f.fake.launcher.opened.size(), 1u);
    EXPECT_EQ(f.fake.launcher.opened[0].first, "com.google.Chrome");
    EXPECT_EQ(f.fake.launcher.opened[0].second,
              "https://chromewebstore.google.com/detail/" + storeId);
    // Chrome looks for native messaging hosts in this folder under its configuration. Without the
    // file there, the extension could not reach the helper.
    EXPECT_TRUE(std::filesystem::exists(f.folder.path() / "config" / "google-chrome" /
                                        "NativeMessagingHosts" / "local.noctavel.youtube.json"));
    // The store page needs no folder path, so the user's pasteboard is left alone, unlike in the
    // unpacked setup.
    EXPECT_FALSE(f.fake.pasteboard.contents);
}

TEST(NotchAppMenus, UnpackedChromeSetupCopiesTheFolderIntoChromium) {
    MenuFixture f;
    testing_support::ScopedVariable chromeHome("CHROME_CONFIG_HOME",
                                               (f.folder.path() / "config").string());
    // Chromium is the only browser installed, so the setup has to fall back to it and use its own
    // configuration folder.
    f.fake.launcher.installed["org.chromium.Chromium"] = "chromium.desktop";
    f.app->setUpChrome();
    EXPECT_TRUE(f.fake.dialogs.shown.empty()); // no extension at all: nothing to set up

    f.folder.write("Noctavel/Contents/Resources/ChromeExtension/manifest.json", "{}");
    f.fake.dialogs.answer(0);
    f.app->setUpChrome();
    EXPECT_EQ(f.lastDialog().message, "Set up YouTube in Chrome");
    EXPECT_EQ(f.lastDialog().buttons,
              (std::vector<std::string>{"Copy Folder Path and Open Chrome", "Cancel"}));
    // An unpacked extension is loaded by hand from the extensions page, where the user needs this
    // path.
    EXPECT_EQ(f.fake.pasteboard.contents,
              (f.folder.path() / "Noctavel/Contents/Resources/ChromeExtension").string());
    ASSERT_EQ(f.fake.launcher.opened.size(), 1u);
    EXPECT_EQ(f.fake.launcher.opened[0],
              std::make_pair("org.chromium.Chromium"s, "chrome://extensions"s));
    // The host file goes under "chromium" and not "google-chrome". The wrong folder would leave
    // the extension without its helper although the setup seemed to succeed.
    EXPECT_TRUE(std::filesystem::exists(f.folder.path() / "config" / "chromium" /
                                        "NativeMessagingHosts" / "local.noctavel.youtube.json"));
}

TEST(NotchAppMenus, FailedRegistrationOpensNothing) {
    MenuFixture f;
    // The configuration folder is a plain file here, so creating the directories for the host file
    // fails.
    testing_support::ScopedVariable chromeHome("CHROME_CONFIG_HOME",
                                               f.folder.write("config", "a file").string());
    f.folder.write("Noctavel/Contents/Resources/ChromeExtension/manifest.json", "{}");
    f.fake.launcher.installed["com.google.Chrome"] = "google-chrome.desktop";
    f.fake.dialogs.answer(0);
    f.app->setUpChrome();
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Chrome setup failed");
    EXPECT_FALSE(f.app->notch().alert->detail.empty());
    // Registration comes before copying and opening. If it fails, both are skipped, so the user is
    // not sent on to finish a setup that cannot work.
    EXPECT_FALSE(f.fake.pasteboard.contents);
    EXPECT_TRUE(f.fake.launcher.opened.empty());
}

TEST(NotchAppMenus, QuitEndsTheApplication) {
    MenuFixture f;
    f.rightClick();
    ASSERT_TRUE(f.fake.menus.choose("Quit Noctavel"));
    // The fixture reset this count after launching, so 1 is exactly the effect of the menu row.
    EXPECT_EQ(f.fake.application.terminations, 1);
}

// The tray's menu is built every second; what it reads from the disk and the desktop is read
// once and again only after its source said it changed, and the tray hears only of changed rows.
TEST(NotchAppMenus, TheRefreshReadsMenuFactsAgainOnlyAfterTheyChanged) {
    MenuFixture f;
    const auto bundle = f.folder.path() / "Noctavel";
    // These counts are taken after launch, so what start-up read does not matter and only later
    // reads are measured.
    const int lookUps = f.fake.launcher.lookUps;
    const int statusReads = f.fake.loginItem.statusReads;
    const int updates = f.fake.tray.updates;
    // Covers five refreshes. The menu is built in each one, yet none of them may look up an
    // application, read the login status or send the tray an update.
    f.advance(5);
    EXPECT_EQ(f.fake.launcher.lookUps, lookUps);
    EXPECT_EQ(f.fake.loginItem.statusReads, statusReads);
    EXPECT_EQ(f.fake.tray.updates, updates);
    EXPECT_FALSE(item(*f.fake.tray.menu, "Connect mpv…"));
    EXPECT_FALSE(item(*f.fake.tray.menu, "Set Up YouTube in Chrome…"));

    // Each change reported: the next refresh reads that fact again and the tray follows.
    f.fake.launcher.installApplication(std::string(PlayerBundles::iina),
                                       "/usr/share/applications/mpv.desktop");
    f.advance(1);
    // One lookup more, and no more than one: the report makes the stored answer invalid once, and
    // the new answer is then kept.
    EXPECT_EQ(f.fake.launcher.lookUps, lookUps + 1);
    EXPECT_TRUE(item(*f.fake.tray.menu, "Connect mpv…"));

    f.folder.write("Noctavel/Contents/Info.json",
                   R"({"NoctavelChromeStoreID": ")" + storeId + R"("})");
    // The file has already changed on disk, but the controller does not poll it. The row may
    // appear only after the change of this exact path is reported.
    f.advance(1);
    EXPECT_FALSE(item(*f.fake.tray.menu, "Set Up YouTube in Chrome…")) << "no change was reported";
    f.fake.fileChanges.change((bundle / "Contents" / "Info.json").string());
    f.advance(1);
    EXPECT_TRUE(item(*f.fake.tray.menu, "Set Up YouTube in Chrome…"));

    f.fake.loginItem.current = platform::LoginItemStatus::enabled;
    f.fake.loginItem.changes.call();
    f.advance(1);
    EXPECT_EQ(f.fake.loginItem.statusReads, statusReads + 1);
    EXPECT_TRUE(item(*f.fake.tray.menu, "Start at Login")->checked);
    // Three updates for three changed rows: the mpv, Chrome and login rows. The refresh after the
    // unreported file write added none.
    EXPECT_EQ(f.fake.tray.updates, updates + 3);

    // Turning it off from the menu reads the status again at once.
    f.fake.menus.shown = *f.fake.tray.menu;
    // choose() works on the menu last shown, so the tray's menu was copied there first. No time
    // passes before the next check, so the tray has to be rebuilt by the action itself.
    ASSERT_TRUE(f.fake.menus.choose("Start at Login"));
    EXPECT_FALSE(item(*f.fake.tray.menu, "Start at Login")->checked);
}

TEST(NotchAppMenus, TrayOffersTheSameMenuAndFollowsChanges) {
    MenuFixture f;
    ASSERT_TRUE(f.fake.tray.menu);
    // Both menus come from the same builder, and comparing titles in order would reveal a row
    // added to only one of them.
    EXPECT_EQ(titles(*f.fake.tray.menu), titles(f.app->statusMenu()));
    const int updates = f.fake.tray.updates;
    f.advance(1);
    EXPECT_EQ(f.fake.tray.updates, updates); // nothing changed

    platform::fake::FakeMenus& menus = f.fake.menus;
    // A copy, so the rows stay as they were when the tray rebuilds its menu. "Hide Notch" can
    // still be chosen from it after the timer has started.
    menus.shown = *f.fake.tray.menu;
    ASSERT_TRUE(menus.choose("Start 5-minute timer"));
    EXPECT_EQ(f.app->notch().activities.size(), 1u);
    ASSERT_TRUE(menus.choose("Hide Notch"));
    // Checked without advancing the clock: the tray must follow an action at once and not at the
    // next refresh.
    ASSERT_TRUE(item(*f.fake.tray.menu, "Show Notch"));
}
