#pragma once

#include "platform/Observers.h"
#include "platform/PointerMonitor.h"

namespace platform::fake {

// A pointer the test moves; clickElsewhere() and move() deliver events as the desktop would.
class FakePointerMonitor : public PointerMonitor {
public:
    std::optional<Point> location() override { return position; }
    Subscription observeClicksElsewhere(std::function<void()> clicked) override {
        return clicks.add(std::move(clicked));
    }
    Subscription observeMoves(std::function<void()> moved) override {
        return moves.add(std::move(moved));
    }
    bool global() const override { return seenEverywhere; }

    void move(Point to) {
        position = to;
        moves.call();
    }
    void clickElsewhere() { clicks.call(); }

    std::optional<Point> position;
    // False for a desktop that shows the pointer only over our own windows (Wayland).
    bool seenEverywhere = true;
    Observers<> clicks;
    Observers<> moves;
};

} // namespace platform::fake
