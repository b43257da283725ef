// Drives the browser media service with arbitrary request bodies: the input as a whole, then
// its records (split at 0x1E) in turn on the same service with the clock moving between them,
// so sequences (report, favicon, result, expiry) are explored too. Every reply must be JSON
// that is "{}" or a single command, and reads must stay within the promised shapes.
#include "bridge/ChromeMedia.h"
#include "platform/fake/FakePlatform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

namespace {

platform::fake::FakePlatform& fakePlatform() {
    static platform::fake::FakePlatform installed;
    return installed;
}

void require(bool condition) {
    if (!condition)
        std::abort();
}

void checkReply(const std::string& reply) {
    auto json = nlohmann::json::parse(reply, nullptr, false);
    require(json.is_object() && json.size() <= 1);
    if (json.empty())
        return;
    const auto& command = json.at("command");
    require(command.contains("id") && command.contains("tab") && command.contains("video") &&
            command.contains("action"));
}

void checkService(ChromeMedia& media) {
    if (auto item = media.read()) {
        require(item->remaining >= 0 && item->remaining <= item->duration);
        require(item->identity.starts_with("youtube:"));
        require(!item->title.empty() && !item->subtitle.empty());
    }
    if (auto tab = media.audibleTab()) {
        require(tab->tab >= 0 && tab->icon);
        require(tab->icon->width >= 1 && tab->icon->width <= ChromeMedia::maxIconPixels);
        require(tab->icon->height >= 1 && tab->icon->height <= ChromeMedia::maxIconPixels);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& platform = fakePlatform();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)ChromeWire::decodeRequest(input);

    ChromeMedia media;
    checkReply(media.exchange(input));
    checkService(media);
    while (!input.empty()) {
        auto end = input.find('\x1e');
        checkReply(media.exchange(input.substr(0, end)));
        checkService(media);
        platform.clock.advance(1.25);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    return 0;
}
