#include "platform/linux/ShadowMask.h"

#include "platform/linux/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace platform::linux_impl {

namespace {

// The coarse picture of the shape: `step` device pixels per mask pixel, origin (x0, y0).
struct CoarseMask {
    SurfacePtr surface;
    int x0 = 0;
    int y0 = 0;
    int step = 1;
    int width = 0;
    int height = 0;

    const std::uint8_t* row(int y) const {
        return cairo_image_surface_get_data(surface.get()) +
               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface.get());
    }
};

void drawShape(cairo_t* cr, const ShadowKey& key) {
    switch (key.kind) {
    case ShadowKey::Kind::fill:
        setCairoPath(cr, key.path);
        cairo_fill(cr);
        break;
    case ShadowKey::Kind::stroke:
        setCairoPath(cr, key.path);
        cairo_set_line_width(cr, key.strokeWidth);
        cairo_set_line_cap(cr, static_cast<cairo_line_cap_t>(key.strokeCap));
        cairo_set_line_join(cr, static_cast<cairo_line_join_t>(key.strokeJoin));
        cairo_set_miter_limit(cr, key.miterLimit);
        cairo_stroke(cr);
        break;
    case ShadowKey::Kind::outside:
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        setCairoPath(cr, key.path);
        cairo_fill_preserve(cr);
        if (key.spread > 0) {
            cairo_set_line_width(cr, 2 * key.spread);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        }
        break;
    }
}

CoarseMask drawCoarse(const ShadowKey& key) {
    CoarseMask coarse;
    // Two cells per sigma: the blurred mask is smooth enough that sampling it back up is
    // within a level or two of blurring at full resolution.
    coarse.step = std::max(1, static_cast<int>(std::lround(key.sigma / 2)));
    // The shape's pixels that reach the target: the target moved back by the offset, plus
    // three sigma for the blur to draw from, plus one cell for the upsampling.
    const int reach = static_cast<int>(std::ceil(3 * key.sigma)) + 1;
    const int margin = (reach + coarse.step - 1) / coarse.step + 1;
    coarse.x0 = key.target.x - key.offsetX - margin * coarse.step;
    coarse.y0 = key.target.y - key.offsetY - margin * coarse.step;
    coarse.width = (key.target.width + coarse.step - 1) / coarse.step + 2 * margin;
    coarse.height = (key.target.height + coarse.step - 1) / coarse.step + 2 * margin;
    coarse.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, coarse.width, coarse.height));
    CairoPtr cr(cairo_create(coarse.surface.get()));
    const double k = coarse.step;
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, key.transform[0] / k, key.transform[1] / k, key.transform[2] / k,
                      key.transform[3] / k, (key.transform[4] - coarse.x0) / k,
                      (key.transform[5] - coarse.y0) / k);
    cairo_set_matrix(cr.get(), &matrix);
    drawShape(cr.get(), key);
    cr.reset();
    cairo_surface_flush(coarse.surface.get());
    return coarse;
}

// The largest block of fully covered cells around the shape's middle, as device pixels less
// one cell on each side (so antialiased edges never fall inside). Empty if the middle is not
// covered (a ring, a concave shape).
PixelBox solidInterior(const CoarseMask& coarse, const ShadowKey& key) {
    const Rect bounds = key.path.bounds();
    const double mx = bounds.midX(), my = bounds.midY();
    const auto& t = key.transform;
    const int cx =
        static_cast<int>(std::floor((t[0] * mx + t[2] * my + t[4] - coarse.x0) / coarse.step));
    const int cy =
        static_cast<int>(std::floor((t[1] * mx + t[3] * my + t[5] - coarse.y0) / coarse.step));
    if (cx < 0 || cy < 0 || cx >= coarse.width || cy >= coarse.height ||
        coarse.row(cy)[cx] != 255) {
        return {};
    }
    int left = cx, right = cx;
    const std::uint8_t* middle = coarse.row(cy);
    while (left > 0 && middle[left - 1] == 255) {
        --left;
    }
    while (right + 1 < coarse.width && middle[right + 1] == 255) {
        ++right;
    }
    const auto fullRow = [&](int y) {
        const std::uint8_t* row = coarse.row(y);
        return std::all_of(row + left, row + right + 1, [](std::uint8_t v) { return v == 255; });
    };
    int top = cy, bottom = cy;
    while (top > 0 && fullRow(top - 1)) {
        --top;
    }
    while (bottom + 1 < coarse.height && fullRow(bottom + 1)) {
        ++bottom;
    }
    if (right - left < 2 || bottom - top < 2) {
        return {};
    }
    return {coarse.x0 + (left + 1) * coarse.step, coarse.y0 + (top + 1) * coarse.step,
            (right - left - 1) * coarse.step, (bottom - top - 1) * coarse.step};
}

