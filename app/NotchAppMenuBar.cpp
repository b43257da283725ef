// Room beside the notch for the menu bar, and stepping aside for full-screen windows. Both scans
// run on queues of their own; a result is applied only when what it measured is still current.
#include "app/MainThread.h"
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
    if (readingMenuBar_ || !menuBarRegion_)
        return;
    const auto owner = menuBarOwner();
    if (!owner)
        return;
    readingMenuBar_ = true;
    const Rect expanded = *menuBarRegion_;
    const double compactWidth = notch_.geometry().compactWidth() + MenuBarFits::compactMargin;
    const Rect compact{expanded.midX() - compactWidth / 2, expanded.y, compactWidth,
                       expanded.height};
    menuBarQueue_->async([weak = weak(), compact, expanded, owner = *owner] {
        const MenuBarFit fit = MenuBarFits::measure(compact, expanded, owner);
        onMainThread(weak, [fit, expanded, owner](NotchApp& self) {
            self.readingMenuBar_ = false;
            if (!self.menuBarRegion_)
                return;
            // The region moved or another application took the menu bar meanwhile.
            if (*self.menuBarRegion_ != expanded || menuBarOwner() != owner) {
                self.refreshMenuBarClearance();
                return;
            }
            self.updateMenuBarFit(fit);
        });
    });
}

void NotchApp::updateMenuBarFit(MenuBarFit fit) {
    if (fit == menuBarFit_)
        return;
    menuBarFit_ = fit;
    if (fit != MenuBarFit::expanded) {
        if (notch_.expanded || notch_.isAboveCompactHeight()) {
            manuallyExpanded_ = false;
            hidePanelNow();
        } else if (fit == MenuBarFit::hidden) {
            hidePanelNow();
        }
    }
    if (!fullScreen_)
        wakeFrameLoop();
    if (trace_)
        report("menu bar space: " + std::string(name(fit)));
}

void NotchApp::refreshFullScreen() {
    if (readingFullScreen_ || notchDisplayBounds_.isEmpty())
        return;
    if (fullScreenAnswerStands()) {
        lastFullScreenScan_ = mediaTime();
        if (std::exchange(wakeAfterFullScreenScan_, false))
            wakeFrameLoop();
        return;
    }
    readingFullScreen_ = true;
    const Rect display = notchDisplayBounds_;
    const double topInset = notchDisplayTopInset_;
    fullScreenQueue_->async([weak = weak(), display, topInset] {
        // Taken before the read, so a change while it reads makes the next check read again.
        const auto changes = os().windowList->changeCount();
        const bool full = MenuBarFits::fullScreenOn(display, topInset, getpid());
        onMainThread(weak, [display, topInset, full, changes](NotchApp& self) {
            self.readingFullScreen_ = false;
            if (self.notchDisplayBounds_ != display || self.notchDisplayTopInset_ != topInset) {
                self.refreshFullScreen();
                return;
            }
            self.lastFullScreenScan_ = self.mediaTime();
            self.scannedWindows_ = changes;
            self.applyFullScreen(full);
            if (std::exchange(self.wakeAfterFullScreenScan_, false))
                self.wakeFrameLoop();
            // The read may have come after the scan was no longer wanted.
            if (!self.watchesFullScreen())
                self.stopFollowingWindows();
        });
    });
}

// While the scan rests, the window list need not follow the desktop; the next scan reads it
// afresh.
void NotchApp::stopFollowingWindows() {
    scannedWindows_.reset();
    os().windowList->stopFollowingChanges();
}

bool NotchApp::watchesFullScreen() const {
    return fullScreen_ || framesRunning() || panel_->visible();
}

// The last scan still holds when the window list says no window changed since, on the same
// display. Beside a notch, applications are asked whether they are full screen, which no window
// change announces, so the scan always runs there.
bool NotchApp::fullScreenAnswerStands() const {
    return lastFullScreenScan_ && scannedWindows_ && notchDisplayTopInset_ <= 0 &&
           os().windowList->changeCount() == scannedWindows_;
}

void NotchApp::applyFullScreen(bool full) {
    if (full == fullScreen_)
        return;
    fullScreen_ = full;
    if (full) {
        manuallyExpanded_ = false;
        pauseRevealedByHover_ = false;
        hidePanelNow();
        if (displayLink_)
            displayLink_->setPaused(true);
    } else {
        refreshMenuBarClearance();
        wakeFrameLoop();
    }
    if (trace_)
        report("full-screen display: " + std::string(traceBool(full)));
}

void NotchApp::frontmostApplicationChanged() {
    // After the change has settled in: the new application's menu bar, then its windows.
    onMainThread(weak(), [](NotchApp& self) {
        self.refreshMenuBarClearance();
        self.refreshFullScreen();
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
