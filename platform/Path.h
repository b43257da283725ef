#pragma once

#include "platform/Rect.h"

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

// How overlapping or nested subpaths decide what is inside.
enum class FillRule : std::uint8_t { nonZero, evenOdd };

// Circular corners are quarter circles; continuous corners ease into the straight edges over
// 1.528 × the radius, so the curvature has no jump where corner and edge meet.
enum class CornerStyle : std::uint8_t { circular, continuous };

struct CornerRadii {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    static constexpr CornerRadii all(double radius) { return {radius, radius, radius, radius}; }
    friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

// A vector outline in points (y grows downward): subpaths of lines and cubic Bézier curves.
// A plain value: build it once, keep it in a cache, draw it on any canvas.
class Path {
public:
    enum class Verb : std::uint8_t { move, line, cubic, close };
    // A move or line uses points[0]; a cubic uses control points [0], [1] and the end [2].
    struct Element {
        Verb verb = Verb::move;
        std::array<Point, 3> points{};
        friend bool operator==(const Element&, const Element&) = default;
    };

    Path() = default;
    static Path rect(const Rect& rect);
    static Path roundedRect(const Rect& rect, double radius,
                            CornerStyle style = CornerStyle::circular);
    static Path roundedRect(const Rect& rect, const CornerRadii& radii,
                            CornerStyle style = CornerStyle::circular);
    // The rectangle with fully rounded ends (corner radius half its shorter side).
    static Path capsule(const Rect& rect);
    static Path ellipse(const Rect& rect);

    void moveTo(Point point);
    void lineTo(Point point);
    void cubicTo(Point control1, Point control2, Point end);
    void close();

    // Shapes are added as closed subpaths running clockwise on screen, so appending one shape
    // to another and filling with the non-zero rule draws their union.
    void addRect(const Rect& rect);
    void addRoundedRect(const Rect& rect, const CornerRadii& radii,
                        CornerStyle style = CornerStyle::circular);
    void addEllipse(const Rect& rect);
    void append(const Path& other);

    Path translated(double dx, double dy) const;

    FillRule fillRule() const { return fillRule_; }
    void setFillRule(FillRule rule) { fillRule_ = rule; }

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    // The smallest rectangle holding every point and control point (empty path: all zero).
    Rect bounds() const;

    friend bool operator==(const Path&, const Path&) = default;

private:
    std::vector<Element> elements_;
    FillRule fillRule_ = FillRule::nonZero;
};

} // namespace platform