// Along one coarse row, the run of cells equal to `value` around column cx (inclusive ends).
struct CellRun {
    int first = 0;
    int last = -1;
};

CellRun runAround(const CoarseMask& coarse, int row, int cx, std::uint8_t value) {
    const std::uint8_t* cells = coarse.row(row);
    CellRun run{cx, cx};
    while (run.first > 0 && cells[run.first - 1] == value) {
        --run.first;
    }
    while (run.last + 1 < coarse.width && cells[run.last + 1] == value) {
        ++run.last;
    }
    return run;
}

// Where the coarse picture is `value` around the shape's middle column, row by row, in device
// pixels of the shape's space: for each coarse row, the run of such cells through that column
// that it shares with the rows above and below, less one cell at each end. A pixel there is
// that value however it is sampled (each reads only its cell's neighbours), and never an
// antialiased edge. Follows rounded corners, where one box would stop at the first curve.
// Consecutive rows with the same span form one band.
std::vector<PixelBox> uniformBands(const CoarseMask& coarse, const ShadowKey& key,
                                   std::uint8_t value) {
    const Rect bounds = key.path.bounds();
    const double mx = bounds.midX(), my = bounds.midY();
    const auto& t = key.transform;
    const int cx =
        static_cast<int>(std::floor((t[0] * mx + t[2] * my + t[4] - coarse.x0) / coarse.step));
    std::vector<PixelBox> bands;
    if (cx < 0 || cx >= coarse.width) {
        return bands;
    }
    std::vector<CellRun> runs(static_cast<size_t>(coarse.height)); // empty where cx differs
    for (int j = 0; j < coarse.height; ++j) {
        if (coarse.row(j)[cx] == value) {
            runs[static_cast<size_t>(j)] = runAround(coarse, j, cx, value);
        }
    }
    for (size_t j = 1; j + 1 < runs.size(); ++j) {
        const int first = std::max({runs[j - 1].first, runs[j].first, runs[j + 1].first}) + 1;
        const int last = std::min({runs[j - 1].last, runs[j].last, runs[j + 1].last}) - 1;
        if (last < first) {
            continue;
        }
        const PixelBox band{coarse.x0 + first * coarse.step,
                            coarse.y0 + static_cast<int>(j) * coarse.step,
                            (last - first + 1) * coarse.step, coarse.step};
        if (!bands.empty() && bands.back().x == band.x && bands.back().width == band.width &&
            bands.back().y + bands.back().height == band.y) {
            bands.back().height += band.height;
        } else {
            bands.push_back(band);
        }
    }
    return bands;
}

PixelBox intersect(const PixelBox& a, const PixelBox& b) {
    const int x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    const int x2 = std::min(a.x + a.width, b.x + b.width);
    const int y2 = std::min(a.y + a.height, b.y + b.height);
    if (x2 <= x1 || y2 <= y1) {
        return {};
    }
    return {x1, y1, x2 - x1, y2 - y1};
}

// The bands moved by (dx, dy) and cut to the target, the empty ones dropped.
std::vector<PixelBox> placeInTarget(const std::vector<PixelBox>& bands, const PixelBox& target,
                                    int dx, int dy) {
    std::vector<PixelBox> placed;
    for (const PixelBox& band : bands) {
        const PixelBox inside =
            intersect({band.x + dx, band.y + dy, band.width, band.height}, target);
        if (!inside.empty()) {
            placed.push_back(inside);
        }
    }
    return placed;
}

