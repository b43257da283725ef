// Room beside the notch for the menu bar, and stepping aside for full-screen windows. Both scans
// run on queues of their own; a result is applied only when what it measured is still current.
#include "app/NotchApp.h"
#include "app/TraceLine.h"
#include "platform/Services.h"

#include <unistd.h>
#include <utility>

namespace {

const platform::Services& os() {
    return platform::services();
}

std::optional<pid_t> menuBarOwner() {
    const auto front = os().workspace->frontmostApplication();
    if (!front)
        return std::nullopt;
    return front->pid;
}

} // namespace

void NotchApp::refreshMenuBarClearance() {
    if (readingMenuBar || !menuBarRegion)
        return;
    const auto owner = menuBarOwner();
    if (!owner)
        return;
    readingMenuBar = true;
    const Rect expanded = *menuBarRegion;
    const double compactWidth = notch.geometry().compactWidth() + MenuBarFits::compactMargin;
    const Rect compact{expanded.midX() - compactWidth / 2, expanded.y, compactWidth,
                       expanded.height};
    menuBarQueue->async([weak = weak(), compact, expanded, owner = *owner] {
        const MenuBarFit fit = MenuBarFits::measure(compact, expanded, owner);
        platform::services().dispatch->async([weak, fit, expanded, owner] {
            auto self = weak.lock();
            if (!self)
                return;
            self->readingMenuBar = false;
            if (!self->menuBarRegion)
                return;
            // The region moved or another application took the menu bar meanwhile.
            if (*self->menuBarRegion != expanded || menuBarOwner() != owner) {
                self->refreshMenuBarClearance();
                return;
            }
            self->updateMenuBarFit(fit);
        });
    });
}

void NotchApp::updateMenuBarFit(MenuBarFit fit) {
    if (fit == menuBarFit)
        return;
    menuBarFit = fit;
    if (fit != MenuBarFit::expanded) {
        if (notch.expanded || notch.isAboveCompactHeight()) {
            manuallyExpanded = false;
            hidePanelNow();
        } else if (fit == MenuBarFit::hidden) {
            hidePanelNow();
        }
    }
    if (!fullScreen)
        wakeFrameLoop();
    if (trace)
        report("menu bar space: " + std::string(name(fit)));
}

void NotchApp::refreshFullScreen() {
    if (readingFullScreen || notchDisplayBounds.isEmpty())
        return;
    readingFullScreen = true;
    const Rect display = notchDisplayBounds;
    const double topInset = notchDisplayTopInset;
    fullScreenQueue->async([weak = weak(), display, topInset] {
        const bool full = MenuBarFits::fullScreenOn(display, topInset, getpid());
        platform::services().dispatch->async([weak, display, topInset, full] {
            auto self = weak.lock();
            if (!self)
                return;
            self->readingFullScreen = false;
            if (self->notchDisplayBounds != display || self->notchDisplayTopInset != topInset) {
                self->refreshFullScreen();
                return;
            }
            self->lastFullScreenScan_ = self->mediaTime();
            self->applyFullScreen(full);
            if (std::exchange(self->wakeAfterFullScreenScan_, false))
                self->wakeFrameLoop();
        });
    });
}

void NotchApp::applyFullScreen(bool full) {
    if (full == fullScreen)
        return;
    fullScreen = full;
    if (full) {
        manuallyExpanded = false;
        pauseRevealedByHover = false;
        hidePanelNow();
        if (displayLink)
            displayLink->setPaused(true);
    } else {
        refreshMenuBarClearance();
        wakeFrameLoop();
    }
    if (trace)
        report("full-screen display: " + std::string(traceBool(full)));
}

void NotchApp::frontmostApplicationChanged() {
    // After the change has settled in: the new application's menu bar, then its windows.
    os().dispatch->async([weak = weak()] {
        if (auto self = weak.lock()) {
            self->refreshMenuBarClearance();
            self->refreshFullScreen();
        }
    });
}

void NotchApp::workspaceChanged() {
    refreshFullScreen();
    workspaceRecheck_ =
        os().dispatch->after(platform::Seconds(workspaceRecheckDelay), [weak = weak()] {
            if (auto self = weak.lock())
                self->refreshFullScreen();
        });
}
