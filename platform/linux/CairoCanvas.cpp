/*
 * Draws fills, strokes, images, text and symbols with cairo, in user units that the constructor
 * scales to device pixels. states_ runs parallel to cairo's save stack and holds the shadow and
 * the number of clips in force, while clips_ records each canvas clip with its matrix. From that
 * record a drawing can replay the clips without those that cannot affect it, and a shadow mask can
 * take the clips on. resources_ keeps shadow masks and supplies layouts, symbols and image
 * surfaces. The caller's clip and matrix are read at construction, and its saved state comes back
 * on destruction.
 */
#include "platform/linux/CairoCanvas.h"

#include "platform/Utf8Text.h"
#include "platform/linux/CairoResources.h"
#include "platform/linux/ShadowMask.h"

#include <algorithm>
#include <cmath>
#include <pango/pangocairo.h>

namespace platform::linux_impl {

namespace {

// Device-pixel rectangles as edges, so intersections and growth stay simple.
struct Box {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Negated rather than tested with <=, so a box with a NaN edge counts as empty too.
    bool empty() const { return !(x2 > x1 && y2 > y1); }
    Box grown(double by) const { return {x1 - by, y1 - by, x2 + by, y2 + by}; }
    Box moved(double dx, double dy) const { return {x1 + dx, y1 + dy, x2 + dx, y2 + dy}; }
    // Boxes that do not meet give crossed edges, which empty() reports. Grow before intersecting,
    // not after: edges 10 and 8 grown by 2 become 8 and 10 and look like a real box.
    Box intersected(const Box& other) const {
        return {std::max(x1, other.x1), std::max(y1, other.y1), std::min(x2, other.x2),
                std::min(y2, other.y2)};
    }
};

// Nothing the panel draws is this far off its surface; keeps unbounded clips finite.
constexpr double farAway = 1 << 20;

void setStroke(cairo_t* cr, const StrokeStyle& style) {
    cairo_set_line_width(cr, style.width);
    cairo_set_line_cap(cr, style.cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                           : style.cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                          : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, style.join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                            : style.join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, style.miterLimit);
}

void setColor(cairo_t* cr, const Color& color, double opacity = 1) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * opacity);
}

// The device-pixel box around a user-space box under `toPixels`.
Box toDevice(const cairo_matrix_t& toPixels, double x1, double y1, double x2, double y2) {
    double xs[4] = {x1, x2, x1, x2};
    double ys[4] = {y1, y1, y2, y2};
    // Starts inside out, so the first corner replaces the edges. All four corners are needed
    // because under a rotation any of them can be the outermost.
    Box box{farAway, farAway, -farAway, -farAway};
    for (int i = 0; i < 4; ++i) {
        cairo_matrix_transform_point(&toPixels, &xs[i], &ys[i]);
        box.x1 = std::min(box.x1, xs[i]);
        box.y1 = std::min(box.y1, ys[i]);
        box.x2 = std::max(box.x2, xs[i]);
        box.y2 = std::max(box.y2, ys[i]);
    }
    return box;
}

// No glyph that shows is narrower than a tenth of the font's size, so a line `width` points
// wide never shows more code points than this; the rest would only cost shaping.
std::string_view shownPart(std::string_view text, double width, const Font& font) {
    // For a 12 point font and a width of 120, a glyph counts as 1.2 points, so 100 code points fit
    // and 116 are kept. The cap and the floor at zero apply before the cast, which could not
    // represent a huge or negative value.
    const double glyph = std::max(font.size, 1.0) / 10;
    const double most = std::min(width / glyph, 100'000.0);
    return utf8text::prefixCodePoints(text, 16 + static_cast<std::size_t>(std::max(most, 0.0)));
}

// A measured line is never wider than any screen: beyond this many code points it is only cost.
constexpr std::size_t measuredCodePoints = 4096;

Box clipBox(cairo_t* cr, const cairo_matrix_t& toPixels) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    // An empty clip has zero extents and so gives an empty box. The intersection bounds the edges
    // to ±2^20, which paintShadow relies on when it turns them into ints.
    return toDevice(toPixels, x1, y1, x2, y2).intersected({-farAway, -farAway, farAway, farAway});
}

} // namespace

