// The status menu (right click on the notch, and the tray), the sound menu and their actions.
#include "app/MainThread.h"
#include "app/NotchApp.h"
#include "app/TimerInput.h"
#include "bridge/AppBundle.h"
#include "bridge/ChromeSetup.h"
#include "bridge/ChromeWire.h"
#include "media/Accessibility.h"
#include "media/AudioStatus.h"
#include "media/MediaSource.h"
#include "model/PlayerBundles.h"
#include "platform/Services.h"
#include "players/DesktopMedia.h"
#include "players/IINAMedia.h"

#include <cstdio>

namespace {

// Builds the status menu and the sound menu and carries out what the user picks in them. The app's
// state is gathered into a plain value, turned into rows, and the rows into platform menu items
// that lead back into one dispatcher. The pointer menu and the tray share this path; the tray also
// keeps its last rows so it can skip needless updates. Timer, player and browser actions ask
// through modal dialogs where they need input, and report trouble as alerts on the notch. Handlers
// and background work hold the app weakly, so a late click or answer does nothing once it is gone.
const platform::Services& os() {
    return platform::services();
}

std::filesystem::path extensionFolder(const std::filesystem::path& bundle) {
    return bundle / "Contents" / "Resources" / "ChromeExtension";
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool isDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// Empty both when the bundle cannot be opened and when it yields no store identifier; setUpChrome
// treats the two alike and turns to the bundled folder.
std::optional<std::string> storeExtension(const std::filesystem::path& bundle) {
    const auto opened = AppBundle::open(bundle);
    return opened ? ChromeWire::storeExtension(*opened) : std::nullopt;
}

// Only the number goes through the fixed buffer. The title is joined as a string, so a long one is
// neither cut nor able to overflow: "Timer" and 1500 give "timer started: Timer, 1500 s".
std::string traceTimer(const std::string& title, double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f s", seconds);
    return "timer started: " + title + ", " + text;
}

platform::DialogAnswer runDialog(const platform::Dialog& dialog) {
    return os().dialogs->runModal(dialog);
}

} // namespace

// ---- The status menu ----

StatusMenu::State NotchApp::statusMenuState() {
    StatusMenu::State state;
    state.manuallyExpanded = manuallyExpanded_;
    state.hidden = hidden_;
    state.power = power_;
    state.outputName = outputName_;
    state.media = notch_.media();
    state.trusted = MediaSource::trusted();
    state.loginItem = menuFacts_.loginItemStatus();
    // An application without a bundle identifier cannot be matched to a player, and one marked
    // terminated may still be listed, so both are left out.
    for (const auto& application : os().workspace->runningApplications())
        if (application.bundleIdentifier && !application.terminated)
            state.runningBundles.insert(*application.bundleIdentifier);
    state.iinaInstalled = menuFacts_.iinaInstalled();
    state.browserExtensionAvailable = menuFacts_.browserExtensionAvailable(bundleLocation_);
    return state;
}

platform::Menu NotchApp::statusMenu() {
    return menuOf(StatusMenu::build(statusMenuState()));
}

platform::Menu NotchApp::menuOf(const std::vector<StatusMenu::Row>& rows) {
    platform::Menu menu{StatusMenu::title, {}};
    for (const auto& row : rows) {
        platform::MenuItem item{.title = row.title,
                                .separator = row.separator,
                                .checked = row.checked,
                                .keyEquivalent = row.keyEquivalent};
        // A row without an action gets no handler. The others capture a copy of the row, because
        // the menu outlives the vector it was built from.
        if (row.action != StatusMenu::Action::none)
            item.action = [weak = weak(), row] {
                if (auto self = weak.lock())
                    self->perform(row);
            };
        menu.items.push_back(std::move(item));
    }
    return menu;
}

// Clicks from the pointer menu and from the tray both end here. The row carries the arguments: tag
// is the number of minutes for a timer, representedObject the bundle identifier of a player.
void NotchApp::perform(const StatusMenu::Row& row) {
    using Action = StatusMenu::Action;
    switch (row.action) {
    case Action::none:
        return;
    case Action::togglePanel:
        togglePanel();
        break;
    case Action::toggleVisibility:
        toggleVisibility();
        break;
    case Action::startTimer:
        startTimer(row.tag);
        break;
    case Action::customTimer:
        customTimer();
        break;
    case Action::allowPlayback:
        allowPlayback();
        break;
    case Action::connectDesktop:
        connectDesktop(row.representedObject);
        break;
    case Action::connectIINA:
        connectIINA();
        break;
    case Action::setUpChrome:
        setUpChrome();
        break;
    case Action::toggleStartAtLogin:
        toggleStartAtLogin();
        break;
    case Action::showWelcome:
        showWelcome();
        break;
    case Action::quit:
        quit();
        return;
    }
    // The action may have changed what the rows show, so the tray is brought up to date now
    // instead of at the next refresh. Quitting returns earlier and skips this.
    updateTrayMenu();
}

void NotchApp::showStatusMenu() {
    if (trace_)
        report("status menu opened");
    os().menus->popUpAtPointer(statusMenu());
}

void NotchApp::updateTrayMenu() {
    if (!os().tray || terminated_)
        return;
    // Compared as rows, before any item is made: the refresh asks every second.
    auto rows = StatusMenu::build(statusMenuState());
    // The flag lets the first call through even if the rows equal the initial trayRows_; without
    // it the tray might never receive a menu.
    if (trayMenuGiven_ && rows == trayRows_)
        return;
    trayMenuGiven_ = true;
    trayRows_ = std::move(rows);
    // Built from trayRows_, since rows was moved from just above.
    os().tray->setMenu(menuOf(trayRows_));
}

// ---- Sound output ----

void NotchApp::showSoundMenu() {
    platform::Menu menu{"Sound", {}};
    // May be empty when the current output is unknown; then no device is checked.
    const auto current = AudioStatus::currentOutput();
    for (const auto& device : AudioStatus::availableOutputs())
        menu.items.push_back(
            platform::MenuItem{.title = device.name,
                               .checked = current && *current == device.id,
                               .action = [weak = weak(), id = device.id, title = device.name] {
                                   if (auto self = weak.lock())
                                       self->changeSoundOutput(id, title);
                               }});
    // An entry without an action, so the menu says why it has nothing to choose.
    if (menu.items.empty())
        menu.items.push_back(platform::MenuItem{.title = "No output devices"});
    // The anchor is in the view's coordinates, whose origin lies left of the window's.
    const Point anchor = notch_.soundMenuAnchor();
    // Subtracting the origin turns view into window coordinates: with an origin x of -32, an
    // anchor at x 100 lands at 132.
    os().menus->popUp(std::move(menu), *panel_,
                      {anchor.x - NotchView::boundsOrigin.x, anchor.y - NotchView::boundsOrigin.y});
}

void NotchApp::changeSoundOutput(std::optional<std::uint32_t> device, const std::string& title) {
    if (!device)
        return;
    // Success is silent; only a refused switch raises an alert.
    if (!AudioStatus::selectOutput(*device))
        postAlert("Audio output unavailable", title, "speaker.slash");
}

// ---- Timers ----

void NotchApp::startTimer(int minutes) {
    // The store counts in seconds: 25 minutes become 1500. A refusal ends here without an alert,
    // unlike in customTimer.
    if (!activities_.startTimer("Timer", minutes * 60.0))
        return;
    updateActivities();
    postAlert("Timer started", std::to_string(minutes) + " min", "timer");
    if (trace_)
        report(traceTimer("Timer", minutes * 60.0));
}

void NotchApp::customTimer() {
    const platform::Dialog dialog{
        .message = "Start a timer",
        .informativeText = "Enter a name and a duration from 1 to 1,440 minutes.",
        .buttons = {"Start", "Cancel"},
        .textFields = {{"Timer", "Timer name"}, {"10", "Minutes"}},
    };
    const auto answer = runDialog(dialog);
    // Button 0 is Start, by its place in the list above. Both texts must be there before they are
    // read by index.
    if (answer.button != 0 || answer.texts.size() != 2)
        return;
    const auto minutes = TimerInput::minutes(answer.texts[1]);
    // The empty check comes first, so minutes is dereferenced only when the text could be read.
    // Unreadable input and a timer the store refuses share one alert.
    if (!minutes || !activities_.startTimer(TimerInput::title(answer.texts[0]), *minutes * 60)) {
        postAlert("Timer could not start", "Use a duration from 1 to 1,440 minutes", "timer");
        return;
    }
    // The store keeps the name trimmed and shortened; the alert repeats the name as the user
    // typed it, so they see what they asked for.
    const std::string title = activities_.items.front().title;
    // The title was copied from the front of the list, where the new timer is expected, before
    // this call can touch the activities.
    updateActivities();
    postAlert("Timer started", answer.texts[0], "timer");
    if (trace_)
        report(traceTimer(title, *minutes * 60));
}

// ---- Players ----

void NotchApp::allowPlayback() {
    Accessibility::request();
}

void NotchApp::connectDesktop(const std::string& bundleIdentifier) {
    std::optional<platform::RunningApplication> player;
    for (const auto& application : os().workspace->runningApplications())
        if (application.bundleIdentifier == bundleIdentifier && !application.terminated) {
            player = application;
            break;
        }
    // The player may have quit since the menu was built; then nothing happens.
    if (!player)
        return;
    // The permission check may wait for the user's answer to a prompt: never on the main thread.
    automationQueue_->async([weak = weak(), player = *player, bundleIdentifier] {
        const bool allowed = DesktopMedia::canAutomate(player, true);
        // The answer goes back to the main thread before app state is touched. The connection is
        // begun ahead of the refresh, so the new read comes after it.
        onMainThread(weak, [allowed, bundleIdentifier](NotchApp& self) {
            if (allowed) {
                DesktopMedia::beginConnection(bundleIdentifier);
                self.refreshMedia();
            } else {
                self.postAlert("Automation access needed",
                               "Turn on the player's MPRIS control in its settings", "lock");
            }
        });
    });
}

void NotchApp::connectIINA() {
    const platform::Dialog dialog{
        .message = "Connect mpv",
        .informativeText =
            "In mpv's configuration file (~/.config/mpv/mpv.conf), add input-ipc-server= and "
            "paste the copied path as its value. Restart mpv.",
        .buttons = {"Copy Socket Path", "Cancel"},
    };
    if (runDialog(dialog).button != 0)
        return;
    const IINAMedia iina;
    // A returned text is the reason for failure. The directory is prepared before the path is
    // copied, so a failure leaves the user's pasteboard as it was.
    if (const auto problem = iina.prepareSocketDirectory()) {
        postAlert("Couldn’t set up mpv", *problem, "exclamationmark.circle");
        return;
    }
    os().pasteboard->setString(iina.socket());
}

// ---- The browser extension ----

void NotchApp::setUpChrome() {
    const auto chrome = ChromeBrowser::installed();
    if (!chrome) {
        runDialog(platform::Dialog{.message = "Google Chrome is required"});
        return;
    }
    const auto storeIdentifier = storeExtension(bundleLocation_);
    // A store page needs both an identifier and a page for it; if either is absent, setup goes on
    // with the unpacked folder below.
    const auto storePage =
        storeIdentifier ? ChromeBrowser::storePage(*storeIdentifier) : std::optional<std::string>();
    if (storePage) {
        const platform::Dialog dialog{
            .message = "Connect YouTube in Chrome",
            .informativeText = "Install the Noctavel extension from the Chrome Web Store, then "
                               "reload any YouTube tabs you already have open.",
            .buttons = {"Open Chrome Web Store", "Cancel"},
        };
        // The store route has nothing to copy, hence the empty callback.
        if (runDialog(dialog).button == 0)
            openChromeSetup(*chrome, *storePage, {});
        return;
    }

    const auto folder = extensionFolder(bundleLocation_);
    // Without a store page or a bundled folder there is nothing to install, so no dialog appears.
    if (!isDirectory(folder))
        return;
    const platform::Dialog dialog{
        .message = "Set up YouTube in Chrome",
        .informativeText = "At chrome://extensions, turn on Developer mode and click Load "
                           "unpacked. Press Ctrl+L and paste the extension folder path. Then "
                           "reload your YouTube tab.",
        .buttons = {"Copy Folder Path and Open Chrome", "Cancel"},
    };
    if (runDialog(dialog).button != 0)
        return;
    // The folder is captured by value. The path reaches the pasteboard only once the host is
    // registered, and before Chrome opens, ready to be pasted there.
    openChromeSetup(*chrome, "chrome://extensions",
                    [folder] { platform::services().pasteboard->setString(folder.string()); });
}

// Registers the host, runs the callback, then opens the page, in that order. A failed registration
// stops before the pasteboard or the browser is touched.
void NotchApp::openChromeSetup(const ChromeBrowser& chrome, const std::string& page,
                               const std::function<void()>& onRegistered) {
    const auto bundle = AppBundle::open(bundleLocation_);
    const auto failure =
        bundle ? ChromeSetup::registerHost(chrome.dataDirectory, *bundle)
               : std::optional<ChromeSetup::Error>({"The application bundle cannot be found."});
    if (failure) {
        postAlert("Chrome setup failed", failure->description, "exclamationmark.circle");
        return;
    }
    // Calling an empty std::function would throw, and the store route passes one.
    if (onRegistered)
        onRegistered();
    // A browser that does not start raises an alert, but the registration and any copied path stay
    // in place.
    if (!os().launcher->openPage(chrome.bundleIdentifier, page))
        postAlert("Chrome setup failed", "The browser could not be started",
                  "exclamationmark.circle");
}

void NotchApp::quit() {
    os().application->terminate();
}
