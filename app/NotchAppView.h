#pragma once

#include "app/MenuBarFit.h"
#include "app/PlaybackCommands.h"
#include "model/MediaItem.h"
#include "platform/Workspace.h"

#include <optional>
#include <utility>

// What the controller decided, as a value: whether the panel was opened or hidden by the user,
// what it steps aside for, and what a paused or commanded player looks like to it. Tests and
// diagnostics read it; nothing writes through it.
struct NotchAppView {
    bool manuallyExpanded = false;
    bool hidden = false;
    bool fullScreen = false;
    MenuBarFit menuBarFit = MenuBarFit::expanded;
    // The session was locked and the unlock padlock is still to come.
    bool awaitingUnlock = false;
    bool showingAppDialog = false;
    // The launch greeting is still to be shown.
    bool launchConfirmationPending = false;
    // A media read is in flight.
    bool readingMedia = false;
    bool readingMenuBar = false;
    // When the paused item leaves the screen (media clock).
    std::optional<double> pauseDeadline;
    // The last paused player and its item, for a hover under the notch to bring back.
    std::optional<std::pair<platform::RunningApplication, MediaItem>> pausedMedia;
    bool pauseRevealedByHover = false;
    // A seek is in flight.
    bool seeking = false;
    std::optional<PlaybackCommands::Feedback> playbackFeedback;
};