CairoCanvas::CairoCanvas(cairo_t* cr, double scale, std::shared_ptr<CairoResources> resources)
    : cr_(cairo_reference(cr)), scale_(scale > 0 ? scale : 1),
      resources_(resources ? std::move(resources) : std::make_shared<CairoResources>()),
      states_{State{}} {
    // Cairo applies the surface's device scale after the matrix, so it is divided out of the scale
    // set below. With scale 2 on a surface of device scale 2 the matrix gets factor 1, and a user
    // unit still covers 2 pixels.
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr_), &sx, &sy);
    surfaceScale_ = sx > 0 ? sx : 1;
    cairo_get_matrix(cr_, &initialMatrix_);
    // The rectangles are in the user space of initialMatrix_, so they must be read before the
    // canvas scales. A clip that is not made of whole rectangles gives an error status;
    // initialClipKnown_ is then not set, and nothing may reset the clip, as it could not be
    // rebuilt.
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr_);
    if (list->status == CAIRO_STATUS_SUCCESS) {
        initialClip_.assign(list->rectangles, list->rectangles + list->num_rectangles);
        initialClipKnown_ = true;
    }
    cairo_rectangle_list_destroy(list);
    // This save sits below the one entry states_ starts with. resetState() and the destructor undo
    // it to get back to the caller's state.
    cairo_save(cr_);
    cairo_scale(cr_, scale_ / surfaceScale_, scale_ / surfaceScale_);
}

cairo_matrix_t CairoCanvas::pixelMatrix() const {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr_, &matrix);
    cairo_matrix_t toPixels;
    cairo_matrix_init_scale(&toPixels, surfaceScale_, surfaceScale_);
    // The first operand is applied first: user space to cairo's device units, then those to
    // pixels.
    cairo_matrix_multiply(&matrix, &matrix, &toPixels);
    return matrix;
}

// Makes one unit one pixel: at surface scale 2, coordinate 100 becomes device unit 50, which is
// pixel 100. It replaces the current matrix, so call it between a save and a restore.
void CairoCanvas::usePixels() {
    cairo_identity_matrix(cr_);
    cairo_scale(cr_, 1 / surfaceScale_, 1 / surfaceScale_);
}

CairoCanvas::~CairoCanvas() {
    // Unbalanced saves are closed so the caller gets its context back as it gave it.
    for (size_t i = 1; i < states_.size(); ++i) {
        cairo_restore(cr_);
    }
    cairo_restore(cr_);
    cairo_destroy(cr_);
}

void CairoCanvas::resetState() {
    while (states_.size() > 1) {
        restore();
    }
    // Back to the caller's state, which also drops clips and transforms made at the lowest level,
    // where restore() does not reach. The save and scale of the constructor are then repeated.
    cairo_restore(cr_);
    cairo_save(cr_);
    cairo_scale(cr_, scale_ / surfaceScale_, scale_ / surfaceScale_);
    states_.back() = State{};
    clips_.clear();
}

void CairoCanvas::save() {
    cairo_save(cr_);
    states_.push_back(states_.back());
}

void CairoCanvas::restore() {
    // A restore without a matching save is ignored; it would otherwise undo the constructor's own
    // save.
    if (states_.size() > 1) {
        cairo_restore(cr_);
        states_.pop_back();
        // Clips added since the matching save() are forgotten together with cairo's, so clips_
        // keeps describing the clip in force.
        clips_.resize(states_.back().clipCount);
    }
}

// Leaves the matrix at initialMatrix_ when it clips, so callers put their own back afterwards.
void CairoCanvas::applyInitialClip() {
    if (initialClip_.empty()) {
        return;
    }
    cairo_set_matrix(cr_, &initialMatrix_);
    cairo_new_path(cr_);
    for (const cairo_rectangle_t& r : initialClip_) {
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    }
    // One clip of all the rectangles gives their union; clipping to each in turn would leave only
    // their intersection.
    cairo_clip(cr_);
}

