#pragma once

#include "bridge/ChromeWire.h"
#include "model/MediaItem.h"
#include "platform/Clock.h"
#include "platform/Image.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class LocalPort;
}

// The application's end of the browser bridge. The native-messaging host delivers the
// extension's requests to a local message port; from them this keeps, for a few seconds, the
// YouTube state each sender (session) reports and the audible tab with its favicon. Commands
// for the browser travel back in the reply to the addressed session's next request.
//
// One lock guards all bookkeeping. read(), audibleTab() and perform() are called from the
// media queue; perform() blocks for up to 1.4 s and must never run on the interface thread.
class ChromeMedia : public std::enable_shared_from_this<ChromeMedia> {
public:
    // The tab currently making sound and its decoded favicon.
    struct AudibleTab {
        int tab;
        platform::ImageRef icon;
    };

    // Sessions and samples count while less than this has passed since their last request.
    static constexpr double freshSeconds = 3.0;
    // How long perform() waits for the extension's result.
    static constexpr double commandWaitSeconds = 1.4;
    // Favicon limits: Base64 text length and pixel size.
    static constexpr std::size_t maxIconTextBytes = 8192;
    static constexpr int maxIconPixels = 64;

    // YouTube's public thumbnail host; tests point the setting at loopback.
    static constexpr std::string_view defaultThumbnailBase = "https://i.ytimg.com";

    // Constructing starts nothing; start() opens the port.
    explicit ChromeMedia(std::string thumbnailBase = std::string(defaultThumbnailBase));
    ~ChromeMedia();
    ChromeMedia(const ChromeMedia&) = delete;
    ChromeMedia& operator=(const ChromeMedia&) = delete;

    // Listens on ChromeWire::port(). When the name is taken by a live instance the service
    // stays silent: nothing is received and nothing is reported.
    void start();
    void stop();
    bool listening() const;

    // The YouTube item to show now: the fresh session that plays (else is paused) and whose
    // current video began last.
    std::optional<MediaItem> read();
    // The most recent fresh audible-tab sample.
    std::optional<AudibleTab> audibleTab();
    // Hands the action to the session behind the item and waits up to 1.4 s for its result.
    // Nothing when the session is unknown or stale, another command is in flight, or no
    // result arrives in time.
    std::optional<ChromeWire::Result> perform(const std::string& action, const MediaItem& item,
                                              std::optional<double> seconds);

    // Whether a command waits for its session (for diagnostics and tests).
    bool commandPending();

    // Handles one request body and returns the reply body ("{}" when there is nothing to
    // say or the request is refused). The port calls this; so do tests.
    std::string exchange(std::string_view request);

private:
    struct Session {
        ChromeWire::State state;
        platform::WallTime seen;
        platform::WallTime started;
    };
    struct BrowserSample {
        std::int64_t tab;
        std::string encodedIcon;
        platform::ImageRef icon;
        platform::WallTime seen;
    };
    struct Pending {
        ChromeWire::UUID session;
        ChromeWire::Command command;
        bool sent = false;
        std::optional<ChromeWire::Result> result;
    };

    void applyAudibleTab(const ChromeWire::Request& request, platform::WallTime now);
    void applyState(const ChromeWire::Request& request, platform::WallTime now);
    std::optional<ChromeWire::Command> handOff(const ChromeWire::Request& request);
    void dropStale(platform::WallTime now);
    MediaItem makeItem(const ChromeWire::UUID& id, const Session& session,
                       platform::WallTime now) const;

    const std::string thumbnailBase_;
    std::mutex lock_;
    std::condition_variable condition_;
    std::map<ChromeWire::UUID, Session> sessions_;
    std::map<ChromeWire::UUID, BrowserSample> browserSamples_;
    std::optional<Pending> pending_;
    // Touched only by start() and stop() on the thread that owns the service.
    std::unique_ptr<platform::LocalPort> port_;
};
