// Artwork loading: the picture of the shown item from the first source that has one (its web
// address, its local file, Music, the Spotify or Podcasts look-ups), applied on the main thread
// only while the item it was started for is still the one shown. Downloads are kept on disk
// once applied, so a restart or a track that comes back costs no network.
#include "app/ArtworkLoader.h"

#include "app/MainThread.h"
#include "model/DesktopControls.h"
#include "model/PlayerBundles.h"
#include "platform/ImageDecoding.h"
#include "platform/Services.h"
#include "players/DesktopMedia.h"

#include <strings.h>

namespace {

const platform::Services& os() {
    return platform::services();
}

using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

bool isFileURL(const std::string& url) {
    return url.size() >= 5 && strncasecmp(url.c_str(), "file:", 5) == 0;
}

platform::ImageRef decodeArtwork(const Bytes& bytes) {
    if (bytes.size() > ArtworkLoader::largestArtwork)
        return nullptr;
    auto decoded =
        platform::decodeImageToFit(bytes, ArtworkLoader::largestSide, ArtworkLoader::largestSide,
                                   ArtworkLoader::fitSide, ArtworkLoader::fitSide);
    return decoded ? decoded->image : nullptr;
}

// What a download must have answered for its body to be tried as an image: a file read, or
// exactly HTTP 200 for a web address.
bool acceptable(const platform::URLResponse& response, bool local) {
    return local ? !response.httpStatus : response.httpStatus == 200;
}

double mediaTime() {
    return os().clock->mediaTime();
}

} // namespace

std::shared_ptr<ArtworkLoader>
ArtworkLoader::make(std::shared_ptr<platform::SerialQueue> mediaQueue, Arrived arrived,
                    std::function<void()> iconArrived, std::size_t memoryBudget) {
    return std::shared_ptr<ArtworkLoader>(new ArtworkLoader(
        std::move(mediaQueue), std::move(arrived), std::move(iconArrived), memoryBudget));
}

ArtworkLoader::ArtworkLoader(std::shared_ptr<platform::SerialQueue> mediaQueue, Arrived arrived,
                             std::function<void()> iconArrived, std::size_t memoryBudget)
    : mediaQueue_(std::move(mediaQueue)), arrived_(std::move(arrived)),
      iconArrived_(std::move(iconArrived)), memory_(memoryBudget) {}

std::string ArtworkLoader::key(const MediaItem& item) {
    if (item.artworkURL)
        return *item.artworkURL;
    if (item.localArtworkURL)
        return *item.localArtworkURL;
    return item.bundle + ":" + item.artworkResource.value_or(item.identity);
}

platform::ImageRef ArtworkLoader::kept(const std::string& key) const {
    return memory_.find(key);
}

void ArtworkLoader::showing(const std::string& key) {
    memory_.show(key);
}

void ArtworkLoader::follow(const MediaItem& item, const std::string& key) {
    if (followedKey_ == key)
        return;
    if (task_)
        task_->cancel();
    task_.reset();
    followedKey_ = key;
    if (item.artwork)
        return;
    task_ = start(item, key);
}

void ArtworkLoader::cancel() {
    if (task_)
        task_->cancel();
    task_.reset();
}

ArtworkLoader::Task ArtworkLoader::start(const MediaItem& item, const std::string& key) {
    auto task = std::make_shared<platform::Cancellation>();
    if (item.artworkURL) {
        const std::string url = *item.artworkURL;
        if (isFileURL(url))
            download(url, key, task); // already on this computer: nothing to keep
        else
            loadCachedOr(key, task, [weak = weak(), url, key, task] {
                if (auto self = weak.lock())
                    self->download(url, key, task);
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
                    onMainThread(weak, [image, key, task](ArtworkLoader& self) {
                        self.apply(image, key, task);
                    });
            });
        return task;
    }
    if (item.bundle == PlayerBundles::music && item.desktop) {
        mediaQueue_->async([weak = weak(), identity = item.identity, key, task] {
            if (task->cancelled())
                return;
            const auto data = DesktopMedia::musicArtwork(identity);
            auto image = data ? decodeArtwork(*data) : nullptr;
            if (image)
                onMainThread(weak, [image, key, task](ArtworkLoader& self) {
                    self.apply(image, key, task);
                });
        });
        return task;
    }
    if (item.artworkResource && item.bundle == PlayerBundles::spotify) {
        loadCachedOr(key, task,
                     [resource = *item.artworkResource, hosts = hosts_,
                      found = loadWhenFound(key, task),
                      task] { MediaSource::findSpotifyArtwork(resource, task, found, hosts); });
        return task;
    }
    if (item.bundle == PlayerBundles::podcast && item.title != "Apple Podcasts") {
        loadCachedOr(key, task,
                     [term = item.title, hosts = hosts_, found = loadWhenFound(key, task), task] {
                         MediaSource::findFallbackArtwork(term, task, found, hosts);
                     });
        return task;
    }
    return nullptr;
}