// Leaves out path clips that cannot change a drawing within userBounds, because their interior box
// holds all of it. Returns true when it saved the cairo state, and that result must go to
// endBypass(). Set the path or current point after this call, since replaying clips clears them.
bool CairoCanvas::beginBypass(const Rect& userBounds) {
    if (!initialClipKnown_) {
        return false;
    }
    const cairo_matrix_t toPixels = pixelMatrix();
    const Box op = toDevice(toPixels, userBounds.minX(), userBounds.minY(), userBounds.maxX(),
                            userBounds.maxY())
                       .grown(1);
    leftOut_.assign(clips_.size(), false);
    bool any = false;
    for (size_t i = 0; i < clips_.size(); ++i) {
        ClipEntry& clip = clips_[i];
        if (!clip.path) {
            continue;
        }
        // Worked out on first use and kept in the entry, whose path and matrix stay fixed from
        // then on.
        if (!clip.interior) {
            clip.interior = resources_->clipInterior(*clip.path, clip.toPixels);
        }
        const PixelBox& in = *clip.interior;
        const bool inside = !in.empty() && op.x1 >= in.x && op.y1 >= in.y &&
                            op.x2 <= in.x + in.width && op.y2 <= in.y + in.height;
        leftOut_[i] = inside;
        any = any || inside;
    }
    if (!any) {
        return false;
    }
    cairo_save(cr_);
    reclipWithout(leftOut_);
    return true;
}

