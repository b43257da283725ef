// Artwork: from the disk cache to the shown item (the artwork queue's read and decode plus the
// main thread's apply), a loopback download with its decode, for a 640 × 640 JPEG, and what a
// long session of distinct covers leaves resident.
#include "app/NotchApp.h"
#include "platform/ImageDecoding.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/AllocatorTuning.h"
#include "platform/linux/CurlURLLoading.h"
#include "platform/linux/DiskDataCache.h"
#include "tests/app/NotchAppTestSupport.h"
#include "tests/platform/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string coverJPEG() {
    std::ifstream file(fs::path(NOCTAVEL_SOURCE_DIR) / "tests/fixtures/artwork/cover640.jpg",
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void BM_DiskCacheToShownItem(benchmark::State& state) {
    const fs::path directory =
        fs::temp_directory_path() / ("noctavel-artwork-bench-" + std::to_string(::getpid()));
    platform::linux_impl::DiskDataCache cache(directory);
    const std::string jpeg = coverJPEG();
    const std::string url = "https://i.scdn.co/image/ab67616d0000b273";
    cache.write(url, std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));

    platform::fake::FakePlatform fake;
    auto services = fake.fakeServices();
    services.artworkCache = &cache;
    platform::install(services);
    fake.screens.list = {app_test::notchScreen()};
    auto app = NotchApp::make({"noctavel"});
    app->didFinishLaunching();
    fake.dispatch.runUntilIdle();
    MediaItem item = app_test::song();
    item.artworkURL = url;

    const MediaItem other = app_test::song("track-2");

    for (auto _ : state) {
        app->applyMedia(item);
        fake.dispatch.runUntilIdle();
        if (!app->notch().media() || !app->notch().media()->artwork) {
            state.SkipWithError("the cached artwork was not shown");
            break;
        }
        // Another track, and memory runs short: the picture is let go, and the next round reads
        // it from the disk again.
        state.PauseTiming();
        app->applyMedia(other);
        fake.memoryPressure.warn();
        state.ResumeTiming();
    }
    if (!fake.urlLoading.requested.empty())
        state.SkipWithError("the network was asked");
    fs::remove_all(directory);
}
BENCHMARK(BM_DiskCacheToShownItem)->Unit(benchmark::kMillisecond);

void BM_LoopbackFetchAndDecode(benchmark::State& state) {
    const std::string jpeg = coverJPEG();
    test_http::LoopbackHttpServer server([&](const test_http::Request&) {
        return test_http::Reply{200, {{"Content-Type", "image/jpeg"}}, jpeg};
    });
    platform::linux_impl::CurlURLLoading loader;
    for (auto _ : state) {
        std::promise<platform::ImageRef> decoded;
        platform::URLRequest request;
        request.url = server.url("/cover.jpg");
        request.headers = {{"Accept", "image/*"}};
        request.timeout = platform::Seconds(ArtworkLoader::requestTimeout);
        loader.load(request, std::make_shared<platform::Cancellation>(),
                    [&decoded](std::optional<platform::URLResponse> response) {
                        platform::ImageRef image;
                        if (response && response->httpStatus == 200)
                            if (auto picture = platform::decodeImageToFit(
                                    response->body, ArtworkLoader::largestSide,
                                    ArtworkLoader::largestSide, ArtworkLoader::fitSide,
                                    ArtworkLoader::fitSide))
                                image = picture->image;
                        decoded.set_value(image);
                    });
        if (!decoded.get_future().get()) {
            state.SkipWithError("the artwork did not load");
            break;
        }
    }
}
BENCHMARK(BM_LoopbackFetchAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process's resident memory now, from the kernel's own count.
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

// 100 distinct 640 × 640 covers shown in turn, each downloaded and decoded as the controller
// does: how much the resident memory grew from before the first, the image decoder's own start
// included. The fake queues decode on this thread, where the program uses the artwork queue's;
// the allocator is set up as the program's main() sets it. Argument 1 is the program's
// memory budget; argument 0 keeps every cover, as a cache without a budget would (it runs second,
// so what it frees cannot flatter the first; run each alone with --benchmark_filter for figures
// from a fresh process). Target: the growth stays within the budget + 10 %.
void BM_HundredCoversResident(benchmark::State& state) {
    constexpr int covers = 100;
    const bool bounded = state.range(0) != 0;
    platform::linux_impl::tuneAllocatorForLongRuns(); // as the program's main() does
    const std::string jpeg = coverJPEG();
    platform::fake::FakePlatform fake;
    auto services = fake.fakeServices();
    services.artworkCache = nullptr; // what is kept on disk is not memory
    platform::install(services);
    // The loader the controller owns, alone: what it keeps is what stays resident.
    const auto loader = ArtworkLoader::make(
        fake.dispatch.serialQueue("local.mirelight.media"),
        [](platform::ImageRef image) { return image != nullptr; }, [] {},
        bounded ? ArtworkMemory::defaultBudget : std::numeric_limits<std::size_t>::max());

    int shown = 0;
    const auto showCover = [&](int index) {
        MediaItem item = app_test::song("track-" + std::to_string(index));
        item.artworkURL = "https://covers.example/" + std::to_string(index) + ".jpg";
        const std::string key = ArtworkLoader::key(item);
        loader->showing(key);
        loader->follow(item, key);
        fake.dispatch.runUntilIdle();
        fake.urlLoading.respond(*item.artworkURL, jpeg);
        fake.dispatch.runUntilIdle();
        if (loader->kept(key))
            ++shown;
    };
    double growth = 0;
    for (auto _ : state) {
        const double before = residentMiB();
        for (int index = 0; index < covers; ++index)
            showCover(index);
        growth = residentMiB() - before;
    }
    if (shown != covers)
        state.SkipWithError("a cover was not shown");
    const double budget = static_cast<double>(ArtworkMemory::defaultBudget) / (1024 * 1024);
    state.counters["growth_MiB"] = growth;
    state.counters["kept_MiB"] = static_cast<double>(loader->memory().bytes()) / (1024 * 1024);
    state.counters["budget_MiB"] = budget;
    state.counters["growth/budget"] = growth / budget;
    platform::install(fake.fakeServices());
}
BENCHMARK(BM_HundredCoversResident)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
