// The desktop players' costly calls with real peers: one IINA read from a real mpv (one
// connection, twelve pipelined queries; target: median under 3 ms) and local artwork from an
// embedded 500 kB JPEG (target: under 15 ms) and from a 720p H.264 video frame (under 60 ms).
#include "platform/Services.h"
#include "platform/linux/FfmpegArtwork.h"
#include "players/DesktopMedia.h"
#include "players/IINAMedia.h"
#include "tests/players/PlayersTestSupport.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

using players_test::TemporaryDirectory;

TemporaryDirectory& mediaDir() {
    static TemporaryDirectory dir;
    return dir;
}

// Makes the file once per run; false when ffmpeg is missing or fails.
bool made(const std::string& name, const std::vector<std::string>& arguments) {
    std::string path = mediaDir().file(name);
    struct stat status {};
    if (stat(path.c_str(), &status) == 0)
        return true;
    auto command = arguments;
    command.push_back(path);
    return players_test::ffmpeg(command);
}

void IINARead(benchmark::State& state) {
    if (!players_test::findProgram("mpv") ||
        !made("tone.mka", {"-f", "lavfi", "-i", "sine=duration=600", "-metadata", "title=Tone",
                           "-metadata", "artist=Bench", "-c:a", "flac"})) {
        state.SkipWithError("mpv or ffmpeg is missing");
        return;
    }
    TemporaryDirectory dir;
    std::string socket = dir.file("iina.sock");
    players_test::MpvProcess mpv(socket, {"--pause", mediaDir().file("tone.mka")});
    IINAMedia iina(socket);
    // mpv opens its socket before it has loaded the file.
    bool answering = false;
    for (int attempt = 0; mpv.started() && !answering && attempt < 250; ++attempt) {
        answering = iina.read().has_value();
        if (!answering)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!answering) {
        state.SkipWithError("mpv did not answer");
        return;
    }
    for (auto _ : state) {
        auto item = iina.read();
        benchmark::DoNotOptimize(item);
        if (!item)
            state.SkipWithError("a read failed");
    }
}
BENCHMARK(IINARead)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

class ArtworkBench {
public:
    ArtworkBench() : previous_(platform::services()) {
        platform::Services services = previous_;
        services.localArtwork = &artwork_;
        platform::install(services);
    }
    ~ArtworkBench() { platform::install(previous_); }

private:
    platform::linux_impl::FfmpegArtwork artwork_;
    platform::Services previous_;
};

void LocalArtworkEmbeddedJPEG(benchmark::State& state) {
    // A 950 × 950 noise picture compresses to about 500 kB.
    if (!made("cover.jpg", {"-f", "lavfi", "-i", "color=c=gray:s=950x950,noise=alls=60:allf=u",
                            "-frames:v", "1", "-q:v", "3"}) ||
        !made("song.mp3", {"-f", "lavfi", "-i", "sine=duration=5", "-i",
                           mediaDir().file("cover.jpg"), "-map", "0", "-map", "1", "-c:a",
                           "libmp3lame", "-c:v", "copy", "-disposition:v", "attached_pic"})) {
        state.SkipWithError("ffmpeg is missing");
        return;
    }
    ArtworkBench installed;
    std::string path = mediaDir().file("song.mp3");
    for (auto _ : state) {
        auto image = DesktopMedia::localArtwork(path, 5);
        if (!image)
            state.SkipWithError("no artwork");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(LocalArtworkEmbeddedJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

void LocalArtworkVideoFrame(benchmark::State& state) {
    // Ten seconds of 720p H.264 with x264's usual long keyframe interval: the frame at 1 s is
    // decoded from the keyframe at 0 s.
    if (!made("clip.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=10",
                           "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"})) {
        state.SkipWithError("ffmpeg is missing");
        return;
    }
    ArtworkBench installed;
    std::string path = mediaDir().file("clip.mp4");
    for (auto _ : state) {
        auto image = DesktopMedia::localArtwork(path, 10);
        if (!image)
            state.SkipWithError("no frame");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(LocalArtworkVideoFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
