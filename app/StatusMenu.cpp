/*
 * Turns a State into the ordered rows of the menu, using nothing but that state and keeping
 * nothing between calls. build() passes one vector through the group helpers, which append in a
 * fixed order and leave out rows the state does not call for. A row says what choosing it does
 * through its action, with tag or representedObject as the argument where one is needed.
 */
#include "app/StatusMenu.h"

#include "model/PlayerBundles.h"

namespace {

using Row = StatusMenu::Row;
using Action = StatusMenu::Action;

Row separator() {
    return Row{.separator = true};
}

// A running desktop player is offered for connecting unless the notch already shows it with
// its own desktop controls, which means it is connected.
bool offersConnecting(const StatusMenu::State& state, std::string_view bundle) {
    // The set compares with std::less<>, so a string_view is looked up without building a string
    // first.
    if (!state.runningBundles.contains(bundle))
        return false;
    // All three parts must hold. With VLC running, it is still offered while the notch shows
    // another player, or shows VLC without desktop controls.
    const bool shownConnected =
        state.media && state.media->bundle == bundle && state.media->desktop.has_value();
    return !shownConnected;
}

// The row owns a copy of the bundle identifier, so one action can serve several players.
Row connectRow(std::string_view name, std::string_view bundle) {
    return Row{.title = "Connect " + std::string(name) + "…",
               .action = Action::connectDesktop,
               .representedObject = std::string(bundle)};
}

// 80 percent on the adapter gives "Battery 80% · Plugged in"; without it the title ends after the
// percent sign.
std::string batteryTitle(const PowerStatus& power) {
    return "Battery " + std::to_string(power.percent) + "%" +
           (power.pluggedIn ? " · Plugged in" : "");
}

void addPanelRows(const StatusMenu::State& state, std::vector<Row>& rows) {
    rows.push_back(Row{.title = state.manuallyExpanded ? "Collapse Notch" : "Expand Notch",
                       .action = Action::togglePanel});
    // The title names what the item does, so no check mark: beside "Hide Notch" one would say
    // the notch is hidden while it shows.
    rows.push_back(Row{.title = state.hidden ? "Show Notch" : "Hide Notch",
                       .action = Action::toggleVisibility});
}

// The presets share one action and differ in their tag: the row for 25 minutes carries 25, so a
// new preset needs only an entry in timerPresets.
void addTimerRows(std::vector<Row>& rows) {
    for (int minutes : StatusMenu::timerPresets)
        rows.push_back(Row{.title = "Start " + std::to_string(minutes) + "-minute timer",
                           .action = Action::startTimer,
                           .tag = minutes});
    rows.push_back(Row{.title = "Custom Timer…", .action = Action::customTimer});
}

void addConnectionRows(const StatusMenu::State& state, std::vector<Row>& rows) {
    if (!state.trusted)
        rows.push_back(Row{.title = "Allow Playback Controls…", .action = Action::allowPlayback});
    if (offersConnecting(state, PlayerBundles::music))
        rows.push_back(connectRow("Apple Music", PlayerBundles::music));
    if (offersConnecting(state, PlayerBundles::vlc))
        rows.push_back(connectRow("VLC", PlayerBundles::vlc));
    // Unlike the two players above, being installed is enough here. The running test also covers a
    // copy that the installed lookup did not find.
    if (state.iinaInstalled || state.runningBundles.contains(PlayerBundles::iina))
        rows.push_back(Row{.title = "Connect mpv…", .action = Action::connectIINA});
    if (state.browserExtensionAvailable)
        rows.push_back(Row{.title = "Set Up YouTube in Chrome…", .action = Action::setUpChrome});
}

// These rows keep the default action `none`, as they only inform. With neither fact known, nothing
// is added.
void addStatusRows(const StatusMenu::State& state, std::vector<Row>& rows) {
    if (state.power)
        rows.push_back(Row{.title = batteryTitle(*state.power)});
    if (state.outputName)
        rows.push_back(Row{.title = "Audio · " + *state.outputName});
}

void addApplicationRows(const StatusMenu::State& state, std::vector<Row>& rows) {
    using platform::LoginItemStatus;
    // While approval is pending the title changes but the action stays the same, and the check
    // mark is absent because it needs `enabled`.
    rows.push_back(Row{.title = state.loginItem == LoginItemStatus::requiresApproval
                                    ? "Approve in Startup Applications…"
                                    : "Start at Login",
                       .action = Action::toggleStartAtLogin,
                       .checked = state.loginItem == LoginItemStatus::enabled});
    rows.push_back(Row{.title = "Getting Started…", .action = Action::showWelcome});
    rows.push_back(Row{.title = "Quit Noctavel", .action = Action::quit, .keyEquivalent = "q"});
}

} // namespace

// Connection, status and application rows follow the second separator as one group. The first two
// may add nothing, but the last adds its three rows in any state, so the menu never ends in a
// separator.
std::vector<Row> StatusMenu::build(const State& state) {
    std::vector<Row> rows;
    addPanelRows(state, rows);
    rows.push_back(separator());
    addTimerRows(rows);
    rows.push_back(separator());
    addConnectionRows(state, rows);
    addStatusRows(state, rows);
    addApplicationRows(state, rows);
    return rows;
}
