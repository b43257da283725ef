// Builds a playback notification's user info from arbitrary bytes (known and unknown keys, each
// with a text, a number or a flag) and decodes it as Spotify's playback, then hands it to the
// reader. A decoded playback always names its track and keeps its timing finite and in range.
#include "media/MediaSource.h"
#include "platform/Services.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeWorkspace.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* keys[] = {"Track ID",     "Name",     "Artist",
                                "Album Artist", "Duration", "Playback Position",
                                "Player State", "Other"};

void require(bool condition) {
    if (!condition)
        std::abort();
}

// Takes bytes from the front of the input.
struct Input {
    const std::uint8_t* data;
    std::size_t size;

    bool empty() const { return size == 0; }
    std::uint8_t byte() {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    std::string text() {
        const std::size_t length = std::min<std::size_t>(byte() % 48, size);
        std::string value(reinterpret_cast<const char*>(data), length);
        data += length;
        size -= length;
        return value;
    }
    double number() {
        double value = 0;
        const std::size_t length = std::min(sizeof value, size);
        std::memcpy(&value, data, length);
        data += length;
        size -= length;
        return value;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::fake::FakeClock clock;
    static platform::fake::FakeWorkspace workspace;
    static const bool installed = [] {
        workspace.add(12, "com.spotify.client", "Spotify");
        platform::Services services;
        services.clock = &clock;
        services.workspace = &workspace;
        platform::install(services);
        return true;
    }();
    (void)installed;

    Input input{data, size};
    platform::UserInfo info;
    while (!input.empty()) {
        const std::string key = keys[input.byte() % std::size(keys)];
        switch (input.byte() % 3) {
        case 0:
            info[key] = input.text();
            break;
        case 1:
            info[key] = input.number();
            break;
        default:
            info[key] = input.byte() % 2 == 0;
            break;
        }
    }

    const auto playback = SpotifyPlayback::fromUserInfo(info);
    if (playback) {
        require(!playback->identity.empty() && !playback->title.empty());
        require(std::isfinite(playback->duration) && playback->duration >= 0);
        require(std::isfinite(playback->position) && playback->position >= 0);
        clock.advance(1);
        const auto item = playback->media(true);
        require(item.remaining >= 0 && item.remaining <= item.duration);
    }
    MediaSource source;
    source.receiveSpotify(playback, true);
    if (playback) {
        const auto item = source.readSpotify(workspace.applications.front(), true);
        require(item && item->identity == playback->identity);
    }
    return 0;
}