bool CairoCanvas::missesClip(const Rect& userBounds) const {
    // With a shadow set, a shape outside the clip can still cast into it, so nothing is ruled out.
    if (states_.back().shadow) {
        return false;
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    // A unit of slack for antialiased edges.
    constexpr double slack = 1;
    return userBounds.maxX() + slack <= x1 || userBounds.minX() - slack >= x2 ||
           userBounds.maxY() + slack <= y1 || userBounds.minY() - slack >= y2;
}

// Rebuilds the clip from the caller's rectangles and the recorded entries. leftOut needs one flag
// for each entry of clips_, initialClipKnown_ must hold or the caller's clip would be lost, and
// the caller must have saved the cairo state to get the full clip back.
void CairoCanvas::reclipWithout(const std::vector<bool>& leftOut) {
    cairo_matrix_t current;
    cairo_get_matrix(cr_, &current);
    cairo_reset_clip(cr_);
    applyInitialClip();
    for (size_t i = 0; i < clips_.size(); ++i) {
        if (leftOut[i]) {
            continue;
        }
        const ClipEntry& clip = clips_[i];
        // Each shape is replayed under the matrix it was clipped with, as the current one may have
        // moved or scaled since.
        cairo_set_matrix(cr_, &clip.ctm);
        if (clip.path) {
            setCairoPath(cr_, *clip.path);
        } else {
            cairo_new_path(cr_);
            cairo_rectangle(cr_, clip.rect.x, clip.rect.y, clip.rect.width, clip.rect.height);
        }
        cairo_clip(cr_);
    }
    cairo_set_matrix(cr_, &current);
}

// Both the path and its pixel matrix must match exactly; the same path under another transform
// covers another region.
bool CairoCanvas::clippedTo(const Path& path) const {
    const cairo_matrix_t m = pixelMatrix();
    const std::array<double, 6> toPixels{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    return std::any_of(clips_.begin(), clips_.end(), [&](const ClipEntry& clip) {
        return clip.path && clip.toPixels == toPixels && *clip.path == path;
    });
}

void CairoCanvas::endBypass(bool bypassed) {
    if (bypassed) {
        cairo_restore(cr_);
    }
}

void CairoCanvas::translate(double dx, double dy) {
    cairo_translate(cr_, dx, dy);
}

void CairoCanvas::scale(double sx, double sy) {
    cairo_scale(cr_, sx, sy);
}

double CairoCanvas::deviceScale() const {
    const cairo_matrix_t toPixels = pixelMatrix();
    // Measures a vertical unit vector, so translation and rotation do not change the result.
    double dx = 0, dy = 1;
    cairo_matrix_transform_distance(&toPixels, &dx, &dy);
    return std::hypot(dx, dy);
}

void CairoCanvas::clear(const Rect& rect) {
    cairo_save(cr_);
    if (initialClipKnown_) {
        // Only the canvas's own clips are ignored: the region the caller is repainting stays.
        cairo_matrix_t current;
        // applyInitialClip() can change the matrix, while rect is meant in the current one.
        cairo_get_matrix(cr_, &current);
        cairo_reset_clip(cr_);
        applyInitialClip();
        cairo_set_matrix(cr_, &current);
    }
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CairoCanvas::clip(const Path& path) {
    setCairoPath(cr_, path);
    cairo_clip(cr_);
    ClipEntry entry;
    entry.path = path;
    // ctm serves to replay the clip in reclipWithout(). toPixels includes the surface scale and
    // serves to compare clips and to express them in mask pixels.
    cairo_get_matrix(cr_, &entry.ctm);
    const cairo_matrix_t m = pixelMatrix();
    entry.toPixels = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    clips_.push_back(std::move(entry));
    // Only the top state is updated: the states below keep their smaller counts, to which
    // restore() cuts clips_ back.
    states_.back().clipCount = clips_.size();
}

void CairoCanvas::clip(const Rect& rect) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr_);
    ClipEntry entry;
    entry.rect = rect;
    cairo_get_matrix(cr_, &entry.ctm);
    const cairo_matrix_t m = pixelMatrix();
    entry.toPixels = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    clips_.push_back(std::move(entry));
    states_.back().clipCount = clips_.size();
}

// Hands the canvas's clips to the mask if all can be described there: paths equal to the key's own
// under the same matrix, and rectangles upright in pixels. The key changes only on success, so
// after a failure the mask is drawn through the ordinary clips.
bool CairoCanvas::carryClipsInMask(ShadowKey& key) const {
    if (!initialClipKnown_) {
        return false;
    }
    const cairo_matrix_t m = pixelMatrix();
    const std::array<double, 6> toPixels{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    std::vector<std::array<double, 4>> rects;
    for (const ClipEntry& clip : clips_) {
        if (clip.path) {
            if (clip.toPixels != toPixels || *clip.path != key.path) {
                return false;
            }
            continue;
        }
        const auto& t = clip.toPixels;
        if (t[1] != 0 || t[2] != 0) {
            return false; // turned: not a rectangle in pixels
        }
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, t[0], t[1], t[2], t[3], t[4], t[5]);
        const Rect& r = clip.rect;
        const Box box = toDevice(matrix, r.minX(), r.minY(), r.maxX(), r.maxY());
        rects.push_back({box.x1, box.y1, box.x2, box.y2});
    }
    key.insideShape = true;
    key.clipRects = std::move(rects);
    return true;
}

void CairoCanvas::setShadow(const Shadow& shadow) {
    states_.back().shadow = shadow;
}

void CairoCanvas::clearShadow() {
    states_.back().shadow.reset();
}

// Needs a shadow in the current state. The key must be complete before the lookup, target and
// transform included. Without shapeBounds the shadow may fall anywhere in the clip.
void CairoCanvas::paintShadow(ShadowKey key, const std::optional<Rect>& shapeBounds, double alpha) {
    const Shadow& shadow = *states_.back().shadow;
    const cairo_matrix_t ctm = pixelMatrix();
    double dx = shadow.offset.x, dy = shadow.offset.y;
    cairo_matrix_transform_distance(&ctm, &dx, &dy);
    // Whole device pixels: the mask then lands on the surface without resampling, and half a
    // pixel of a soft shadow's offset is invisible.
    key.offsetX = static_cast<int>(std::lround(dx));
    key.offsetY = static_cast<int>(std::lround(dy));
    // The square root of the determinant is the mean scale of both axes. At scale 2 a blur radius
    // of 10 gives 5 × 2 = 10 pixels of sigma and a reach of 3 × 10 + 1 = 31 pixels.
    const double userScale = std::sqrt(std::abs(ctm.xx * ctm.yy - ctm.xy * ctm.yx));
    key.sigma = std::max(0.0, shadow.blurRadius) / 2 * userScale;
    const double reach = std::ceil(3 * key.sigma) + 1;

    // Only where the shadow can show: inside the clip, near the shape's shifted bounds.
    Box visible = clipBox(cr_, ctm);
    if (shapeBounds) {
        const Rect& b = *shapeBounds;
        visible = visible.intersected(toDevice(ctm, b.minX(), b.minY(), b.maxX(), b.maxY())
                                          .moved(key.offsetX, key.offsetY)
                                          .grown(reach));
    }
    // Rounded outwards to whole pixels, so the mask covers partly touched pixels and its origin
    // falls on the pixel grid.
    visible = {std::floor(visible.x1), std::floor(visible.y1), std::ceil(visible.x2),
               std::ceil(visible.y2)};
    if (visible.empty()) {
        return;
    }
    key.target = {static_cast<int>(visible.x1), static_cast<int>(visible.y1),
                  static_cast<int>(visible.x2 - visible.x1),
                  static_cast<int>(visible.y2 - visible.y1)};
    key.transform = {ctm.xx, ctm.yx, ctm.xy, ctm.yy, ctm.x0, ctm.y0};

    const ShadowMask* mask = resources_->findShadow(key);
    if (!mask) {
        ShadowMask rendered =
            renderShadowMask(key, resources_->takeShadowMemory(shadowMaskBytes(key.target)));
        mask = &resources_->storeShadow(key, std::move(rendered));
    }
    if (!mask->mask || mask->blank) {
        return;
    }

    cairo_save(cr_);
    // Clipping once more would apply the antialiased edge twice: a pixel of coverage 0.5 would end
    // at 0.25. insideShape is set by carryClipsInMask(), which has checked that the caller's clip
    // can be rebuilt.
    if (key.insideShape) {
        // The mask already holds every clip of the canvas.
        leftOut_.assign(clips_.size(), true);
        reclipWithout(leftOut_);
    }
    usePixels();
    // A translucent fill casts a correspondingly fainter shadow.
    setColor(cr_, shadow.color, alpha);
    const PixelBox& target = key.target;
    if (!mask->hole.empty()) {
        // Only around the hole: the fill covers it.
        pathAroundHole(cr_, target, mask->hole);
        cairo_clip(cr_);
    }
    cairo_mask_surface(cr_, mask->mask.get(), target.x, target.y);
    cairo_restore(cr_);
}

void CairoCanvas::fill(const Path& path, const Color& color) {
    if (path.isEmpty()) {
        return;
    }
    // The shadow goes first so that the fill lies over it. opaqueFill separates the case where the
    // fill hides what is beneath from a translucent one, through which the shadow shows.
    if (states_.back().shadow && color.alpha > 0) {
        ShadowKey key;
        key.kind = ShadowKey::Kind::fill;
        key.path = path;
        key.opaqueFill = color.alpha >= 1;
        paintShadow(std::move(key), path.bounds(), color.alpha);
    }
    if (missesClip(path.bounds())) {
        return;
    }
    // The bypass comes before the path, because replaying clips would clear it.
    const bool bypassed = beginBypass(path.bounds());
    setCairoPath(cr_, path);
    setColor(cr_, color);
    cairo_fill(cr_);
    endBypass(bypassed);
}

void CairoCanvas::stroke(const Path& path, const StrokeStyle& style, const Color& color) {
    if (path.isEmpty()) {
        return;
    }
    // Miters reach out further than half the width.
    const double reach = style.width / 2 * std::max(1.0, style.miterLimit);
    const Rect bounds = path.bounds();
    if (missesClip({bounds.x - reach, bounds.y - reach, bounds.width + 2 * reach,
                    bounds.height + 2 * reach})) {
        return;
    }
    setCairoPath(cr_, path);
    // Set before the extents are measured, as they depend on width, caps and joins; the key then
    // reads cap and join back from the context.
    setStroke(cr_, style);
    if (states_.back().shadow && color.alpha > 0) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_stroke_extents(cr_, &x1, &y1, &x2, &y2);
        ShadowKey key;
        key.kind = ShadowKey::Kind::stroke;
        key.path = path;
        key.strokeWidth = style.width;
        key.strokeCap = static_cast<int>(cairo_get_line_cap(cr_));
        key.strokeJoin = static_cast<int>(cairo_get_line_join(cr_));
        key.miterLimit = style.miterLimit;
        paintShadow(std::move(key), Rect{x1, y1, x2 - x1, y2 - y1}, color.alpha);
        // Drawing the shadow can clear the current path, so it is set again for the stroke itself.
        setCairoPath(cr_, path);
    }
    setColor(cr_, color);
    cairo_stroke(cr_);
}