// The hole's columns in each row of the target (target coordinates), asked top to bottom.
class HoleRows {
public:
    HoleRows(const std::vector<PixelBox>& hole, const PixelBox& target)
        : hole_(hole), target_(target) {}

    // [first, second) of row y; empty outside the hole.
    std::pair<int, int> at(int y) {
        const int deviceY = target_.y + y;
        while (next_ < hole_.size() && hole_[next_].y + hole_[next_].height <= deviceY) {
            ++next_;
        }
        if (next_ == hole_.size() || hole_[next_].y > deviceY) {
            return {0, 0};
        }
        const int left = hole_[next_].x - target_.x;
        return {left, left + hole_[next_].width};
    }

private:
    const std::vector<PixelBox>& hole_;
    const PixelBox& target_;
    size_t next_ = 0;
};

// For each target pixel along one axis: the coarse cell to its left/top and the weight
// (0 … 256) of the next cell, for bilinear sampling at pixel centres.
void samplePositions(int first, int count, int origin, int step, int cells, std::vector<int>& index,
                     std::vector<int>& weight) {
    index.resize(static_cast<size_t>(count));
    weight.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double u = (first + i + 0.5 - origin) / step - 0.5;
        const double base = std::floor(u);
        int cell = static_cast<int>(base);
        int w = static_cast<int>(std::lround((u - base) * 256));
        if (cell < 0) {
            cell = 0;
            w = 0;
        } else if (cell >= cells - 1) {
            cell = cells - 2;
            w = 256;
        }
        index[static_cast<size_t>(i)] = cell;
        weight[static_cast<size_t>(i)] = w;
    }
}

// With one mask cell per pixel the mask is the coarse picture itself, moved by the offset.
void copyRows(const CoarseMask& coarse, const ShadowKey& key, std::uint8_t* out, int stride,
              ShadowMask& result) {
    const PixelBox& target = key.target;
    const int left = target.x - key.offsetX - coarse.x0;
    const int top = target.y - key.offsetY - coarse.y0;
    HoleRows holes(result.hole, target);
    for (int y = 0; y < target.height; ++y) {
        const std::uint8_t* source = coarse.row(top + y) + left;
        std::uint8_t* line = out + static_cast<std::ptrdiff_t>(y) * stride;
        const auto [holeLeft, holeRight] = holes.at(y);
        const auto copy = [&](int from, int to) {
            std::copy(source + from, source + to, line + from);
            result.blank = result.blank && std::all_of(line + from, line + to,
                                                       [](std::uint8_t v) { return v == 0; });
        };
        if (holeLeft < holeRight) {
            copy(0, holeLeft);
            copy(holeRight, target.width);
        } else {
            copy(0, target.width);
        }
    }
}

// Blends `from` to `to` by weight/256 into `line`. The sums fit 16 bits, so the loop runs on
// sixteen pixels at a time.
void blendRows(const std::uint8_t* __restrict from, const std::uint8_t* __restrict to,
               std::uint16_t weight, std::uint8_t* __restrict line, int begin, int end) {
    const auto keep = static_cast<std::uint16_t>(256 - weight);
    for (int x = begin; x < end; ++x) {
        const auto sum = static_cast<std::uint16_t>(from[x] * keep + to[x] * weight + 128);
        line[x] = static_cast<std::uint8_t>(sum >> 8);
    }
}

// Whether any cell of rows [top, bottom) and columns [left, right) is non-zero: a mask sampled
// only from zero cells is zero everywhere.
bool anyCell(const CoarseMask& coarse, int top, int bottom, int left, int right) {
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* cells = coarse.row(y);
        if (std::any_of(cells + left, cells + right, [](std::uint8_t v) { return v != 0; })) {
            return true;
        }
    }
    return false;
}

