// The installation check, the welcome and launch greeting, the login item and the dialog shown
// when the program is opened again while it runs.
#include "app/Installation.h"
#include "app/MainThread.h"
#include "app/NotchApp.h"
#include "media/Accessibility.h"
#include "media/MediaSource.h"
#include "platform/Services.h"

#include <nlohmann/json.hpp>

namespace {

// Handles what happens around the first start and later openings: where the bundle lies, whether
// the welcome was shown, and whether the program starts at sign-in. prepareFirstLaunch settles
// this once at launch, leaving a greeting pending and queueing showWelcome when needed.
// showLaunchConfirmationIfReady posts that greeting when neither a dialog nor the state of the
// notch stands in the way. showWelcome and showAppControls share showingAppDialog_, so one is
// refused while the other is open. Changes to the login item go through setStartAtLogin, whose
// result tells callers whether the request went through.
const platform::Services& os() {
    return platform::services();
}

constexpr const char* didShowWelcomeKey = "didShowWelcome";
constexpr double launchConfirmationDuration = 2.2;

// A missing value or one of another type counts as not shown. The type is checked first because
// get<bool>() throws on a JSON value that is not a boolean.
bool didShowWelcome() {
    const auto value = os().defaults->value(didShowWelcomeKey);
    return value && value->is_boolean() && value->get<bool>();
}

int statusNumber(platform::LoginItemStatus status) {
    return static_cast<int>(status);
}

} // namespace

bool NotchApp::isInstalledInApplications() const {
    return Installation::isInside(bundleLocation_, applicationDirectories_);
}

void NotchApp::setInstallation(std::filesystem::path bundle,
                               std::vector<std::filesystem::path> applicationDirectories) {
    bundleLocation_ = std::move(bundle);
    applicationDirectories_ = std::move(applicationDirectories);
}

// Without a login item service the answer is notFound. A status of enabled or requiresApproval
// therefore implies that os().loginItem is not null, and the callers that open the settings rely
// on this.
platform::LoginItemStatus NotchApp::loginItemStatus() const {
    return os().loginItem ? os().loginItem->status() : platform::LoginItemStatus::notFound;
}

void NotchApp::prepareFirstLaunch() {
    const bool shownBefore = didShowWelcome();
    const bool installed = isInstalledInApplications();
    // Only an installed copy greets. The flag stays set until showLaunchConfirmationIfReady finds
    // a moment for it.
    pendingLaunchConfirmation_ = installed;
    if (!shownBefore && installed) {
        // Stored before the welcome appears, so quitting during the dialog does not bring it back.
        // A copy started elsewhere stores nothing, and its first start after the move still counts
        // as the first.
        os().defaults->setValue(didShowWelcomeKey, true);
        if (loginItemStatus() != platform::LoginItemStatus::requiresApproval)
            setStartAtLogin(true);
    }
    // The command-line switch applies on later launches too, installed or not. When the item was
    // just enabled above, setStartAtLogin returns early.
    if (startAtLogin_)
        setStartAtLogin(true);
    // A diagnostics run ends here, so no modal welcome holds it up.
    if (trace_) {
        report("login item status: " + std::to_string(statusNumber(loginItemStatus())));
        return;
    }
    // A copy outside the application directories gets the dialog at every such launch, even with
    // shownBefore true, because it then explains where to move the folder.
    if (!(shownBefore && installed)) {
        // Holds the greeting back between queueing and the dialog; from then on showingAppDialog_
        // does so.
        welcomeQueued_ = true;
        onMainThread(weak(), [](NotchApp& self) {
            self.welcomeQueued_ = false;
            self.showWelcome();
        });
    }
}

// Returns true when the item already matches the request or the change reported no failure. False
// covers a missing service, a registration waiting for approval and a real error, and only the
// last one posts an alert.
bool NotchApp::setStartAtLogin(bool enabled) {
    using platform::LoginItemStatus;
    auto* item = os().loginItem;
    if (!item)
        return false;
    menuFacts_.forgetLoginItem();
    const auto status = item->status();
    if (enabled && status == LoginItemStatus::enabled)
        return true;
    // An item waiting for approval is still registered, so turning off must unregister it as well.
    // In the remaining states there is nothing to remove.
    if (!enabled && status != LoginItemStatus::enabled &&
        status != LoginItemStatus::requiresApproval)
        return true;
    const auto failure = enabled ? item->registerItem() : item->unregisterItem();
    if (!failure)
        return true;
    if (trace_)
        report("login item registration: " + *failure);
    // Waiting for the user to allow it in the desktop's settings is no error.
    if (item->status() == LoginItemStatus::requiresApproval)
        return false;
    postAlert("Couldn’t update login item", *failure, "exclamationmark.circle");
    return false;
}

void NotchApp::toggleStartAtLogin() {
    const auto status = loginItemStatus();
    // A waiting item can only be allowed by the user, so the settings open instead of registering
    // it again.
    if (status == platform::LoginItemStatus::requiresApproval) {
        os().loginItem->openSettings();
        return;
    }
    setStartAtLogin(status != platform::LoginItemStatus::enabled);
}

