#pragma once

#include "platform/PanelWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::fake {

// A display link the test ticks by hand.
class FakeDisplayLink : public DisplayLink {
public:
    explicit FakeDisplayLink(std::function<void(double)> frame) : frame_(std::move(frame)) {}

    bool paused() const override { return paused_; }
    void setPaused(bool paused) override { paused_ = paused; }
    void setFrameRateRange(double minimum, double maximum, double preferred) override {
        minimumRate = minimum;
        maximumRate = maximum;
        preferredRate = preferred;
    }
    void invalidate() override { invalidated = true; }

    // One frame at `at` on the media clock; false (and nothing happens) while paused.
    bool tick(double at) {
        if (paused_ || invalidated)
            return false;
        ++frames;
        frame_(at);
        return true;
    }

    double minimumRate = 0;
    double maximumRate = 0;
    double preferredRate = 0;
    bool invalidated = false;
    int frames = 0;

private:
    std::function<void(double)> frame_;
    bool paused_ = true;
};

// A panel that records what the controller asks of it.
class FakePanelWindow : public PanelWindow {
public:
    void setFrame(const Rect& screenFrame) override {
        frame_ = screenFrame;
        ++frameChanges;
    }
    Rect frame() const override { return frame_; }
    void setAcceptsMouse(bool accepts, const Rect& region) override {
        accepts_ = accepts;
        inputRegion = region;
        ++acceptChanges;
    }
    bool acceptsMouse() const override { return accepts_; }
    void setVisibleRegion(const Rect& region) override { visibleRegion = region; }
    void orderFront() override {
        visible_ = true;
        ++orderFrontCount;
    }
    void orderOut() override { visible_ = false; }
    bool visible() const override { return visible_; }
    void setContent(std::function<void(Canvas&)> draw) override { content = std::move(draw); }
    void setNeedsDisplay() override {
        ++displayRequests;
        damagedAreas.push_back(Rect{0, 0, frame_.width, frame_.height});
    }
    void setNeedsDisplay(const Rect& area) override {
        ++displayRequests;
        damagedAreas.push_back(area);
    }
    void setPointerHandlers(PanelPointerHandlers handlers) override {
        pointerHandlers = std::move(handlers);
    }
    void setAccessibilityLabel(const std::string& label) override { accessibilityLabel = label; }
    // The view's origin is the window's top-left corner.
    Point convertFromScreen(Point p) const override {
        return {p.x - frame_.x, frame_.maxY() - p.y};
    }
    std::unique_ptr<DisplayLink> makeDisplayLink(std::function<void(double)> frame) override {
        auto link = std::make_unique<FakeDisplayLink>(std::move(frame));
        links.push_back(link.get());
        return link;
    }

    // The link made last (the live one).
    FakeDisplayLink* link() const { return links.empty() ? nullptr : links.back(); }

    Rect inputRegion;
    Rect visibleRegion;
    std::function<void(Canvas&)> content;
    PanelPointerHandlers pointerHandlers;
    std::string accessibilityLabel;
    int frameChanges = 0;
    int acceptChanges = 0;
    int orderFrontCount = 0;
    int displayRequests = 0;
    // Every area asked to be drawn again, in window coordinates; the whole window for a plain
    // request.
    std::vector<Rect> damagedAreas;
    std::vector<FakeDisplayLink*> links; // owned by the controller

private:
    Rect frame_;
    bool accepts_ = false;
    bool visible_ = false;
};

// Hands out one recording panel the test can reach.
class FakePanels : public Panels {
public:
    std::unique_ptr<PanelWindow> makePanel() override {
        auto panel = std::make_unique<FakePanelWindow>();
        last = panel.get();
        return panel;
    }
    FakePanelWindow* last = nullptr; // owned by the controller
};

} // namespace platform::fake