void CairoCanvas::fillOutside(const Path& path, double spread, const Color& color) {
    ShadowKey key;
    key.kind = ShadowKey::Kind::outside;
    key.path = path;
    key.spread = std::max(0.0, spread);
    // Inside a clip to this very path nothing outside it can show (the usual rim highlight):
    // only the shadow cast inward is drawn, and its mask takes on the clip.
    const bool hidden = clippedTo(path);
    if (states_.back().shadow && color.alpha > 0) {
        ShadowKey inward = key;
        // The result can be ignored: when the clips cannot be carried, inward is unchanged and the
        // canvas's clips still apply.
        if (hidden) {
            carryClipsInMask(inward);
        }
        paintShadow(std::move(inward), std::nullopt, color.alpha);
    }
    if (color.alpha <= 0 || hidden) {
        return;
    }
    // The fill itself, through the same (unblurred) mask.
    save();
    setShadow(Shadow{{0, 0}, 0, color});
    paintShadow(std::move(key), std::nullopt, 1);
    restore();
}

void CairoCanvas::drawImage(const ImageRef& image, const Rect& rect, double opacity, ImageFit fit) {
    if (!image || image->width <= 0 || image->height <= 0 || rect.width <= 0 || rect.height <= 0 ||
        opacity <= 0 || missesClip(rect)) {
        return;
    }
    Rect drawn = rect;
    if (fit == ImageFit::aspectFill) {
        // The larger factor covers the rectangle on both axes. A 200 × 100 image in a 100 × 100
        // rectangle gets factor 1 and hangs over by 50 on the left and right, which the clip to
        // rect cuts off.
        const double factor = std::max(rect.width / image->width, rect.height / image->height);
        drawn.width = image->width * factor;
        drawn.height = image->height * factor;
        drawn.x = rect.midX() - drawn.width / 2;
        drawn.y = rect.midY() - drawn.height / 2;
    }
    const cairo_matrix_t ctm = pixelMatrix();
    const double deviceWidth = drawn.width * std::hypot(ctm.xx, ctm.yx);
    const double deviceHeight = drawn.height * std::hypot(ctm.xy, ctm.yy);
    SurfacePtr source = resources_->imageSource(image, deviceWidth, deviceHeight);
    if (!source) {
        return;
    }
    // The surface need not have the image's own size, so the scale below is taken from its real
    // dimensions.
    const int sourceWidth = cairo_image_surface_get_width(source.get());
    const int sourceHeight = cairo_image_surface_get_height(source.get());

    const bool bypassed = beginBypass(rect);
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr_);
    cairo_translate(cr_, drawn.x, drawn.y);
    cairo_scale(cr_, drawn.width / sourceWidth, drawn.height / sourceHeight);
    cairo_set_source_surface(cr_, source.get(), 0, 0);
    // Extend and filter belong to the pattern that cairo_set_source_surface has just made, so they
    // follow it. Padding repeats the edge pixels; otherwise a scaled image would blend with
    // transparency at its border.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr_, opacity);
    cairo_restore(cr_);
    endBypass(bypassed);
}

