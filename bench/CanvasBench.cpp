/*
 * Times whole frames painted into an image canvas of 492 × 448 points at scale 2. Two benchmarks
 * send an outline and a cover through the same drawing routine, one with a fixed outline and one
 * with an outline that changes each frame; the third paints a low panel with moving bars. Canvas,
 * cover and any fixed outline are made before the timed loop. The picture is reused, so a frame
 * starts by clearing the area it paints.
 */
#include "bench/AllocationCounter.h"
#include "platform/ImageCanvas.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <string>

// The drawing cost of the open panel on a double-density surface (984 × 896 pixels), with the
// operations the panel uses: drop shadow, rim highlight, artwork, texts, symbols, capsules.

using namespace platform;

namespace {

const Color muted = Color::grey(0.68);

ImageRef artwork() {
    auto image = std::make_shared<Image>();
    image->width = 640;
    image->height = 640;
    image->pixels.resize(640 * 640);
    for (int y = 0; y < 640; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Dividing by 639, the last index, makes the gradient reach both ends: x = 0 gives 0
            // and x = 639 gives 255. The top byte is 0xFF, so the cover is opaque.
            const auto r = static_cast<std::uint32_t>(x * 255 / 639);
            const auto g = static_cast<std::uint32_t>(y * 255 / 639);
            image->pixels[static_cast<size_t>(y * 640 + x)] = 0xFF000000u | r << 16 | g << 8 | 0x40;
        }
    }
    return image;
}

Path panelOutline(double height) {
    // Body with round bottom corners plus the flared shoulders along the top edge.
    const Rect r{32, 0, 428, height};
    Path path = Path::roundedRect(r, {0, 0, 26, 26}, CornerStyle::continuous);
    // The shoulders reach s beyond the body on each side, from x = 14 to x = 478. Each is two
    // curves meeting at (k, k) from the body's corner; the control points around it, (2k, 0) and
    // (0, 2k), lie on one line through it, so the join has no kink.
    const double s = 18, k = 0.21 * s;
    Path shoulders;
    shoulders.moveTo({r.minX() - s, 0});
    shoulders.lineTo({r.maxX() + s, 0});
    shoulders.cubicTo({r.maxX() + 4 * k, 0}, {r.maxX() + 2 * k, 0}, {r.maxX() + k, k});
    shoulders.cubicTo({r.maxX(), 2 * k}, {r.maxX(), 4 * k}, {r.maxX(), s});
    // The shoulders end at y = 19, one unit below their curves, and overlap the body.
    shoulders.lineTo({r.maxX(), s + 1});
    shoulders.lineTo({r.minX(), s + 1});
    shoulders.lineTo({r.minX(), s});
    shoulders.cubicTo({r.minX(), 4 * k}, {r.minX(), 2 * k}, {r.minX() - k, k});
    shoulders.cubicTo({r.minX() - 2 * k, 0}, {r.minX() - 4 * k, 0}, {r.minX() - s, 0});
    shoulders.close();
    path.append(shoulders);
    return path;
}

