// The status menu's rows for the states the desktop can be in.
#include "app/StatusMenu.h"

#include "NotchAppTestSupport.h"

#include <gtest/gtest.h>

using namespace app_test;
using Action = StatusMenu::Action;
using platform::LoginItemStatus;

namespace {

// Each string serves three ways below: as an entry in runningBundles, as the bundle of the shown
// item, and as the representedObject expected on a connect row.
const std::string music = "com.apple.Music";
const std::string vlc = "org.videolan.vlc";
const std::string iina = "com.colliderli.iina";

// Without controls, item.desktop stays as song() left it, which the cases below treat as a player
// that still needs connecting.
MediaItem desktopItem(const std::string& bundle, bool withControls) {
    MediaItem item = song("file:///song.mp3", true, bundle);
    if (withControls)
        item.desktop = DesktopMedia::Controls{.seek = true};
    return item;
}

// The titles in order, separators as "—".
std::vector<std::string> titles(const std::vector<StatusMenu::Row>& rows) {
    // Turning separators into a visible dash lets one list comparison check both the order of the
    // titles and where the separators fall.
    std::vector<std::string> all;
    for (const auto& row : rows)
        all.push_back(row.separator ? "—" : row.title);
    return all;
}

// The pointer refers into rows, so the vector must outlive it and stay unchanged while it is used.
// The first matching title wins, and null means that no row has it.
const StatusMenu::Row* find(const std::vector<StatusMenu::Row>& rows, const std::string& title) {
    for (const auto& row : rows)
        if (row.title == title)
            return &row;
    return nullptr;
}

} // namespace

TEST(StatusMenu, PlainStateListsEveryAlwaysShownRowInOrder) {
    const auto rows = StatusMenu::build({});
    EXPECT_EQ(titles(rows),
              (std::vector<std::string>{"Expand Notch", "Hide Notch", "—", "Start 1-minute timer",
                                        "Start 5-minute timer", "Start 15-minute timer",
                                        "Start 25-minute timer", "Custom Timer…", "—",
                                        "Allow Playback Controls…", "Start at Login",
                                        "Getting Started…", "Quit Noctavel"}));
    // Only rows with the startTimer action contribute a tag, so the list also shows that "Custom
    // Timer…" has a different action: otherwise there would be a fifth entry.
    std::vector<int> tags;
    for (const auto& row : rows)
        if (row.action == Action::startTimer)
            tags.push_back(row.tag);
    EXPECT_EQ(tags, (std::vector<int>{1, 5, 15, 25}));
    EXPECT_FALSE(find(rows, "Hide Notch")->checked) << "the title says what it does";
    EXPECT_FALSE(find(rows, "Start at Login")->checked);
    EXPECT_EQ(find(rows, "Quit Noctavel")->keyEquivalent, "q");
    EXPECT_EQ(find(rows, "Quit Noctavel")->action, Action::quit);
    // Together with the check for "q" above, this makes quitting the only row with a keyboard
    // shortcut.
    for (const auto& row : rows)
        if (row.title != "Quit Noctavel")
            EXPECT_EQ(row.keyEquivalent, "") << row.title;
}

