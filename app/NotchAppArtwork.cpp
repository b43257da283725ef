// Artwork loading: the picture of the shown item from the first source that has one (its web
// address, its local file, Music, the Spotify or Podcasts look-ups), applied on the main thread
// only while the item it was started for is still the one shown. Downloads are kept on disk
// once applied, so a restart or a track that comes back costs no network.
#include "app/NotchApp.h"
#include "model/DesktopControls.h"
#include "model/PlayerBundles.h"
#include "platform/ImageDecoding.h"
#include "platform/Services.h"
#include "players/DesktopMedia.h"

#include <strings.h>

namespace {

platform::Services& os() {
    return platform::services();
}

using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

bool isFileURL(const std::string& url) {
    return url.size() >= 5 && strncasecmp(url.c_str(), "file:", 5) == 0;
}

platform::ImageRef decodeArtwork(const Bytes& bytes) {
    if (bytes.size() > NotchApp::largestArtwork)
        return nullptr;
    auto decoded = platform::decodeImageToFit(bytes, NotchApp::largestArtworkSide,
                                              NotchApp::largestArtworkSide,
                                              NotchApp::fitArtworkSide, NotchApp::fitArtworkSide);
    return decoded ? decoded->image : nullptr;
}

// What a download must have answered for its body to be tried as an image: a file read, or
// exactly HTTP 200 for a web address.
bool acceptable(const platform::URLResponse& response, bool local) {
    return local ? !response.httpStatus : response.httpStatus == 200;
}

} // namespace

NotchApp::ArtworkTask NotchApp::startArtworkLoad(const MediaItem& item, const std::string& key) {
    auto task = std::make_shared<platform::Cancellation>();
    if (item.artworkURL) {
        const std::string url = *item.artworkURL;
        if (isFileURL(url))
            loadArt(url, key, task); // already on this computer: nothing to keep
        else
            loadCachedOr(key, task, [weak = weak(), url, key, task] {
                if (auto self = weak.lock())
                    self->loadArt(url, key, task);
            });
        return task;
    }
    if (item.localArtworkURL) {
        artworkQueue()->async(
            [weak = weak(), url = *item.localArtworkURL, duration = item.duration, key, task] {
                if (task->cancelled())
                    return;
                auto image = DesktopMedia::localArtwork(url, duration);
                // The read may have outlasted the program's end, which cancels the task.
                if (image && !task->cancelled())
                    os().dispatch->async([weak, image, key, task] {
                        if (auto self = weak.lock())
                            self->applyArtwork(image, key, task);
                    });
            });
        return task;
    }
    if (item.bundle == PlayerBundles::music && item.desktop) {
        mediaQueue->async([weak = weak(), identity = item.identity, key, task] {
            if (task->cancelled())
                return;
            const auto data = DesktopMedia::musicArtwork(identity);
            auto image = data ? decodeArtwork(*data) : nullptr;
            if (image)
                os().dispatch->async([weak, image, key, task] {
                    if (auto self = weak.lock())
                        self->applyArtwork(image, key, task);
                });
        });
        return task;
    }
    if (item.artworkResource && item.bundle == PlayerBundles::spotify) {
        loadCachedOr(key, task,
                     [resource = *item.artworkResource, hosts = artworkHosts,
                      found = loadWhenFound(key, task),
                      task] { MediaSource::findSpotifyArtwork(resource, task, found, hosts); });
        return task;
    }
    if (item.bundle == PlayerBundles::podcast && item.title != "Apple Podcasts") {
        loadCachedOr(key, task,
                     [term = item.title, hosts = artworkHosts, found = loadWhenFound(key, task),
                      task] { MediaSource::findFallbackArtwork(term, task, found, hosts); });
        return task;
    }
    return nullptr;
}

// Web artwork seen before is on disk: decoding it there spares the look-up and the download.
// `fetch` runs on the main thread when the disk has nothing usable.
void NotchApp::loadCachedOr(const std::string& key, const ArtworkTask& task,
                            std::function<void()> fetch) {
    auto* cache = os().artworkCache;
    if (!cache) {
        fetch();
        return;
    }
    artworkQueue()->async([weak = weak(), cache, key, task, fetch = std::move(fetch)] {
        if (task->cancelled())
            return;
        if (const auto bytes = cache->read(key)) {
            if (auto image = decodeArtwork(*bytes)) {
                os().dispatch->async([weak, image, key, task] {
                    if (auto self = weak.lock())
                        self->applyArtwork(image, key, task);
                });
                return;
            }
            cache->remove(key); // damaged: fetch it again
        }
        os().dispatch->async([weak, task, fetch] {
            if (weak.lock() && !task->cancelled())
                fetch();
        });
    });
}

// Continues a look-up on the main thread: a found URL is downloaded.
MediaSource::ArtworkFound NotchApp::loadWhenFound(const std::string& key, const ArtworkTask& task) {
    return [weak = weak(), key, task](std::optional<std::string> url) {
        if (!url)
            return;
        os().dispatch->async([weak, url = std::move(*url), key, task] {
            auto self = weak.lock();
            if (self && !task->cancelled())
                self->loadArt(url, key, task);
        });
    };
}

void NotchApp::loadArt(const std::string& url, const std::string& key, ArtworkTask task) {
    auto* loading = os().urlLoading;
    if (!loading)
        return;
    platform::URLRequest request;
    request.url = url;
    request.headers = {{"Accept", "image/*"}};
    request.timeout = platform::Seconds(artworkRequestTimeout);
    request.maxBodyBytes = largestArtwork;
    const bool local = isFileURL(url);
    loading->load(std::move(request), task,
                  [weak = weak(), queue = artworkQueue(), key, task,
                   local](std::optional<platform::URLResponse> response) {
                      if (!response || !acceptable(*response, local))
                          return;
                      auto body = std::make_shared<const Bytes>(std::move(response->body));
                      queue->async([weak, key, task, local, body] {
                          if (task->cancelled())
                              return;
                          auto image = decodeArtwork(*body);
                          if (!image)
                              return;
                          os().dispatch->async([weak, image, key, task, local, body] {
                              if (auto self = weak.lock())
                                  self->applyArtwork(image, key, task,
                                                     local ? SharedBytes{} : body);
                          });
                      });
                  });
}

void NotchApp::applyArtwork(platform::ImageRef image, const std::string& key,
                            const ArtworkTask& task, SharedBytes encoded) {
    // The shown item changed since the load began.
    if (!task || task->cancelled() || artKey != key)
        return;
    const auto& shown = notch.media();
    if (!shown)
        return;
    keepArtwork(key, image);
    if (auto* cache = os().artworkCache; cache && encoded)
        artworkQueue()->async([cache, key, encoded] { cache->write(key, *encoded); });
    MediaItem item = *shown;
    item.artwork = std::move(image);
    if (!item.playing)
        rememberPausedMedia(item);
    notch.setMedia(item);
    if (!hidden)
        wakeFrameLoop();
    logMedia(item);
}

void NotchApp::keepArtwork(const std::string& key, platform::ImageRef image) {
    artworkMemory.keep(key, std::move(image));
    if (auto* pressure = os().memoryPressure; pressure && !memoryPressureObserver_)
        memoryPressureObserver_ = pressure->observe([weak = weak()] {
            if (auto self = weak.lock())
                self->artworkMemory.dropUnshown();
        });
}

std::shared_ptr<platform::SerialQueue> NotchApp::artworkQueue() {
    if (!artworkQueue_)
        artworkQueue_ =
            os().dispatch->serialQueue("local.noctavel.artwork", platform::QueueEnd::abandon);
    return artworkQueue_;
}