void CairoCanvas::drawText(std::string_view utf8, const Rect& rect, const TextStyle& style) {
    if (utf8.empty() || rect.width <= 0 || style.color.alpha <= 0) {
        return;
    }
    // Glyphs may reach past the rectangle: below and above it by up to a line (descenders,
    // accents, a line taller than it), beside it by a slanted letter's overhang.
    const double down = std::max(style.font.size, rect.height);
    const double side = style.font.size / 4;
    if (missesClip({rect.x - side, rect.y - down, rect.width + 2 * side, rect.height + 2 * down})) {
        return;
    }
    PangoLayout* layout = resources_->layout(shownPart(utf8, rect.width, style.font), style.font,
                                             style.alignment, std::max(0.0, rect.width));
    // Ink can stick out of the logical box and the logical box out of the ink, so the bypass is
    // tested against the union of both.
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    // In doubles: Pango's integer units overflow when added for text wider than ~2 million
    // points.
    const auto edge = [](int at, int size) { return (double(at) + size) / PANGO_SCALE; };
    const double x1 = std::min(ink.x, logical.x) / double(PANGO_SCALE);
    const double y1 = std::min(ink.y, logical.y) / double(PANGO_SCALE);
    const double x2 = std::max(edge(ink.x, ink.width), edge(logical.x, logical.width));
    const double y2 = std::max(edge(ink.y, ink.height), edge(logical.y, logical.height));
    const bool bypassed = beginBypass({rect.x + x1, rect.y + y1, x2 - x1, y2 - y1});
    setColor(cr_, style.color);
    // Comes after beginBypass(), which may clear the current point. The new path after the text
    // drops that point again.
    cairo_move_to(cr_, rect.x, rect.y);
    pango_cairo_show_layout(cr_, layout);
    cairo_new_path(cr_);
    endBypass(bypassed);
}