void drawExpandedPanel(Canvas& canvas, const Path& panel, const ImageRef& art, int second) {
    const Rect bounds = panel.bounds();
    canvas.clear({0, 0, 492, 448});
    canvas.save();
    // The shadow is set between save and restore so that it falls from the panel's fill alone and
    // not from the texts and symbols drawn later.
    canvas.setShadow({{0, 6}, 14, Color::black(0.22)});
    canvas.fill(panel, Color::black());
    canvas.restore();

    canvas.save();
    canvas.clip(panel);
    canvas.save();
    // The rim light is the white shadow of the area outside the panel, shifted 3 up so that it
    // falls inside the bottom edge. The panel clip hides the outside fill itself, and this strip
    // keeps the light to the lowest 32 units. The inner restore drops strip and shadow but keeps
    // the panel clip for the content.
    canvas.clip(Rect{bounds.minX(), bounds.maxY() - 32, bounds.width, 32});
    canvas.setShadow({{0, -3}, 3.5, Color::white(0.12)});
    canvas.fillOutside(panel, 3.5, Color::black());
    canvas.restore();

    // Vertical middle of the artwork, 78: the cover spans 46 to 110, and both text lines are
    // placed from this value.
    const double hm = 32 + 14 + 32;
    canvas.drawText("A Rather Long Title For A Podcast Episode", {100, hm - 18.5, 255, 20},
                    {{15, FontWeight::semibold}, Color::white()});
    canvas.drawText("The Show Name", {100, hm + 1.5, 255, 17}, {{12.5, FontWeight::medium}, muted});
    const Font digits{10, FontWeight::medium, true};
    // Adding 10 keeps the seconds at two digits without padding: the text runs from 1:10 to 1:59,
    // then starts over.
    const std::string elapsed = "1:" + std::to_string(10 + second % 50);
    canvas.drawText(elapsed, {20, 134, 43, 15}, {digits, muted});
    canvas.fill(Path::capsule({65, 139, 298, 5}), Color::white(0.13));
    canvas.fill(Path::capsule({65, 139, 120, 5}), Color::white());
    // The knob's centre is x = 185, where the white part of the bar ends (65 + 120), and y =
    // 141.5, the middle of the bar.
    canvas.fill(Path::ellipse({180.5, 137, 9, 9}), Color::white());
    canvas.fill(Path::roundedRect({150, 116, 48, 18}, 6), Color::grey(0.18));
    canvas.drawText("2:31", {150, 118, 48, 18}, {digits, Color::white(), TextAlignment::center});
    canvas.drawText("\u2212" + std::to_string(3 + second % 5) + ":12", {364, 134, 44, 15},
                    {digits, muted, TextAlignment::right});
    canvas.drawSymbol({"arrow.up.right.square", 18, {muted}}, {104, 182}, 1);
    canvas.drawSymbol({"laptopcomputer", 21, {Color::white(), Color::grey(0.39)}}, {388, 182}, 1);
    canvas.drawSymbol({"play.fill", 30, {Color::white()}}, {246, 182}, 1);
    canvas.drawSymbol({"gobackward.15", 21, {Color::white()}}, {175, 182}, 1);
    canvas.drawSymbol({"goforward.30", 21, {Color::white()}}, {317, 182}, 1);

    // The rows start at y = 205 and 251 and the last ends at 293, inside a panel 300 high. With a
    // lower outline they are still drawn, and the panel clip cuts them off.
    for (int row = 0; row < 2; ++row) {
        const double y = 205 + 46 * row;
        canvas.fill(Path::roundedRect({17, y, 394, 42}, 9), Color::grey(0.085));
        canvas.drawSymbol({"timer", 15, {Color::white()}}, {37, y + 21}, 1);
        canvas.drawText("Tea", {55, y + 5, 269, 17}, {{12, FontWeight::semibold}, Color::white()});
        canvas.drawText("4:" + std::to_string(10 + second % 50) + " left", {55, y + 21, 271, 16},
                        {{10, FontWeight::medium}, muted});
        canvas.drawSymbol({"pause.fill", 11, {Color::white()}}, {355, y + 21}, 1);
        canvas.drawSymbol({"xmark", 9, {muted}}, {389, y + 21}, 1);
        canvas.fill(Path::capsule({57, y + 38, 259, 1.5}), Color::white(0.13));
    }
    // 640 pixels are reduced to 64 points, which is 128 pixels at scale 2, so the image is scaled
    // down five times each way.
    canvas.drawImage(art, {20, hm - 32, 64, 64}, 1, ImageFit::aspectFill);
    canvas.restore();
}

// A resting open panel: the outline and its shadows are the same every frame.
void BM_ExpandedPanelAtRest(benchmark::State& state) {
    auto picture = makeImageCanvas(492, 448, 2);
    const Path panel = panelOutline(300);
    const ImageRef art = artwork();
    int frame = 0;
    // One untimed frame first, so that work done only on first use stays out of the result.
    drawExpandedPanel(picture->canvas(), panel, art, 0);
    for (auto _ : state) {
        // The clock text changes once a second: one new layout every 120 frames.
        drawExpandedPanel(picture->canvas(), panel, art, ++frame / 120);
    }
}
BENCHMARK(BM_ExpandedPanelAtRest)->Unit(benchmark::kMillisecond)->MinTime(2);

// An opening panel: a new outline every frame, so both shadow masks are blurred afresh.
void BM_ExpandedPanelOpening(benchmark::State& state) {
    auto picture = makeImageCanvas(492, 448, 2);
    const ImageRef art = artwork();
    int frame = 0;
    for (auto _ : state) {
        // Heights run from 200 to 299 and then jump back to 200. Building the outline is part of
        // the timed work, while the fixed second keeps the texts unchanged.
        const Path panel = panelOutline(200 + (frame++ % 100));
        drawExpandedPanel(picture->canvas(), panel, art, 0);
    }
}
BENCHMARK(BM_ExpandedPanelOpening)->Unit(benchmark::kMillisecond)->MinTime(2);

// Four rounded bars that change height every frame, as in the collapsed panel.
void BM_CompactBars(benchmark::State& state) {
    auto picture = makeImageCanvas(492, 448, 2);
    auto& canvas = picture->canvas();
    const Path panel = panelOutline(32);
    double t = 0;
    for (auto _ : state) {
        canvas.clear({0, 0, 492, 64});
        canvas.save();
        canvas.clip(panel);
        canvas.fill(panel, Color::black());
        for (int i = 0; i < 4; ++i) {
            // The sine keeps each height between 6.9 and 12.5; bar 0 starts at 0.57 * 10 + 4 =
            // 9.7. Both phase and speed depend on i, so the bars do not move in step. Half of h is
            // taken from 16, the middle of the 32 high panel, so a bar grows up and down alike.
            const double h = (std::sin(1.74 * i + (0.67 * i + 5) * t) * 0.28 + 0.57) * 10 + 4;
            canvas.fill(Path::roundedRect({370 + i * 5.0, 16 - h / 2, 2.4, h}, 1.2),
                        Color::white(0.8));
        }
        canvas.restore();
        // One iteration stands for one frame at 120 Hz.
        t += 1.0 / 120;
    }
}
BENCHMARK(BM_CompactBars)->Unit(benchmark::kMicrosecond)->MinTime(1);

} // namespace

BENCHMARK_MAIN();
