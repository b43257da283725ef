// Artwork loading: which source an item's artwork comes from, what a download must be to be
// shown, and that a result for an item no longer shown is dropped and never cached.
#include "NotchAppTestSupport.h"
#include "platform/LocalArtwork.h"
#include "players/DesktopMedia.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace app_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name) {
    std::ifstream file(std::filesystem::path(NOCTAVEL_FIXTURES_DIR) / "artwork" / name,
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

constexpr const char* coverURL = "https://i.scdn.co/image/ab67616d0000b273";
constexpr const char* spotifyTrack = "spotify:track:4uLU6hMCjMI75M1A2tKUQC";
constexpr const char* oEmbedURL = "https://open.spotify.com/oembed?url=https%3A%2F%2Fopen.spotify."
                                  "com%2Ftrack%2F4uLU6hMCjMI75M1A2tKUQC";

MediaItem withArtworkURL(std::string url, std::string identity = "a") {
    MediaItem item = song(std::move(identity));
    item.artworkURL = std::move(url);
    return item;
}

MediaItem spotifySong() {
    MediaItem item = song("spotify-player:1");
    item.artworkResource = spotifyTrack;
    return item;
}

MediaItem episode(std::string title) {
    MediaItem item = song("episode-7", true, "com.apple.podcasts");
    item.title = std::move(title);
    return item;
}

// A media file with one embedded picture, as the local media service opens it.
class OnePictureFiles : public platform::LocalArtwork {
public:
    explicit OnePictureFiles(platform::ImageRef picture) : picture_(std::move(picture)) {}

    std::unique_ptr<platform::MediaAsset> open(const std::string& path) override {
        opened.push_back(path);
        if (whileOpening)
            whileOpening();
        return std::make_unique<Asset>(picture_);
    }

    std::vector<std::string> opened;
    std::function<void()> whileOpening;

private:
    struct Asset : platform::MediaAsset {
        explicit Asset(platform::ImageRef picture) : picture(std::move(picture)) {}
        std::size_t artworkCount() override { return 1; }
        std::optional<std::size_t> artworkByteCount(std::size_t) override { return 1000; }
        platform::ImageRef decodeArtwork(std::size_t, int, int) override { return picture; }
        bool hasVideo() override { return false; }
        platform::ImageRef videoFrame(double, int, int) override { return nullptr; }
        platform::ImageRef picture;
    };
    platform::ImageRef picture_;
};

class Artwork : public testing::Test {
protected:
    Artwork() : f({"noctavel"}, {notchScreen()}) {
        f.launch();
        f.app->updateMenuBarFit(MenuBarFit::expanded);
    }

    platform::ImageRef shownArtwork() {
        return f.app->notch().media() ? f.app->notch().media()->artwork : nullptr;
    }
    const std::vector<platform::URLRequest>& requested() { return f.fake.urlLoading.requested; }
    bool onDisk(const std::string& key) { return f.fake.artworkCache.entries.contains(key); }
    // The installed services never change in place: a changed copy is installed instead.
    static void useLocalArtwork(platform::LocalArtwork* files) {
        platform::Services set = platform::services();
        set.localArtwork = files;
        platform::install(set);
    }

    AppFixture f;
    const Bytes jpeg = fixture("cover640.jpg");
};

} // namespace

TEST_F(Artwork, AWebImageIsDownloadedAppliedAndKept) {
    f.app->applyMedia(withArtworkURL(coverURL));
    f.settle();
    ASSERT_EQ(requested().size(), 1u);
    const auto& request = requested()[0];
    EXPECT_EQ(request.url, coverURL);
    EXPECT_EQ(request.headers, (decltype(request.headers){{"Accept", "image/*"}}));
    EXPECT_EQ(request.timeout.count(), 10);
    EXPECT_EQ(request.maxBodyBytes, 8'000'000u);
    EXPECT_FALSE(shownArtwork());

    ASSERT_TRUE(f.fake.urlLoading.respond(coverURL, jpeg));
    f.settle();
    ASSERT_TRUE(shownArtwork());
    EXPECT_EQ(shownArtwork()->width, 640);
    EXPECT_EQ(f.app->artworkMemory().find(coverURL), shownArtwork());
    EXPECT_EQ(f.fake.artworkCache.entries[coverURL], jpeg);
}

