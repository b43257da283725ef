// noctavel_render OUTDIR — paints the notch panel in its main states and writes each as
// NAME.png (1×) and NAME@2x.png (2×): the view's whole canvas, 492 × 448 points, transparent
// outside the panel, in the default geometry (a 180-point notch under a 32-point bar).
//
// The view runs on the fake clock, so every run gives the same pictures. Springs are settled
// and reduce motion is on, except for the states that show motion.
#include "notch/NotchView.h"
#include "platform/ImageCanvas.h"
#include "platform/fake/FakePlatform.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Seconds;

// A procedurally painted cover: a warm diagonal gradient with a pale disc, so the aspect fill
// and the rounded corners are easy to see.
platform::ImageRef coverArt() {
    // Pixels are stored row by row, one 32-bit word each, so the pixel at (x, y) is at index y *
    // 300 + x.
    auto image = std::make_shared<platform::Image>();
    image->width = 300;
    image->height = 300;
    image->pixels.resize(300 * 300);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            // The largest x + y is 299 + 299 = 598, so t runs from 0 in the top left corner to
            // exactly 1 in the bottom right.
            const double t = (x + y) / 598.0;
            double r = 0.93 - 0.55 * t;
            double g = 0.38 + 0.12 * t;
            double b = 0.36 + 0.45 * t;
            const double dx = x - 190;
            const double dy = y - 120;
            // Inside a circle of radius 70 around (190, 120); comparing squares needs no root.
            if (dx * dx + dy * dy < 70 * 70) {
                r = 0.98;
                g = 0.88;
                b = 0.72;
            }
            // Rounds to the nearest of 256 levels; 0.98 gives 249.9 and so 250. The clamp keeps a
            // value from spilling into the neighbouring channel's bits.
            const auto channel = [](double v) {
                return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            };
            // Opaque alpha in the top byte, then red, green and blue. The top left pixel has 237,
            // 97 and 92, which makes 0xFFED615C.
            image->pixels[static_cast<size_t>(y * 300 + x)] =
                0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
        }
    }
    return image;
}

// With 156 of 243 seconds remaining, the song stands at 87 seconds, a little over a third of the
// way through.
MediaItem song(bool withArtwork = true) {
    return MediaItem{.identity = "spotify:track:render",
                     .bundle = "com.spotify.client",
                     .title = "Midnight City",
                     .subtitle = "M83",
                     .duration = 243,
                     .remaining = 156,
                     .playing = true,
                     .canControl = true,
                     .artwork = withArtwork ? coverArt() : nullptr};
}

// One view on its own fake platform.
class Stage {
public:
    Stage() {
        // Answers each icon request with a null image, so this provider brings none of the
        // machine's icons into a picture.
        view.iconProvider = [](const std::string&) { return platform::ImageRef(); };
    }

    // Moves the clock one 120 Hz frame before the view reads it. The default pointer lies far
    // outside the canvas, so it is over nothing in the panel.
    void tick(Point pointer = {-1000, -1000}) {
        platform.clock.advance(1.0 / 120);
        view.tick(platform.clock.mediaTime(), pointer, true);
    }

    // Springs at their targets: reduce motion for one frame, then the state's own setting.
    void settle(bool reduceMotion = true) {
        // The first tick lands the springs, the second runs under the scene's setting. Together
        // they advance the clock by 1/60 s, so set the content and flags before calling this.
        platform.appearance.setReduceMotion(true);
        tick();
        platform.appearance.setReduceMotion(reduceMotion);
        tick();
    }

    // A deadline counted from the fake clock's present time; later ticks bring it closer.
    platform::WallTime in(double seconds) { return platform.clock.now() + Seconds(seconds); }

    // secondsLeft fixes the deadline and duration the full length: 272 left of 300 means 28
    // seconds have passed.
    LiveActivity timer(std::string id, std::string title, double secondsLeft,
                       double duration = 600) {
        return LiveActivity{.id = std::move(id),
                            .title = std::move(title),
                            .symbol = "timer",
                            .duration = duration,
                            .deadline = in(secondsLeft)};
    }

    // Needs no clock, so it is static. The id gets a prefix, "backup" becoming "external.backup",
    // and an empty progress stands for a job whose share done is unknown.
    static LiveActivity job(std::string id, std::string title, std::string detail,
                            std::optional<double> progress) {
        return LiveActivity{.id = "external." + id,
                            .title = std::move(title),
                            .detail = std::move(detail),
                            .symbol = "bolt.horizontal.circle",
                            .progress = progress};
    }

    // Declared before view, so it is constructed first and destroyed last, and the view never
    // exists without it.
    platform::fake::FakePlatform platform;
    NotchView view;
};

// One picture: the stem of its file names and the steps that bring a fresh Stage to the state to
// be drawn.
struct Scene {
    const char* name;
    std::function<void(Stage&)> setUp;
};

