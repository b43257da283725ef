/*
 * Takes one snapshot of player, power and audio output that can be compared with another, leaving
 * a field empty where there is nothing to report.
 */
#include "app/QuietReading.h"

#include "media/AudioStatus.h"
#include "media/MediaSource.h"
#include "media/PowerStatus.h"

std::optional<std::string> QuietReading::mediaOf(const std::optional<MediaItem>& item) {
    if (!item)
        return std::nullopt;
    // Pausing changes only the suffix, which is enough for two readings to differ.
    return item->key() + (item->playing ? ":playing" : ":paused");
}

QuietReading QuietReading::read(MediaSource& source) {
    QuietReading reading;
    reading.media = mediaOf(source.read());
    if (const auto power = PowerStatus::read())
        reading.pluggedIn = power->pluggedIn;
    reading.outputName = AudioStatus::outputName();
    return reading;
}