// Text beyond measuredCodePoints adds nothing to the result, which is then the width of the
// prefix.
double CairoCanvas::textWidth(std::string_view utf8, const Font& font) {
    PangoRectangle logical;
    pango_layout_get_extents(
        resources_->layout(utf8text::prefixCodePoints(utf8, measuredCodePoints), font,
                           TextAlignment::left, -1),
        nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE;
}

double CairoCanvas::lineHeight(const Font& font) {
    return resources_->lineHeight(font);
}

std::optional<Size> CairoCanvas::symbolSize(const SymbolStyle& style) {
    const RenderedSymbol* symbol = resources_->symbol(style.name, style.size, scale_);
    if (!symbol) {
        return std::nullopt;
    }
    return symbol->size;
}

// False means only that there is no such symbol; a transparent or fully clipped one still returns
// true. The first colour tints the whole mask, and black stands in when there is none.
bool CairoCanvas::drawSymbol(const SymbolStyle& style, Point center, double opacity) {
    // Rendered at the surface's own scale; a further transform (a press animation) scales
    // the rendered glyph rather than rendering a new one every frame.
    const RenderedSymbol* symbol = resources_->symbol(style.name, style.size, scale_);
    if (!symbol) {
        return false;
    }
    const Color color = style.colors.empty() ? Color::black() : style.colors.front();
    if (color.alpha * opacity <= 0) {
        return true;
    }
    // The margin is in mask pixels and the size in user units: a margin of 4 at scale 2 moves the
    // corner out by 2 units.
    double x = center.x - symbol->size.width / 2 - symbol->margin / symbol->scale;
    double y = center.y - symbol->size.height / 2 - symbol->margin / symbol->scale;
    const double extra = 2 * symbol->margin / symbol->scale;
    const Rect bounds{x, y, symbol->size.width + extra, symbol->size.height + extra};
    if (missesClip(bounds)) {
        return true;
    }
    const bool bypassed = beginBypass(bounds);
    const cairo_matrix_t ctm = pixelMatrix();
    cairo_save(cr_);
    setColor(cr_, color, opacity);
    // True when one mask pixel matches one device pixel: no rotation or skew, and the scale the
    // glyph was rendered at.
    const bool plain = ctm.xy == 0 && ctm.yx == 0 && std::abs(ctm.xx - symbol->scale) < 1e-9 &&
                       std::abs(ctm.yy - symbol->scale) < 1e-9;
    if (plain) {
        // Whole device pixels keep the glyph exactly as rendered, without resampling blur.
        cairo_matrix_transform_point(&ctm, &x, &y);
        usePixels();
        cairo_mask_surface(cr_, symbol->mask.get(), std::round(x), std::round(y));
    } else {
        cairo_translate(cr_, x, y);
        // One mask pixel spans 1 / scale user units, so the current transform alone enlarges,
        // shrinks or turns the glyph.
        cairo_scale(cr_, 1 / symbol->scale, 1 / symbol->scale);
        cairo_mask_surface(cr_, symbol->mask.get(), 0, 0);
    }
    cairo_restore(cr_);
    endBypass(bypassed);
    return true;
}

} // namespace platform::linux_impl