// Scenes are painted in this order. Each sets its content and flags before settling, so the
// springs have their final targets when they land; scrubbing and unlock then go on from that
// resting state.
std::vector<Scene> scenes() {
    return {
        {"hidden", [](Stage& s) { s.settle(); }},
        {"compact-media",
         [](Stage& s) {
             s.view.setMedia(song());
             s.view.presented = true;
             s.settle();
         }},
        {"compact-timer",
         [](Stage& s) {
             s.view.activities = {s.timer("pasta", "Pasta", 7 * 60 + 45)};
             s.view.presented = true;
             s.settle();
         }},
        {"expanded-media",
         [](Stage& s) {
             s.view.setMedia(song());
             s.view.presented = true;
             s.view.expanded = true;
             s.settle();
         }},
        {"expanded-media-activities",
         [](Stage& s) {
             s.view.setMedia(song());
             s.view.activities = {s.timer("tea", "Tea", 4 * 60 + 32, 300),
                                  Stage::job("backup", "Backup", "Uploading photos", 0.62)};
             s.view.presented = true;
             s.view.expanded = true;
             s.settle();
         }},
        {"alert",
         [](Stage& s) {
             // The deadline is 4.5 seconds ahead and settling takes 1/60 s, so the alert has not
             // run out when it is drawn.
             s.view.alert = NotchAlert("AirPods Pro", "Connected as the sound output", "headphones",
                                       s.in(4.5), false);
             s.view.presented = true;
             s.view.expanded = true;
             s.settle();
         }},
        {"alert-plain",
         [](Stage& s) {
             s.view.alert =
                 NotchAlert("Timer finished", "Tea is ready", std::nullopt, s.in(4.5), false);
             s.view.presented = true;
             s.view.expanded = true;
             s.settle();
         }},
        {"empty",
         [](Stage& s) {
             s.view.presented = true;
             s.view.expanded = true;
             s.settle();
         }},
        {"pager",
         [](Stage& s) {
             // Five activities at two rows a page make three pages, of 2, 2 and 1.
             s.view.activities = {
                 s.timer("tea", "Tea", 150, 300),
                 Stage::job("backup", "Backup", "Uploading photos", 0.62),
                 s.timer("laundry", "Laundry", 25 * 60, 45 * 60),
                 Stage::job("export", "Export", "Rendering video", 0.3),
                 Stage::job("sync", "Sync", "Waiting for network", std::nullopt),
             };
             s.view.page = 2; // the third page: one row, "3 / 3"
             s.view.presented = true;
             s.view.expanded = true;
             s.settle();
         }},
        {"scrubbing",
         [](Stage& s) {
             s.view.setMedia(song());
             s.view.presented = true;
             s.view.expanded = true;
             s.settle();
             // Read after settling, so the positions below are fractions of the track where it
             // came to rest.
             const Rect track = s.view.scrubber().frame();
             s.view.mouseDown({track.x + track.width * 0.3, track.midY()});
             // No mouseUp follows, so the picture catches the drag under way. At 0.72 of the
             // track, a 243-second song is at about 175 seconds.
             s.view.mouseDragged({track.x + track.width * 0.72, track.midY()});
             s.tick();
         }},
        {"unlock",
         [](Stage& s) {
             s.view.setMedia(song());
             s.view.presented = true;
             // Reduce motion is off from here on, so the unlock can be caught in motion.
             s.settle(false);
             const double start = s.platform.clock.mediaTime();
             s.view.showUnlock(start);
             // Reaches 0.4 seconds in 48 ticks of 1/120 s. The 1e-9 absorbs rounding in the summed
             // clock, which could otherwise let a 49th tick in and change the picture.
             while (s.platform.clock.mediaTime() - start < 0.4 - 1e-9)
                 s.tick();
         }},
    };
}

// Each scene gets a new Stage, so no state carries over from the one before. Both sizes are drawn
// without a tick between them and show the same moment.
bool writeScene(const Scene& scene, const std::filesystem::path& directory) {
    Stage stage;
    scene.setUp(stage);
    for (const double scale : {1.0, 2.0}) {
        auto picture =
            platform::makeImageCanvas(NotchView::frameWidth, NotchView::frameHeight, scale);
        stage.view.draw(picture->canvas());
        // The scales are the exact literals 1.0 and 2.0, so comparing with == is sound here.
        const std::string name = std::string(scene.name) + (scale == 1 ? ".png" : "@2x.png");
        if (!picture->writePng((directory / name).string())) {
            std::fprintf(stderr, "noctavel_render: cannot write %s\n", (directory / name).c_str());
            return false;
        }
    }
    return true;
}

} // namespace

// Exits with 2 for wrong usage and 1 when a folder or picture cannot be written. The first failure
// ends the run, and the pictures already written stay.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: noctavel_render OUTDIR\n");
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    // A folder that already exists is no error, so a second run writes over the same file names.
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "noctavel_render: cannot create %s: %s\n", directory.c_str(),
                     error.message().c_str());
        return 1;
    }
    for (const Scene& scene : scenes()) {
        if (!writeScene(scene, directory))
            return 1;
        // Printed after both sizes are written, so standard output lists the finished scenes.
        std::printf("%s\n", scene.name);
    }
    return 0;
}