void NotchApp::showWelcome() {
    using platform::LoginItemStatus;
    if (showingAppDialog_)
        return;
    // Set before runModal, so a request for another dialog while this one is open returns at once.
    showingAppDialog_ = true;
    platform::Dialog dialog{.message = "Welcome to Noctavel"};
    // The only button here quits, so the answer is not looked at.
    if (!isInstalledInApplications()) {
        dialog.informativeText =
            "Move the Noctavel folder into ~/.local/lib or /opt, then open it from there.";
        dialog.buttons = {"Quit Noctavel"};
        os().dialogs->runModal(dialog);
        showingAppDialog_ = false;
        quit();
        return;
    }

    const bool trusted = MediaSource::trusted();
    const auto status = loginItemStatus();
    dialog.informativeText =
        trusted ? "Play something to see it at the top of the screen. Click to expand, or "
                  "right-click for settings, timers, and player connections."
                : "Allow playback controls so Noctavel can read and control your players. Then "
                  "play something to see it at the top of the screen.";
    if (status == LoginItemStatus::enabled)
        dialog.informativeText += "\n\nNoctavel opens when you sign in. You can turn this off in "
                                  "Startup Applications.";
    else if (status == LoginItemStatus::requiresApproval)
        dialog.informativeText +=
            "\n\nAllow Noctavel in Startup Applications to open it when you sign in.";
    // The order matters below: button 0 asks for access only when access is missing, and the
    // settings button must stay last.
    dialog.buttons = trusted ? std::vector<std::string>{"Continue"}
                             : std::vector<std::string>{"Allow Playback Controls", "Later"};
    if (status == LoginItemStatus::requiresApproval)
        dialog.buttons.push_back("Startup Applications…");

    const int chosen = os().dialogs->runModal(dialog).button;
    if (!trusted && chosen == 0)
        Accessibility::request();
    // With access and a waiting item the buttons are Continue and Startup Applications, so this is
    // 1; without access it is 2. When the settings button is absent it names the last ordinary
    // button, which is why the status is tested too.
    const int settingsButton = static_cast<int>(dialog.buttons.size()) - 1;
    if (status == LoginItemStatus::requiresApproval && chosen == settingsButton)
        os().loginItem->openSettings();
    // Must come before the wake-up, since the greeting is refused while this flag is set.
    showingAppDialog_ = false;
    // The greeting waited for the welcome; the frames that show it may have stopped meanwhile.
    if (pendingLaunchConfirmation_)
        wakeFrameLoop();
}

void NotchApp::showLaunchConfirmationIfReady() {
    // A refusal leaves the flag set, so the greeting is only put off until a later call.
    if (!pendingLaunchConfirmation_ || menuBarFit_ != MenuBarFit::expanded || showingAppDialog_ ||
        welcomeQueued_ || hidden_ || awaitingUnlock_ || notch_.isShowingUnlock() ||
        manuallyExpanded_ || notch_.alert.has_value())
        return;
    pendingLaunchConfirmation_ = false;
    const bool playing = notch_.media() && notch_.media()->playing;
    postAlert("Okey, then.",
              playing ? "Click the notch for playback controls."
                      : "Play some music or a podcast to see the controls.",
              std::nullopt, launchConfirmationDuration);
    if (trace_)
        report("launch welcome shown");
}

void NotchApp::showAppControls() {
    using platform::LoginItemStatus;
    if (showingAppDialog_)
        return;
    showingAppDialog_ = true;
    // Missing access or a wrong location turns the first button into the way back to the welcome.
    // If only the menu bar lacks room, that button becomes Done and does nothing.
    const bool needsSetup = !(MediaSource::trusted() && isInstalledInApplications());
    const bool canShow = !needsSetup && menuBarFit_ == MenuBarFit::expanded;
    const auto status = loginItemStatus();
    platform::Dialog dialog{
        .message = "Noctavel",
        .informativeText = "Quit Noctavel before moving it to the Trash.",
        .buttons = {needsSetup ? "Get Started…"
                    : canShow  ? "Show Notch"
                               : "Done",
                    "Quit Noctavel"},
    };
    const bool offersTurningOff =
        status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval;
    if (offersTurningOff)
        dialog.checkbox = "Turn off Start at Login";
    if (trace_)
        report("application controls shown");
    const auto answer = os().dialogs->runModal(dialog);
    // Cleared before the answer is acted on, because showWelcome below would otherwise return at
    // once.
    showingAppDialog_ = false;

    if (answer.button == 1) {
        // The checkbox counts only together with Quit. If turning off fails, the program keeps
        // running and offers the settings, since it would otherwise start again at the next
        // sign-in.
        if (offersTurningOff && answer.checkboxOn && !setStartAtLogin(false)) {
            const platform::Dialog stuck{
                .message = "Couldn’t turn off Start at Login",
                .informativeText = "Turn off Noctavel in Startup Applications, then quit the app.",
                .buttons = {"Open Startup Applications", "Cancel"},
            };
            if (os().dialogs->runModal(stuck).button == 0)
                os().loginItem->openSettings();
            return;
        }
        quit();
        return;
    }
    if (answer.button != 0)
        return;
    if (needsSetup) {
        showWelcome();
    } else if (canShow) {
        hidden_ = false;
        manuallyExpanded_ = true;
        // Without a notch there is nothing to hover: showing the panel brings back the player
        // the user paused, which would otherwise be out of reach.
        if (!notch_.geometry().hasNotch && !notch_.media() && pausedMedia_ &&
            stillRunning(pausedMedia_->first, os().workspace->runningApplications()))
            revealPausedMedia();
        // In full screen both flags stay set, and applyFullScreen wakes the frames when the
        // full-screen window goes.
        if (!fullScreen_)
            wakeFrameLoop();
    }
}