// The mask's surface on its own memory (the hole is never read, so what the memory held before
// does not matter).
void makeMaskSurface(const PixelBox& target, ShadowMask& result) {
    result.pixels.resize(shadowMaskBytes(target));
    result.mask.reset(cairo_image_surface_create_for_data(
        result.pixels.data(), CAIRO_FORMAT_A8, target.width, target.height,
        cairo_format_stride_for_width(CAIRO_FORMAT_A8, target.width)));
}

// For each coarse row from `firstRow`, the target columns some target row reads it at:
// [0, left) and [right, width), or all of them when left >= right.
struct ColumnsNeeded {
    std::vector<int> left;
    std::vector<int> right;
};

ColumnsNeeded columnsNeeded(const std::vector<PixelBox>& hole, const PixelBox& target,
                            const std::vector<int>& row, int firstRow, int rows) {
    ColumnsNeeded needed{std::vector<int>(static_cast<size_t>(rows), 0),
                         std::vector<int>(static_cast<size_t>(rows), target.width)};
    HoleRows holes(hole, target);
    for (int y = 0; y < target.height; ++y) {
        auto [holeLeft, holeRight] = holes.at(y);
        if (holeLeft >= holeRight) {
            holeLeft = holeRight = target.width; // no hole: the whole row
        }
        // Each target row reads its coarse row and the next.
        const auto j = static_cast<size_t>(row[static_cast<size_t>(y)] - firstRow);
        for (size_t k : {j, j + 1}) {
            needed.left[k] = std::max(needed.left[k], holeLeft);
            needed.right[k] = std::min(needed.right[k], holeRight);
        }
    }
    return needed;
}

void upsample(const CoarseMask& coarse, const ShadowKey& key, ShadowMask& result) {
    const PixelBox& target = key.target;
    makeMaskSurface(target, result);
    std::uint8_t* out = cairo_image_surface_get_data(result.mask.get());
    const int stride = cairo_image_surface_get_stride(result.mask.get());
    if (coarse.step == 1) {
        copyRows(coarse, key, out, stride, result);
        cairo_surface_mark_dirty(result.mask.get());
        return;
    }
    std::vector<int> column, columnWeight, row, rowWeight;
    samplePositions(target.x - key.offsetX, target.width, coarse.x0, coarse.step, coarse.width,
                    column, columnWeight);
    samplePositions(target.y - key.offsetY, target.height, coarse.y0, coarse.step, coarse.height,
                    row, rowWeight);
    // Separable: widen the coarse rows the target needs once, then every target row is a
    // straight blend of two widened rows. (Rounding the widened rows to whole levels costs at
    // most a level of the mask: invisible in a shadow.) A coarse row is widened only where a
    // target row reading it lies outside the hole.
    const int firstRow = row.front();
    const int rows = row.back() + 2 - firstRow;
    const auto width = static_cast<size_t>(target.width);
    const ColumnsNeeded needed = columnsNeeded(result.hole, target, row, firstRow, rows);
    std::vector<std::uint8_t> widened(width * static_cast<size_t>(rows));
    for (int j = 0; j < rows; ++j) {
        const std::uint8_t* cells = coarse.row(firstRow + j);
        std::uint8_t* line = widened.data() + static_cast<size_t>(j) * width;
        const auto widen = [&](int from, int to) {
            for (auto x = static_cast<size_t>(from); x < static_cast<size_t>(to); ++x) {
                const int c = column[x];
                const int w = columnWeight[x];
                line[x] =
                    static_cast<std::uint8_t>((cells[c] * (256 - w) + cells[c + 1] * w + 128) >> 8);
            }
        };
        const auto k = static_cast<size_t>(j);
        if (needed.left[k] >= needed.right[k]) {
            widen(0, target.width);
        } else {
            widen(0, needed.left[k]);
            widen(needed.right[k], target.width);
        }
    }
    HoleRows holes(result.hole, target);
    for (int y = 0; y < target.height; ++y) {
        const size_t j = static_cast<size_t>(row[static_cast<size_t>(y)] - firstRow);
        const std::uint8_t* upper = widened.data() + j * width;
        const std::uint8_t* lower = upper + width;
        const auto weight = static_cast<std::uint16_t>(rowWeight[static_cast<size_t>(y)]);
        std::uint8_t* line = out + static_cast<std::ptrdiff_t>(y) * stride;
        const auto [holeLeft, holeRight] = holes.at(y);
        if (holeLeft < holeRight) {
            // The hole is left unwritten.
            blendRows(upper, lower, weight, line, 0, holeLeft);
            blendRows(upper, lower, weight, line, holeRight, target.width);
        } else {
            blendRows(upper, lower, weight, line, 0, target.width);
        }
    }
    result.blank = !anyCell(coarse, firstRow, firstRow + rows, column.front(), column.back() + 2);
    cairo_surface_mark_dirty(result.mask.get());
}

