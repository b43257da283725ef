#include "platform/Path.h"

#include <algorithm>
#include <limits>

namespace platform {

namespace {

// The continuous corner runs this many radii along each edge (the curvature-continuous
// rounded corner of the original platform starts its curve there).
constexpr double continuousExtent = 1.528;
// A cubic through C − d·u and C + d·v meets the diagonal of a circular corner of radius r at
// 0.125·L + 0.375·d from each edge (L the corner's extent along the edges). Choosing d so that
// point lies where the circle's does, r·(1 − 1/√2), keeps both styles visually the same size.
constexpr double circleDiagonal = 0.29289321881345254;

struct Corner {
    double extent = 0;  // how far along each edge the curve starts
    double control = 0; // distance of both control points from the corner point
};

Corner cornerFor(double radius, double halfSide, CornerStyle style) {
    const double r = std::clamp(radius, 0.0, halfSide);
    if (r <= 0) {
        return {};
    }
    const double wanted = style == CornerStyle::continuous ? continuousExtent * radius : r;
    const double extent = std::min(wanted, halfSide);
    const double control = std::clamp((circleDiagonal * r - 0.125 * extent) / 0.375, 0.0, extent);
    return {extent, control};
}

// Adds the curve of a corner at `corner`, arriving along `in` (unit vector pointing towards
// the corner) and leaving along `out` (unit vector pointing away from it).
void addCorner(Path& path, Point corner, Point in, Point out, const Corner& shape) {
    if (shape.extent <= 0) {
        path.lineTo(corner);
        return;
    }
    path.lineTo({corner.x - in.x * shape.extent, corner.y - in.y * shape.extent});
    path.cubicTo({corner.x - in.x * shape.control, corner.y - in.y * shape.control},
                 {corner.x + out.x * shape.control, corner.y + out.y * shape.control},
                 {corner.x + out.x * shape.extent, corner.y + out.y * shape.extent});
}

} // namespace

Path Path::rect(const Rect& rect) {
    Path path;
    path.addRect(rect);
    return path;
}

Path Path::roundedRect(const Rect& rect, double radius, CornerStyle style) {
    return roundedRect(rect, CornerRadii::all(radius), style);
}

Path Path::roundedRect(const Rect& rect, const CornerRadii& radii, CornerStyle style) {
    Path path;
    path.addRoundedRect(rect, radii, style);
    return path;
}

Path Path::capsule(const Rect& rect) {
    return roundedRect(rect, std::min(rect.width, rect.height) / 2, CornerStyle::circular);
}

Path Path::ellipse(const Rect& rect) {
    Path path;
    path.addEllipse(rect);
    return path;
}

void Path::moveTo(Point point) {
    elements_.push_back({Verb::move, {point, {}, {}}});
}

void Path::lineTo(Point point) {
    elements_.push_back({Verb::line, {point, {}, {}}});
}

void Path::cubicTo(Point control1, Point control2, Point end) {
    elements_.push_back({Verb::cubic, {control1, control2, end}});
}

void Path::close() {
    elements_.push_back({Verb::close, {}});
}

void Path::addRect(const Rect& rect) {
    moveTo({rect.minX(), rect.minY()});
    lineTo({rect.maxX(), rect.minY()});
    lineTo({rect.maxX(), rect.maxY()});
    lineTo({rect.minX(), rect.maxY()});
    close();
}

void Path::addRoundedRect(const Rect& rect, const CornerRadii& radii, CornerStyle style) {
    if (rect.width <= 0 || rect.height <= 0) {
        return;
    }
    const double half = std::min(rect.width, rect.height) / 2;
    const Corner topLeft = cornerFor(radii.topLeft, half, style);
    const Corner topRight = cornerFor(radii.topRight, half, style);
    const Corner bottomRight = cornerFor(radii.bottomRight, half, style);
    const Corner bottomLeft = cornerFor(radii.bottomLeft, half, style);
    const Point right{1, 0}, down{0, 1}, left{-1, 0}, up{0, -1};

    moveTo({rect.minX() + topLeft.extent, rect.minY()});
    addCorner(*this, {rect.maxX(), rect.minY()}, right, down, topRight);
    addCorner(*this, {rect.maxX(), rect.maxY()}, down, left, bottomRight);
    addCorner(*this, {rect.minX(), rect.maxY()}, left, up, bottomLeft);
    addCorner(*this, {rect.minX(), rect.minY()}, up, right, topLeft);
    close();
}

void Path::addEllipse(const Rect& rect) {
    // Four quarter arcs, each one cubic with the usual 0.5523 handle length.
    constexpr double kappa = 0.5522847498307936;
    const double rx = rect.width / 2, ry = rect.height / 2;
    const double cx = rect.midX(), cy = rect.midY();
    const double kx = kappa * rx, ky = kappa * ry;
    moveTo({cx + rx, cy});
    cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    close();
}

void Path::append(const Path& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

Path Path::translated(double dx, double dy) const {
    Path moved = *this;
    for (Element& element : moved.elements_) {
        for (Point& point : element.points) {
            point.x += dx;
            point.y += dy;
        }
    }
    return moved;
}

Rect Path::bounds() const {
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const Element& element : elements_) {
        const int count = element.verb == Verb::cubic ? 3 : element.verb == Verb::close ? 0 : 1;
        for (int i = 0; i < count; ++i) {
            const Point& p = element.points[static_cast<size_t>(i)];
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    }
    if (minX > maxX) {
        return {};
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

} // namespace platform
