#include "app/Modes.h"
#include "app/TraceLine.h"
#include "media/MediaSource.h"
#include "platform/Services.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxMediaServices.h"

#include <cstdio>
#include <string>

namespace {

std::string report(const std::optional<MediaItem>& item, MediaSource& source) {
    if (!item)
        return "No player reporting playback\n";
    std::string text = "Player: " + item->bundle;
    text += ", episode metadata: ";
    text += traceBool(item->title != "Apple Podcasts");
    text += ", URL: ";
    text += traceBool(item->artworkURL.has_value());
    text += "\nPlaying: ";
    text += traceBool(item->playing);
    text += ", Accessibility: ";
    text += traceBool(MediaSource::trusted());
    text += ", Podcasts toggle action: ";
    text += traceBool(source.canTogglePodcast());
    text += "\n";
    return text;
}

} // namespace

// One read on this thread, no event loop and no toolkit: the services are made here, used
// once and torn down before exit.
int runMediaCheck() {
    platform::linux_impl::LinuxClock clock;
    // Only players and browsers can be reported, and the fixed catalogue knows them all.
    platform::linux_impl::LinuxMediaServices::Options options;
    options.desktopEntries = false;
    platform::linux_impl::LinuxMediaServices media(options);
    platform::Services set = platform::services();
    set.clock = &clock;
    media.addTo(set);
    platform::install(set);

    // Reading the process table first overlaps it with the audio server's first answer.
    media.workspace().runningApplications();
    std::string text;
    {
        MediaSource source;
        text = report(source.read(), source);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    platform::install(platform::Services{});
    return 0;
}
