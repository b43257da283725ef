#pragma once

#include "app/ArtworkMemory.h"
#include "media/MediaSource.h"
#include "model/MediaItem.h"
#include "platform/Dispatch.h"
#include "platform/Image.h"
#include "platform/Subscription.h"
#include "platform/URLLoading.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The pictures beside the shown item: its artwork, from the first source that has one (its web
// address, its local file, Music, the Spotify or Podcasts look-ups), and the icons of generic
// players. Decoded artwork is kept in memory within a budget and downloads on disk, so a track
// that comes back costs no network. A loaded picture reaches the controller on the main thread
// only while the key it was loaded for is still the one followed.
//
// Main thread only; the reads and decodes run on the artwork and media queues. Callbacks hold
// the loader weakly, so make it with make().
class ArtworkLoader : public std::enable_shared_from_this<ArtworkLoader> {
public:
    static constexpr double requestTimeout = 10;
    // Larger artwork bodies (and Music artwork data) are ignored.
    static constexpr std::size_t largestArtwork = 8'000'000;
    // Pictures declaring more pixels than this are refused before decoding; larger ones are
    // scaled down to fitSide while they decode.
    static constexpr int largestSide = 4096;
    static constexpr int fitSide = 640;
    // Cancelling it drops whatever the load would still apply.
    using Task = platform::CancellationRef;
    // A loaded picture for the followed key; answers whether it went on screen (a picture with
    // nothing to show it on is not kept).
    using Arrived = std::function<bool(platform::ImageRef image)>;

    // `mediaQueue` reads Music's artwork and lists processes for icons; `iconArrived` is told
    // when a player's icon is first known.
    static std::shared_ptr<ArtworkLoader>
    make(std::shared_ptr<platform::SerialQueue> mediaQueue, Arrived arrived,
         std::function<void()> iconArrived,
         std::size_t memoryBudget = ArtworkMemory::defaultBudget);
    ArtworkLoader(const ArtworkLoader&) = delete;
    ArtworkLoader& operator=(const ArtworkLoader&) = delete;

    // The key an item's artwork is kept and looked up under.
    static std::string key(const MediaItem& item);
    // The picture kept in memory for the key, if any.
    platform::ImageRef kept(const std::string& key) const;
    // The artwork key now on screen: kept whatever the budget.
    void showing(const std::string& key);
    // Follows the artwork of the item shown: a new key drops the load for the old one and,
    // unless the item came with its picture, starts loading the new one.
    void follow(const MediaItem& item, const std::string& key);
    // Attaches a loaded image unless the load was cancelled or the followed key moved on.
    // `encoded` is what a download received, kept on disk once shown.
    void apply(platform::ImageRef image, const std::string& key, const Task& task,
               std::shared_ptr<const std::vector<std::uint8_t>> encoded = nullptr);
    // The program is ending: a download or decode still running would only hold up the exit.
    void cancel();

    // The icon of a generic player, asked for once per player (again after a pause when the
    // player had none yet: it may still be starting).
    void requestPlayerIcon(const std::string& bundle);
    platform::ImageRef playerIcon(const std::string& bundle) const;

    const ArtworkMemory& memory() const { return memory_; }

private:
    ArtworkLoader(std::shared_ptr<platform::SerialQueue> mediaQueue, Arrived arrived,
                  std::function<void()> iconArrived, std::size_t memoryBudget);

    std::weak_ptr<ArtworkLoader> weak() { return weak_from_this(); }
    // Starts loading the item's artwork from the first source that applies; null when none does.
    Task start(const MediaItem& item, const std::string& key);
    // Downloads (or, for a "file" URL, reads) an image and applies it.
    void download(const std::string& url, const std::string& key, Task task);
    void loadCachedOr(const std::string& key, const Task& task, std::function<void()> fetch);
    MediaSource::ArtworkFound loadWhenFound(const std::string& key, const Task& task);
    // Keeps a decoded picture in memory, listening for memory pressure from the first one on.
    void keep(const std::string& key, platform::ImageRef image);
    std::shared_ptr<platform::SerialQueue> artworkQueue();

    std::shared_ptr<platform::SerialQueue> mediaQueue_;
    Arrived arrived_;
    std::function<void()> iconArrived_;
    std::optional<std::string> followedKey_;
    Task task_;
    MediaSource::ArtworkHosts hosts_;
    // Decoded pictures by artwork key, within a memory budget.
    ArtworkMemory memory_;
    // Disk-cache reads and writes, decoding, local files. Made on first use.
    std::shared_ptr<platform::SerialQueue> artworkQueue_;
    // Lets go of the pictures kept in memory when memory runs short; made with the first one.
    platform::Subscription memoryPressureObserver_;
    // Player icons, looked up on the media queue once per player so drawing never lists
    // processes.
    std::map<std::string, platform::ImageRef, std::less<>> playerIcons_;
    std::map<std::string, double, std::less<>> iconRequestedAt_;
};