TEST(StatusMenu, RowsFollowTheState) {
    // A case names only the rows its state should add or remove, matched by title. Order is not
    // checked here, and rows not listed are left open.
    struct Case {
        const char* name;
        StatusMenu::State state;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Three independent switches in one state: the first two swap the titles of the notch rows,
    // and trusted removes the row that asks for playback control.
    StatusMenu::State hiddenExpanded;
    hiddenExpanded.hidden = true;
    hiddenExpanded.manuallyExpanded = true;
    hiddenExpanded.trusted = true;

    // Being the shown item is not enough to drop the connect row: the item must also carry desktop
    // controls.
    StatusMenu::State musicNotConnected;
    musicNotConnected.runningBundles = {music};
    musicNotConnected.media = desktopItem(music, false);

    // Controls on the shown Music item remove Music's row only. VLC is running but is not the
    // shown item, so its row stays.
    StatusMenu::State musicConnected;
    musicConnected.runningBundles = {music, vlc};
    musicConnected.media = desktopItem(music, true);

    StatusMenu::State vlcShown;
    vlcShown.runningBundles = {vlc};
    vlcShown.media = desktopItem(vlc, true);

    // Installed and running are set in separate states because either one alone must bring up the
    // mpv row.
    StatusMenu::State iinaInstalled;
    iinaInstalled.iinaInstalled = true;

    StatusMenu::State iinaRunning;
    iinaRunning.runningBundles = {iina};

    StatusMenu::State extension;
    extension.browserExtensionAvailable = true;

    StatusMenu::State onAdapter;
    onAdapter.power = PowerStatus{.pluggedIn = true, .percent = 80};
    onAdapter.outputName = "Speakers";

    StatusMenu::State onBattery;
    onBattery.power = PowerStatus{.pluggedIn = false, .percent = 55};

    // Waiting for approval replaces the "Start at Login" row with another title, so the case
    // checks that the two do not appear together.
    StatusMenu::State approval;
    approval.loginItem = LoginItemStatus::requiresApproval;

    const std::vector<Case> cases{
        {"hidden and expanded",
         hiddenExpanded,
         {"Collapse Notch", "Show Notch"},
         {"Expand Notch", "Hide Notch", "Allow Playback Controls…"}},
        {"Music running, shown without desktop controls",
         musicNotConnected,
         {"Connect Apple Music…"},
         {"Connect VLC…"}},
        {"Music shown connected, VLC running",
         musicConnected,
         {"Connect VLC…"},
         {"Connect Apple Music…"}},
        {"VLC shown connected", vlcShown, {}, {"Connect VLC…"}},
        {"IINA installed, not running", iinaInstalled, {"Connect mpv…"}, {}},
        {"IINA running", iinaRunning, {"Connect mpv…"}, {}},
        {"no IINA, no extension", {}, {}, {"Connect mpv…", "Set Up YouTube in Chrome…"}},
        {"extension available", extension, {"Set Up YouTube in Chrome…"}, {}},
        {"battery on adapter, output",
         onAdapter,
         {"Battery 80% · Plugged in", "Audio · Speakers"},
         {}},
        {"on battery", onBattery, {"Battery 55%"}, {"Battery 55% · Plugged in"}},
        {"login item waits for approval",
         approval,
         {"Approve in Startup Applications…"},
         {"Start at Login"}},
    };
    // The cases share one test and the EXPECT checks carry on after a failure, so each message
    // begins with the case name to tell them apart.
    for (const auto& c : cases) {
        const auto all = titles(StatusMenu::build(c.state));
        for (const auto& title : c.present)
            EXPECT_NE(std::find(all.begin(), all.end(), title), all.end())
                << c.name << ": missing " << title;
        for (const auto& title : c.absent)
            EXPECT_EQ(std::find(all.begin(), all.end(), title), all.end())
                << c.name << ": unexpected " << title;
    }
}

TEST(StatusMenu, ShowNotchHasNoCheckMarkAndEnabledLoginItemHasOne) {
    // The login item is enabled while the notch is hidden, so one build shows that the check mark
    // belongs to the login row and that hiding the notch sets none.
    StatusMenu::State state;
    state.hidden = true;
    state.loginItem = LoginItemStatus::enabled;
    const auto rows = StatusMenu::build(state);
    EXPECT_FALSE(find(rows, "Show Notch")->checked);
    EXPECT_TRUE(find(rows, "Start at Login")->checked);
}

TEST(StatusMenu, ConnectRowsCarryThePlayerAndInformationalRowsNoAction) {
    StatusMenu::State state;
    // No media is set, so neither running player counts as connected and both get a connect row.
    state.runningBundles = {music, vlc};
    state.power = PowerStatus{.pluggedIn = false, .percent = 40};
    state.outputName = "Headphones";
    const auto rows = StatusMenu::build(state);
    EXPECT_EQ(find(rows, "Connect Apple Music…")->representedObject, music);
    EXPECT_EQ(find(rows, "Connect VLC…")->representedObject, vlc);
    EXPECT_EQ(find(rows, "Connect VLC…")->action, Action::connectDesktop);
    EXPECT_EQ(find(rows, "Battery 40%")->action, Action::none);
    EXPECT_EQ(find(rows, "Audio · Headphones")->action, Action::none);
    // Battery and output sit between the connections and the login item.
    const auto all = titles(rows);
    // Nine rows come before this point: two for the notch, a separator, four fixed timers, the
    // custom timer and a second separator (2 + 1 + 4 + 1 + 1). A row added above them shifts this
    // offset.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 9, all.end()),
              (std::vector<std::string>{"Allow Playback Controls…", "Connect Apple Music…",
                                        "Connect VLC…", "Battery 40%", "Audio · Headphones",
                                        "Start at Login", "Getting Started…", "Quit Noctavel"}));
}
