/*
 * Answers two questions about the screen: how far the panel can extend without covering menu
 * titles or status items, and whether a window fills the display. measure() gathers frames through
 * accessibility, or from the window list when no status-item host runs, and hands them to grade(),
 * which does the geometry alone. Failed lookups travel up as empty optionals and become `hidden`,
 * apart from a missing menu bar, which counts as no titles. fullScreenOn() works from the window
 * list and asks an application only when geometry cannot settle it.
 */
#include "app/MenuBarFit.h"

#include "media/Accessibility.h"
#include "platform/Services.h"

#include <set>

std::string_view name(MenuBarFit fit) {
    switch (fit) {
    case MenuBarFit::hidden:
        return "hidden";
    case MenuBarFit::compact:
        return "compact";
    case MenuBarFit::expanded:
        return "expanded";
    }
    return "hidden";
}

namespace MenuBarFits {
namespace {

using platform::ElementRef;
using platform::Rect;

std::optional<Rect> frameOf(const ElementRef& element) {
    const auto value = Accessibility::value(element, "AXFrame");
    if (!value)
        return std::nullopt;
    // An attribute can hold one of several types; another type than a frame is treated like a
    // missing value.
    const auto* frame = std::get_if<platform::AccessibilityFrame>(&*value);
    if (!frame)
        return std::nullopt;
    return Rect{frame->x, frame->y, frame->width, frame->height};
}

std::optional<std::vector<ElementRef>> elementList(const ElementRef& element,
                                                   std::string_view attribute) {
    const auto value = Accessibility::value(element, attribute);
    if (!value)
        return std::nullopt;
    const auto* list = std::get_if<std::vector<ElementRef>>(&*value);
    // An empty list counts as missing too, so callers that get a list can rely on at least one
    // element.
    if (!list || list->empty())
        return std::nullopt;
    return *list;
}

std::optional<platform::RunningApplication> runningApplication(std::string_view bundle) {
    for (auto& application : platform::services().workspace->runningApplications())
        if (!application.terminated && application.bundleIdentifier == bundle)
            return application;
    return std::nullopt;
}

// The status items through the desktop's status-item host: its extras and the children of its
// windows. None when any part is missing.
std::optional<std::vector<ElementRef>> hostedStatusItems(pid_t host) {
    const ElementRef application = Accessibility::app(host);
    auto items = children("AXExtrasMenuBar", application);
    if (!items)
        return std::nullopt;
    const auto windows = elementList(application, "AXWindows");
    if (!windows)
        return std::nullopt;
    for (const auto& window : *windows)
        for (auto& child : Accessibility::children(window))
            items->push_back(std::move(child));
    return items;
}

// The desktop's panels that lie in the menu-bar strip, from the window list.
std::optional<std::vector<Rect>> statusWindowFrames(const Rect& expanded) {
    auto& windowList = *platform::services().windowList;
    const auto windows = windowList.onScreenWindows();
    if (!windows)
        return std::nullopt;
    const int statusLevel = windowList.statusWindowLevel();
    std::vector<Rect> frames;
    for (const auto& window : *windows) {
        // A window with unknown opacity is taken as visible; only a known alpha of zero or less
        // rules it out.
        if (window.layer != statusLevel || (window.alpha && *window.alpha <= 0) || !window.bounds)
            continue;
        const Rect& bounds = *window.bounds;
        // Only the vertical extent is tested. With an expanded rectangle from 0 to 200, windows
        // between -2 and 202 pass; grade() later decides whether they overlap sideways.
        if (bounds.minY() >= expanded.minY() - statusWindowTolerance &&
            bounds.maxY() <= expanded.maxY() + statusWindowTolerance)
            frames.push_back(bounds);
    }
    return frames;
}

bool reportsFullScreen(pid_t pid, const Rect& belowNotch) {
    const ElementRef application = Accessibility::app(pid);
    ElementRef window = Accessibility::element(application, "AXFocusedWindow");
    // The main window stands in when no window has the focus.
    if (!window)
        window = Accessibility::element(application, "AXMainWindow");
    if (!window)
        return false;
    const auto full = Accessibility::value(window, "AXFullScreen");
    const auto* flag = full ? std::get_if<bool>(&*full) : nullptr;
    if (!flag || !*flag)
        return false;
    // The flag alone is not enough: the reporting window must itself cover the area, as it need
    // not be the one found in the window list.
    const auto frame = frameOf(window);
    return frame && frame->contains(belowNotch);
}

} // namespace

std::optional<std::vector<ElementRef>> children(std::string_view bar,
                                                const ElementRef& application) {
    const ElementRef menuBar = Accessibility::element(application, bar);
    if (!menuBar)
        return std::nullopt;
    return elementList(menuBar, "AXChildren");
}

MenuBarFit measure(const Rect& compact, const Rect& expanded, pid_t menuOwner) {
    if (!Accessibility::trusted())
        return MenuBarFit::hidden;
    // An application without a menu bar of its own (the rule on Linux desktops) has no titles
    // beside the notch: nothing to avoid, not a failure.
    std::vector<ElementRef> elements =
        children("AXMenuBar", Accessibility::app(menuOwner)).value_or(std::vector<ElementRef>{});

    std::vector<Rect> frames;
    // With a host running, its elements are the source of status items, and a failure there gives
    // `hidden` rather than falling back to the window list.
    if (const auto host = runningApplication(statusItemHost)) {
        const auto statusItems = hostedStatusItems(host->pid);
        if (!statusItems)
            return MenuBarFit::hidden;
        elements.insert(elements.end(), statusItems->begin(), statusItems->end());
    } else {
        auto windows = statusWindowFrames(expanded);
        if (!windows)
            return MenuBarFit::hidden;
        frames = std::move(*windows);
    }
    for (const auto& element : elements) {
        const auto frame = frameOf(element);
        if (!frame)
            return MenuBarFit::hidden;
        frames.push_back(*frame);
    }
    return grade(frames, compact, expanded);
}

MenuBarFit grade(const std::vector<Rect>& frames, const Rect& compact, const Rect& expanded) {
    // The grade starts at the best and only falls, so no frames means `expanded`. A hit on the
    // expanded rectangle cannot end the loop, because a later frame may still reach the compact
    // one. With compact spanning x 100 to 200 and expanded 50 to 250 in the same strip, a frame at
    // 60 to 90 gives `compact`, and another at 190 to 210 then gives `hidden`.
    MenuBarFit fit = MenuBarFit::expanded;
    for (const auto& frame : frames) {
        if (frame.isEmpty())
            continue;
        if (frame.intersects(compact))
            return MenuBarFit::hidden;
        if (frame.intersects(expanded))
            fit = MenuBarFit::compact;
    }
    return fit;
}

bool fullScreenOn(const Rect& display, double topInset, pid_t ownPid) {
    const auto windows = platform::services().windowList->onScreenWindows();
    if (!windows)
        return false;
    // Shrinking the target by 2 lets a window that falls just short of the display's edges still
    // count as covering it.
    const Rect whole = display.insetBy(2, 2);
    // For a display 900 high with a top inset of 32, this area starts 32 down and is 868 high
    // before the same shrinking.
    const Rect belowNotch =
        Rect{display.x, display.y + topInset, display.width, display.height - topInset}.insetBy(2,
                                                                                                2);
    std::set<pid_t> examined;
    for (const auto& window : *windows) {
        if (window.layer != 0 || (window.alpha && *window.alpha <= 0) || !window.ownerPid ||
            *window.ownerPid == ownPid || !window.bounds)
            continue;
        if (window.bounds->contains(whole))
            return true;
        // The order matters: the geometry test comes first so that a process is marked as examined
        // only for a window that qualifies, and the insertion then succeeds once per process, so
        // each application is queried at most once per call.
        if (topInset > 0 && window.bounds->contains(belowNotch) &&
            examined.insert(*window.ownerPid).second &&
            reportsFullScreen(*window.ownerPid, belowNotch))
            return true;
    }
    return false;
}

} // namespace MenuBarFits
