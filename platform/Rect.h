#pragma once

namespace platform {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle; in the notch view y grows downward.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double midX() const { return x + width / 2; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double midY() const { return y + height / 2; }
    double maxY() const { return y + height; }
    bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    // Whether the rectangle lies wholly inside this one (edges may touch).
    bool contains(const Rect& r) const {
        return !r.isEmpty() && r.x >= x && r.y >= y && r.maxX() <= maxX() && r.maxY() <= maxY();
    }
    // Whether the two share an area of their own (touching edges do not count).
    bool intersects(const Rect& r) const {
        return !isEmpty() && !r.isEmpty() && r.x < maxX() && x < r.maxX() && r.y < maxY() &&
               y < r.maxY();
    }
    Rect insetBy(double dx, double dy) const {
        return {x + dx, y + dy, width - 2 * dx, height - 2 * dy};
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    Rect united(const Rect& r) const {
        if (r.isEmpty())
            return *this;
        if (isEmpty())
            return r;
        const double left = x < r.x ? x : r.x;
        const double top = y < r.y ? y : r.y;
        const double right = maxX() > r.maxX() ? maxX() : r.maxX();
        const double bottom = maxY() > r.maxY() ? maxY() : r.maxY();
        return {left, top, right - left, bottom - top};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace platform