TEST_F(Artwork, TerminationCancelsTheLoadInFlight) {
    f.app->applyMedia(withArtworkURL(coverURL));
    f.settle();
    ASSERT_EQ(requested().size(), 1u);
    f.app->willTerminate();
    f.fake.urlLoading.respond(coverURL, jpeg); // answered silently: the download was cancelled
    f.settle();
    EXPECT_FALSE(shownArtwork());
    EXPECT_FALSE(onDisk(coverURL));
}

TEST_F(Artwork, AnswersThatAreNotAUsableImageLeaveTheItemWithout) {
    Bytes padded = jpeg; // decoders ignore what follows the picture, so only the size refuses it
    padded.resize(8'000'001);
    struct Case {
        const char* name;
        std::optional<platform::URLResponse> response;
    };
    const Case cases[] = {
        {"transport error", std::nullopt},
        {"not found", platform::URLResponse{404, jpeg}},
        {"no content", platform::URLResponse{204, {}}},
        {"not an image", platform::URLResponse{200, Bytes{'<', 'h', 't', 'm', 'l', '>'}}},
        {"100000 x 100000 header", platform::URLResponse{200, fixture("huge-header.png")}},
        {"8,000,001 bytes", platform::URLResponse{200, padded}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = coverURL + std::to_string(++n);
        f.app->applyMedia(withArtworkURL(url, url));
        f.settle();
        ASSERT_TRUE(f.fake.urlLoading.respond(url, c.response));
        f.settle();
        EXPECT_FALSE(shownArtwork());
        EXPECT_FALSE(f.app->artworkMemory().contains(url));
        EXPECT_FALSE(onDisk(url));
    }
}

TEST_F(Artwork, EachItemLoadsFromTheFirstSourceThatApplies) {
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    MediaItem both = withArtworkURL(coverURL);
    both.localArtworkURL = "file:///music/a.flac";
    MediaItem foreignResource = song("x", true, "org.videolan.vlc");
    foreignResource.artworkResource = spotifyTrack;
    struct Case {
        const char* name;
        MediaItem item;
        std::optional<std::string> firstRequest;
    };
    const Case cases[] = {
        {"web and local artwork: the web one", both, coverURL},
        {"Spotify resource: the oEmbed look-up", spotifySong(), oEmbedURL},
        {"a resource of another player: nothing", foreignResource, std::nullopt},
        {"Podcasts episode: the iTunes search", episode("Hello & Bye: 100%"),
         "https://itunes.apple.com/search?term=Hello%20%26%20Bye%3A%20100%25&country=GB&"
         "entity=podcastEpisode&limit=6"},
        {"Podcasts without episode metadata: nothing", episode("Apple Podcasts"), std::nullopt},
        {"a plain item: nothing", song("plain"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture g({"noctavel"}, {notchScreen()});
        g.launch();
        g.app->applyMedia(c.item);
        g.settle();
        const auto& made = g.fake.urlLoading.requested;
        if (c.firstRequest) {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0].url, *c.firstRequest);
        } else {
            EXPECT_TRUE(made.empty());
        }
    }
    unsetenv("LC_ALL");
}

TEST_F(Artwork, ASpotifyItemGetsTheThumbnailTheLookUpFinds) {
    f.app->applyMedia(spotifySong());
    f.settle();
    ASSERT_TRUE(f.fake.urlLoading.respond(oEmbedURL, R"({"thumbnail_url":")" +
                                                         std::string(coverURL) + R"("})"));
    f.settle();
    ASSERT_EQ(requested().size(), 2u);
    EXPECT_EQ(requested()[1].url, coverURL);
    ASSERT_TRUE(f.fake.urlLoading.respond(coverURL, jpeg));
    f.settle();
    EXPECT_TRUE(shownArtwork());
    // Kept under the item's key: next time neither the look-up nor the download is needed.
    EXPECT_TRUE(onDisk("com.spotify.client:" + std::string(spotifyTrack)));
}

// Pictures already on this computer: a local file's embedded one, Music's own. Neither is looked
// up, downloaded or copied to the disk cache.
TEST_F(Artwork, ALocalFilesEmbeddedPictureIsShown) {
    const auto picture = std::make_shared<platform::Image>();
    OnePictureFiles files(picture);
    useLocalArtwork(&files);
    MediaItem item = song("film", true, "org.videolan.vlc");
    item.localArtworkURL = "file:///music/a%20b.flac";
    f.app->applyMedia(item);
    f.settle();
    useLocalArtwork(nullptr);
    EXPECT_EQ(files.opened, std::vector<std::string>{"/music/a b.flac"});
    EXPECT_EQ(shownArtwork(), picture);
    EXPECT_TRUE(requested().empty());
    EXPECT_TRUE(f.fake.artworkCache.entries.empty());
}

