#pragma once

#include <string_view>

// Finds the one item the notch should show now.
class MediaSource {
public:
    static constexpr std::string_view spotifyBundle = "com.spotify.client";
    static constexpr std::string_view podcastBundle = "com.apple.podcasts";
    static constexpr std::string_view chromeBundle = "com.google.Chrome";
};