// The path's coverage of the target's pixels outside the hole, cut by the clip rectangles, as
// Cairo antialiases a fill or a clip.
SurfacePtr shapeCoverage(const ShadowKey& key, const std::vector<PixelBox>& hole) {
    const PixelBox& target = key.target;
    SurfacePtr coverage(cairo_image_surface_create(CAIRO_FORMAT_A8, target.width, target.height));
    CairoPtr cr(cairo_create(coverage.get()));
    cairo_translate(cr.get(), -target.x, -target.y);
    if (!hole.empty()) {
        pathAroundHole(cr.get(), target, hole);
        cairo_clip(cr.get());
    }
    for (const auto& [x1, y1, x2, y2] : key.clipRects) {
        cairo_rectangle(cr.get(), x1, y1, x2 - x1, y2 - y1);
        cairo_clip(cr.get());
    }
    const auto& t = key.transform;
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t[0], t[1], t[2], t[3], t[4] - target.x, t[5] - target.y);
    cairo_set_matrix(cr.get(), &matrix);
    setCairoPath(cr.get(), key.path);
    cairo_fill(cr.get());
    cr.reset();
    cairo_surface_flush(coverage.get());
    return coverage;
}

// mask × coverage / 255, rounded as Cairo rounds a mask through a clip. The products fit 16
// bits, so the loop runs on sixteen pixels at a time.
void multiplyRow(std::uint8_t* __restrict mask, const std::uint8_t* __restrict coverage,
                 int width) {
    for (int x = 0; x < width; ++x) {
        const auto t = static_cast<std::uint16_t>(mask[x] * coverage[x] + 128);
        mask[x] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    }
}

// (Blank stays as it was: cutting a shadow down to its shape rarely empties it, and painting
// a few zeros is harmless.)
void keepInsideShape(const ShadowKey& key, ShadowMask& result) {
    SurfacePtr coverage = shapeCoverage(key, result.hole);
    cairo_surface_flush(result.mask.get());
    std::uint8_t* mask = cairo_image_surface_get_data(result.mask.get());
    const int maskStride = cairo_image_surface_get_stride(result.mask.get());
    const std::uint8_t* inside = cairo_image_surface_get_data(coverage.get());
    const int insideStride = cairo_image_surface_get_stride(coverage.get());
    HoleRows holes(result.hole, key.target);
    for (int y = 0; y < key.target.height; ++y) {
        std::uint8_t* line = mask + static_cast<std::ptrdiff_t>(y) * maskStride;
        const std::uint8_t* covered = inside + static_cast<std::ptrdiff_t>(y) * insideStride;
        const auto [holeLeft, holeRight] = holes.at(y);
        if (holeLeft < holeRight) {
            multiplyRow(line, covered, holeLeft);
            multiplyRow(line + holeRight, covered + holeRight, key.target.width - holeRight);
        } else {
            multiplyRow(line, covered, key.target.width);
        }
    }
    cairo_surface_mark_dirty(result.mask.get());
}

} // namespace

void pathAroundHole(cairo_t* cr, const PixelBox& target, const std::vector<PixelBox>& hole) {
    cairo_new_path(cr);
    const auto add = [cr](int x, int y, int width, int height) {
        if (width > 0 && height > 0) {
            cairo_rectangle(cr, x, y, width, height);
        }
    };
    int y = target.y;
    for (const PixelBox& band : hole) {
        add(target.x, y, target.width, band.y - y);
        add(target.x, band.y, band.x - target.x, band.height);
        add(band.x + band.width, band.y, target.x + target.width - band.x - band.width,
            band.height);
        y = band.y + band.height;
    }
    add(target.x, y, target.width, target.y + target.height - y);
}