// A local file another program named may keep its reader waiting long after the program is
// told to end: the end does not wait for that queue, and a picture read after it applies nothing.
TEST_F(Artwork, ALocalReadThatOutlastsTheEndIsLeftAndAppliesNothing) {
    const auto picture = std::make_shared<platform::Image>();
    OnePictureFiles files(picture);
    files.whileOpening = [&] { f.app->willTerminate(); };
    useLocalArtwork(&files);
    MediaItem item = song("film", true, "org.videolan.vlc");
    item.localArtworkURL = "file:///music/stream.mp3";
    f.app->applyMedia(item);
    f.settle();
    useLocalArtwork(nullptr);
    EXPECT_EQ(files.opened.size(), 1u);
    EXPECT_FALSE(shownArtwork());
    EXPECT_EQ(f.fake.dispatch.queueEnd("local.noctavel.artwork"), platform::QueueEnd::abandon);
}

namespace {

// Music running, connected, playing the track with the persistent id and holding the picture.
void runMusic(AppFixture& fixture, const std::string& persistentId, const Bytes& picture) {
    using platform::AppleEventDescriptor;
    using platform::fourCharCode;
    using Container = platform::fake::FakeScriptablePlayer::Container;
    fixture.fake.workspace.add(501, std::string("com.apple.Music"), "Music");
    auto& music =
        fixture.fake.appleEvents.addPlayer(501, platform::fake::FakeScriptablePlayer::Kind::music);
    DesktopMedia::beginConnection("com.apple.Music");
    music.set(Container::currentTrack, fourCharCode("pPIS"),
              AppleEventDescriptor::text(persistentId));
    music.set(Container::artwork, fourCharCode("pRaw"),
              AppleEventDescriptor::bytes(fourCharCode("JPEG"), picture));
}

} // namespace

TEST_F(Artwork, MusicsArtworkComesFromTheTrackItPlaysAndStaysWithThePausedItem) {
    runMusic(f, "0F1E2D3C", jpeg);

    // It pauses while the picture is on its way: the paused copy kept for later shows it too.
    MediaItem item = song("music:0F1E2D3C", true, "com.apple.Music");
    item.desktop.emplace();
    f.app->applyMedia(item);
    item.playing = false;
    f.app->applyMedia(item);
    f.settle();
    ASSERT_TRUE(shownArtwork());
    EXPECT_EQ(shownArtwork()->width, 640);
    ASSERT_TRUE(f.app->state().pausedMedia);
    EXPECT_EQ(f.app->state().pausedMedia->second.artwork, shownArtwork());
    EXPECT_TRUE(requested().empty());
    EXPECT_TRUE(f.fake.artworkCache.entries.empty());

    // Music has moved on to another track: its picture is not this item's.
    AppFixture g({"noctavel"}, {notchScreen()});
    g.launch();
    runMusic(g, "99999999", jpeg);
    item.playing = true;
    g.app->applyMedia(item);
    g.settle();
    ASSERT_TRUE(g.app->notch().media());
    EXPECT_FALSE(g.app->notch().media()->artwork);
}

TEST_F(Artwork, ArtworkOnDiskNeedsNoNetwork) {
    const std::string spotifyKey = "com.spotify.client:" + std::string(spotifyTrack);
    f.fake.artworkCache.entries[coverURL] = jpeg;
    f.fake.artworkCache.entries[spotifyKey] = jpeg;
    for (const MediaItem& item : {withArtworkURL(coverURL), spotifySong()}) {
        f.app->applyMedia(item);
        f.settle();
        EXPECT_TRUE(shownArtwork());
    }
    EXPECT_TRUE(requested().empty());
}

TEST_F(Artwork, ADamagedEntryOnDiskIsDroppedAndDownloadedAgain) {
    f.fake.artworkCache.entries[coverURL] = Bytes(100, 0);
    f.app->applyMedia(withArtworkURL(coverURL));
    f.settle();
    EXPECT_FALSE(onDisk(coverURL));
    ASSERT_TRUE(f.fake.urlLoading.respond(coverURL, jpeg));
    f.settle();
    EXPECT_TRUE(shownArtwork());
    EXPECT_EQ(f.fake.artworkCache.entries[coverURL], jpeg);
}

