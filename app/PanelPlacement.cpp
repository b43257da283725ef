/*
 * Chooses one display and works out from its frame, safe area and menu-bar areas where the panel
 * sits and which regions around it react. place() picks the display and the reference for global
 * coordinates, then on() computes the edges and centre first, the notch geometry from them, and
 * last the regions that need both. Nothing is kept between calls, so a change of displays calls
 * for a new placement.
 */
#include "app/PanelPlacement.h"

#include <algorithm>

namespace {

bool hasNotchAreas(const platform::Screen& screen) {
    return screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea;
}

} // namespace

std::optional<PanelPlacement> PanelPlacement::place(const std::vector<platform::Screen>& screens,
                                                    const std::optional<platform::Screen>& main) {
    const auto notched = std::find_if(screens.begin(), screens.end(), hasNotchAreas);
    std::optional<platform::Screen> chosen = notched != screens.end() ? *notched : main;
    if (!chosen)
        return std::nullopt;
    // Without a list the chosen display is the only reference for global coordinates.
    std::optional<double> primaryTop;
    if (!screens.empty())
        primaryTop = screens.front().frame.maxY();
    return on(*chosen, primaryTop);
}

PanelPlacement PanelPlacement::on(const platform::Screen& screen,
                                  std::optional<double> primaryTop) {
    PanelPlacement p;
    p.screen = screen;
    const auto& left = screen.auxiliaryTopLeftArea;
    const auto& right = screen.auxiliaryTopRightArea;
    const bool hasNotch = left && right;

    p.displayBounds = screen.displayBounds.value_or(platform::Rect{});
    p.topInset = screen.safeAreaTopInset;
    p.top = left ? screen.frame.maxY() : screen.visibleFrame.maxY();

    // A missing area is replaced by the middle of the frame. With a left area ending at 660 and a
    // right one starting at 850 the centre is 755 and the gap 190; with neither, the centre is
    // midX and the gap is raised to 45.
    const double leftReference = left ? left->maxX() : screen.frame.midX();
    const double rightReference = right ? right->minX() : screen.frame.midX();
    p.centerX = (leftReference + rightReference) / 2;
    const double gap =
        std::max((right ? right->minX() : 0.0) - (left ? left->maxX() : 0.0), smallestGap);
    const double barHeight = std::max(screen.safeAreaTopInset, smallestBarHeight);
    p.geometry = NotchGeometry(gap, barHeight, hasNotch);

    // With the top at 1000 and a bar of 32, the strip starts at 954 and, being 15 high, ends at
    // 969, one point above the bar's lower edge at 968.
    const double stripBottom = p.top - barHeight - hoverStripBelow;
    if (hasNotch) {
        p.pausedHoverRegion = {p.centerX - gap / 2, stripBottom, gap, hoverStripHeight};
    } else {
        const double width = p.geometry.compactWidth();
        p.pausedHoverRegion = {p.centerX - width / 2, stripBottom, width,
                               screen.frame.maxY() - stripBottom};
    }

    if (hasNotch) {
        const double menuWidth = std::max(NotchGeometry::width, p.geometry.compactWidth());
        const double regionHeight = left->height + 1;
        const double half = menuWidth / 2 + menuBarMargin;
        // Global y grows downwards from the first display's top, hence the subtraction: with that
        // top at 1000 and this display's at 1300, y is -300.
        p.menuBarRegion = platform::Rect{p.centerX - half, primaryTop.value_or(p.top) - p.top,
                                         2 * half, regionHeight};
    }

    p.panelFrame = {p.centerX - NotchGeometry::canvasWidth / 2, p.top - NotchGeometry::height,
                    NotchGeometry::canvasWidth, NotchGeometry::height};
    return p;
}