void setCairoPath(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    for (const Path::Element& element : path.elements()) {
        const auto& p = element.points;
        switch (element.verb) {
        case Path::Verb::move:
            cairo_move_to(cr, p[0].x, p[0].y);
            break;
        case Path::Verb::line:
            cairo_line_to(cr, p[0].x, p[0].y);
            break;
        case Path::Verb::cubic:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case Path::Verb::close:
            cairo_close_path(cr);
            break;
        }
    }
    cairo_set_fill_rule(cr, path.fillRule() == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                 : CAIRO_FILL_RULE_WINDING);
}

PixelBox solidInteriorOf(const Path& path, const std::array<double, 6>& toPixels) {
    // A 4-pixel grid is fine enough: the box loses at most a cell along the rounded edges.
    constexpr int step = 4;
    ShadowKey key;
    key.path = path;
    key.transform = toPixels;
    const Rect b = path.bounds();
    double xs[4] = {b.minX(), b.maxX(), b.minX(), b.maxX()};
    double ys[4] = {b.minY(), b.minY(), b.maxY(), b.maxY()};
    double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
    for (int i = 0; i < 4; ++i) {
        const double x = toPixels[0] * xs[i] + toPixels[2] * ys[i] + toPixels[4];
        const double y = toPixels[1] * xs[i] + toPixels[3] * ys[i] + toPixels[5];
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
    }
    if (!(x2 - x1 < 1e6 && y2 - y1 < 1e6)) {
        return {};
    }
    CoarseMask coarse;
    coarse.step = step;
    coarse.x0 = static_cast<int>(std::floor(x1)) - step;
    coarse.y0 = static_cast<int>(std::floor(y1)) - step;
    coarse.width = static_cast<int>(std::ceil((x2 - coarse.x0) / step)) + 2;
    coarse.height = static_cast<int>(std::ceil((y2 - coarse.y0) / step)) + 2;
    coarse.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, coarse.width, coarse.height));
    CairoPtr cr(cairo_create(coarse.surface.get()));
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, toPixels[0] / step, toPixels[1] / step, toPixels[2] / step,
                      toPixels[3] / step, (toPixels[4] - coarse.x0) / step,
                      (toPixels[5] - coarse.y0) / step);
    cairo_set_matrix(cr.get(), &matrix);
    drawShape(cr.get(), key);
    cr.reset();
    cairo_surface_flush(coarse.surface.get());
    return solidInterior(coarse, key);
}

size_t shadowMaskBytes(const PixelBox& target) {
    return static_cast<size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_A8, target.width)) *
           static_cast<size_t>(std::max(0, target.height));
}

ShadowMask renderShadowMask(const ShadowKey& key, std::vector<std::uint8_t> memory) {
    ShadowMask result;
    result.pixels = std::move(memory);
    if (key.target.empty()) {
        return result;
    }
    CoarseMask coarse = drawCoarse(key);
    if (key.opaqueFill && key.kind == ShadowKey::Kind::fill) {
        // Under the opaque fill, which covers whatever would be painted there.
        result.hole = placeInTarget(uniformBands(coarse, key, 255), key.target, 0, 0);
    }
    if (key.sigma > 0) {
        boxBlur(cairo_image_surface_get_data(coarse.surface.get()), coarse.width, coarse.height,
                cairo_image_surface_get_stride(coarse.surface.get()), key.sigma / coarse.step);
    }
    if (key.kind == ShadowKey::Kind::outside) {
        // Deep inside the shape, out of the blur's reach: nothing to paint.
        result.hole =
            placeInTarget(uniformBands(coarse, key, 0), key.target, key.offsetX, key.offsetY);
    }
    upsample(coarse, key, result);
    if (key.insideShape && !result.blank) {
        keepInsideShape(key, result);
    }
    return result;
}

} // namespace platform::linux_impl