TEST_F(Artwork, LocalFileArtworkIsShownButNotCopiedToTheCache) {
    const std::string url = "file:///home/user/.cache/player/cover.png";
    f.app->applyMedia(withArtworkURL(url));
    f.settle();
    EXPECT_EQ(f.fake.artworkCache.reads, 0);
    ASSERT_TRUE(f.fake.urlLoading.respond(url, platform::URLResponse{std::nullopt, jpeg}));
    f.settle();
    EXPECT_TRUE(shownArtwork());
    EXPECT_FALSE(onDisk(url));
}

// The replacement arrives while the download runs, or while its answer is being decoded
// (loads that miss the cancellation): either way the old picture is not shown or kept.
TEST_F(Artwork, AnImageForAReplacedKeyIsDroppedAndNotCached) {
    const std::string oldURL = std::string(coverURL) + "old";
    for (const bool answeredFirst : {false, true}) {
        SCOPED_TRACE(answeredFirst ? "answered before the replacement" : "answered after");
        AppFixture g({"noctavel"}, {notchScreen()});
        g.launch();
        g.app->applyMedia(withArtworkURL(oldURL, "old"));
        g.settle();
        if (answeredFirst)
            ASSERT_TRUE(g.fake.urlLoading.respond(oldURL, jpeg)); // decoding is still queued
        g.app->applyMedia(withArtworkURL(coverURL, "new"));
        if (!answeredFirst)
            g.fake.urlLoading.respond(oldURL, jpeg);
        g.settle();
        ASSERT_TRUE(g.app->notch().media());
        EXPECT_EQ(g.app->notch().media()->identity, "new");
        EXPECT_FALSE(g.app->notch().media()->artwork);
        EXPECT_FALSE(g.app->artworkMemory().contains(oldURL));
        EXPECT_FALSE(g.fake.artworkCache.entries.contains(oldURL));
    }
}

// The loader on its own: a picture whose load was not cancelled still goes on screen only for
// the key followed now.
TEST_F(Artwork, ApplyingChecksTheKeyEvenWhenTheLoadWasNotCancelled) {
    std::vector<platform::ImageRef> shown;
    const auto loader = ArtworkLoader::make(
        f.fake.dispatch.serialQueue("media"),
        [&](platform::ImageRef image) {
            shown.push_back(image);
            return true;
        },
        [] {});
    loader->follow(song("a"), "com.spotify.client:a");
    const auto image = std::make_shared<platform::Image>();
    loader->apply(image, "https://elsewhere/other.jpg", std::make_shared<platform::Cancellation>());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(loader->memory().empty());

    loader->apply(image, "com.spotify.client:a", std::make_shared<platform::Cancellation>());
    EXPECT_EQ(shown, std::vector<platform::ImageRef>{image});
    EXPECT_EQ(loader->memory().find("com.spotify.client:a"), image);
}

// Three covers shown in turn stay in memory for their tracks' return; when memory runs short
// only the one on screen is kept, and it stays on screen.
TEST_F(Artwork, MemoryPressureLetsGoOfTheCoversNotOnScreen) {
    EXPECT_TRUE(f.fake.memoryPressure.observers.empty()) << "nothing to free yet";
    const std::vector<std::string> urls = {coverURL + "1"s, coverURL + "2"s, coverURL + "3"s};
    for (std::size_t index = 0; index < urls.size(); ++index) {
        f.app->applyMedia(withArtworkURL(urls[index], "track-" + std::to_string(index)));
        f.settle();
        ASSERT_TRUE(f.fake.urlLoading.respond(urls[index], jpeg));
        f.settle();
        ASSERT_TRUE(shownArtwork());
    }
    EXPECT_EQ(f.app->artworkMemory().count(), 3u);
    const auto onScreen = shownArtwork();

    f.fake.memoryPressure.warn();
    EXPECT_FALSE(f.app->artworkMemory().contains(urls[0]));
    EXPECT_FALSE(f.app->artworkMemory().contains(urls[1]));
    EXPECT_EQ(f.app->artworkMemory().find(urls[2]), onScreen);
    EXPECT_EQ(shownArtwork(), onScreen);
    // The disk keeps them: a track that comes back costs a decode, not a download.
    EXPECT_TRUE(onDisk(urls[0]));
}
