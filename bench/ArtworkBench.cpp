// Artwork: from the disk cache to the shown item (the artwork queue's read and decode plus the
// main thread's apply), and a loopback download with its decode, for a 640 × 640 JPEG.
#include "app/NotchApp.h"
#include "platform/ImageDecoding.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/CurlURLLoading.h"
#include "platform/linux/DiskDataCache.h"
#include "tests/app/NotchAppTestSupport.h"
#include "tests/platform/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <future>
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

    for (auto _ : state) {
        app->artKey.reset();
        app->artCache.clear();
        app->applyMedia(item);
        fake.dispatch.runUntilIdle();
        if (!app->notch.media() || !app->notch.media()->artwork) {
            state.SkipWithError("the cached artwork was not shown");
            break;
        }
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
        request.timeout = platform::Seconds(NotchApp::artworkRequestTimeout);
        loader.load(request, std::make_shared<platform::Cancellation>(),
                    [&decoded](std::optional<platform::URLResponse> response) {
                        platform::ImageRef image;
                        if (response && response->httpStatus == 200)
                            if (auto picture = platform::decodeImageToFit(
                                    response->body, NotchApp::largestArtworkSide,
                                    NotchApp::largestArtworkSide, NotchApp::fitArtworkSide,
                                    NotchApp::fitArtworkSide))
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

} // namespace

BENCHMARK_MAIN();