// Web artwork seen before is on disk: decoding it there spares the look-up and the download.
// `fetch` runs on the main thread when the disk has nothing usable.
void ArtworkLoader::loadCachedOr(const std::string& key, const Task& task,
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
                onMainThread(weak, [image, key, task](ArtworkLoader& self) {
                    self.apply(image, key, task);
                });
                return;
            }
            cache->remove(key); // damaged: fetch it again
        }
        onMainThread(weak, [task, fetch](ArtworkLoader&) {
            if (!task->cancelled())
                fetch();
        });
    });
}

// Continues a look-up on the main thread: a found URL is downloaded.
MediaSource::ArtworkFound ArtworkLoader::loadWhenFound(const std::string& key, const Task& task) {
    return [weak = weak(), key, task](std::optional<std::string> url) {
        if (!url)
            return;
        onMainThread(weak, [url = std::move(*url), key, task](ArtworkLoader& self) {
            if (!task->cancelled())
                self.download(url, key, task);
        });
    };
}

void ArtworkLoader::download(const std::string& url, const std::string& key, Task task) {
    auto* loading = os().urlLoading;
    if (!loading)
        return;
    platform::URLRequest request;
    request.url = url;
    request.headers = {{"Accept", "image/*"}};
    request.timeout = platform::Seconds(requestTimeout);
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
                          onMainThread(weak, [image, key, task, local, body](ArtworkLoader& self) {
                              self.apply(image, key, task, local ? SharedBytes{} : body);
                          });
                      });
                  });
}

void ArtworkLoader::apply(platform::ImageRef image, const std::string& key, const Task& task,
                          SharedBytes encoded) {
    // The shown item changed since the load began.
    if (!task || task->cancelled() || followedKey_ != key)
        return;
    if (!arrived_(image))
        return;
    keep(key, std::move(image));
    if (auto* cache = os().artworkCache; cache && encoded)
        artworkQueue()->async([cache, key, encoded] { cache->write(key, *encoded); });
}

void ArtworkLoader::keep(const std::string& key, platform::ImageRef image) {
    memory_.keep(key, std::move(image));
    if (auto* pressure = os().memoryPressure; pressure && !memoryPressureObserver_)
        memoryPressureObserver_ = pressure->observe([weak = weak()] {
            if (auto self = weak.lock())
                self->memory_.dropUnshown();
        });
}

std::shared_ptr<platform::SerialQueue> ArtworkLoader::artworkQueue() {
    if (!artworkQueue_)
        artworkQueue_ =
            os().dispatch->serialQueue("local.noctavel.artwork", platform::QueueEnd::abandon);
    return artworkQueue_;
}

// The icon shown beside a generic player. Listing applications reads /proc, so it happens on
// the media queue, once per player (again after a pause when the player had no icon yet).
void ArtworkLoader::requestPlayerIcon(const std::string& bundle) {
    constexpr double retryAfter = 5;
    if (playerIcons_.contains(bundle))
        return;
    const double now = mediaTime();
    if (const auto asked = iconRequestedAt_.find(bundle);
        asked != iconRequestedAt_.end() && now - asked->second < retryAfter)
        return;
    iconRequestedAt_.insert_or_assign(bundle, now);
    mediaQueue_->async([weak = weak(), bundle] {
        platform::ImageRef icon;
        auto& workspace = *platform::services().workspace;
        for (const auto& application : workspace.runningApplications())
            if (application.bundleIdentifier == bundle && (icon = workspace.icon(application)))
                break;
        if (!icon)
            return;
        onMainThread(weak, [bundle, icon](ArtworkLoader& self) {
            self.playerIcons_.insert_or_assign(bundle, icon);
            self.iconArrived_();
        });
    });
}

platform::ImageRef ArtworkLoader::playerIcon(const std::string& bundle) const {
    const auto found = playerIcons_.find(bundle);
    return found == playerIcons_.end() ? nullptr : found->second;
}
