// libcurl as the program reaches it: the module of the build bundle, loaded with the first
// request, and without it every request answered with nothing, on another thread.
#include "platform/linux/CurlModule.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

using platform::linux_impl::CurlModule;

namespace {

const std::string picture = "file://" NOCTAVEL_FIXTURES_DIR "/artwork/blue16.png";

// What the completion was given, and the thread it ran on, so a test can compare that with its
// own.
struct Answer {
    std::optional<platform::URLResponse> response;
    std::thread::id thread;
};

Answer load(CurlModule& loading) {
    std::promise<Answer> answered;
    platform::URLRequest request;
    request.url = picture;
    // The completion refers to the local promise, so this function has to stay until the answer is
    // in. An answer that comes before get_future() is not lost, since the promise keeps it.
    loading.load(request, std::make_shared<platform::Cancellation>(),
                 [&answered](std::optional<platform::URLResponse> response) {
                     answered.set_value({std::move(response), std::this_thread::get_id()});
                 });
    auto future = answered.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
}

TEST(CurlModule, TheBundledModuleLoads) {
    CurlModule loading(NOCTAVEL_BUNDLE_DIR "/Contents/Linux/" + std::string(CurlModule::fileName));
    const auto answer = load(loading);
    ASSERT_TRUE(answer.response) << "the module did not load or did not read the file";
    EXPECT_GT(answer.response->body.size(), 8u);
    EXPECT_NE(answer.thread, std::this_thread::get_id());
}

TEST(CurlModule, WithoutTheModuleEveryRequestFails) {
    CurlModule loading(NOCTAVEL_BUNDLE_DIR "/Contents/Linux/no-such-module.so");
    // The second round asks again after the module has already failed to load, so a failure must
    // still lead to an answer each time and not only at first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto answer = load(loading);
        EXPECT_FALSE(answer.response);
        EXPECT_NE(answer.thread, std::this_thread::get_id()) << "answered on the caller's thread";
    }
}

} // namespace
