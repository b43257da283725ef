#include "media/MediaSource.h"

#include "bridge/ChromeMedia.h"
#include "media/AudioStatus.h"
#include "platform/fake/FakePlatform.h"
#include "players/DesktopMedia.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using platform::AppleEventDescriptor;
using platform::AudioProcess;
using platform::ElementRef;
using platform::fourCharCode;
using platform::fake::FakeScriptablePlayer;

namespace {

// A 1 × 1 PNG, as the extension sends favicons.
constexpr const char* pngIcon = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHw"
                                "AFBQIAX8jx0gAAAABJRU5ErkJggg==";

constexpr pid_t musicPid = 10;
constexpr pid_t vlcPid = 11;
constexpr pid_t spotifyPid = 12;
constexpr pid_t chromePid = 13;
constexpr pid_t chromeHelperPid = 14; // not an application of its own
constexpr pid_t firefoxPid = 15;
constexpr pid_t toolPid = 16; // an application without bundle identifier
constexpr pid_t tvPid = 17;
constexpr pid_t safariPid = 18;
constexpr pid_t vlcChildPid = 19;

enum class Video { none, playing, paused };
// A scriptable desktop player: playing but never connected by the user (so left alone), or
// connected and playing or paused.
enum class Desktop { unconnected, playing, paused };

struct ArbitrationCase {
    const char* name;
    std::vector<pid_t> running;
    std::optional<pid_t> front;
    std::vector<AudioProcess> sounding;
    std::optional<std::string> lastPlayer;
    Video video;
    std::optional<std::string> identity; // of the item shown, absent for none
    Desktop music = Desktop::unconnected;
    Desktop vlc = Desktop::unconnected;
    std::optional<int> audibleTab = std::nullopt; // Chrome's tab that makes sound
};

class MediaSourceTest : public ::testing::Test {
protected:
    void run(pid_t pid) {
        static const std::map<pid_t, std::pair<std::optional<std::string>, std::string>> catalogue{
            {musicPid, {"com.apple.Music", "Music"}},
            {vlcPid, {"org.videolan.vlc", "VLC media player"}},
            {spotifyPid, {"com.spotify.client", "Spotify"}},
            {chromePid, {"com.google.Chrome", "Google Chrome"}},
            {firefoxPid, {"org.mozilla.firefox", "Firefox"}},
            {toolPid, {std::nullopt, "tone"}},
            {tvPid, {"com.apple.TV", "TV"}},
            {safariPid, {"com.apple.Safari", "Safari"}},
        };
        const auto& [bundle, name] = catalogue.at(pid);
        platform.workspace.add(pid, bundle, name);
    }

    // The extension reports one video in tab 7.
    void reportVideo(bool playing,
                     const std::string& session = "5B0C2B36-9D4C-4B7E-9E38-0A4A3D1C2F10") {
        const std::string request =
            R"({"session":")" + session +
            R"(","state":{"tab":7,"id":"dQw4w9WgXcQ","title":"A video","channel":"A channel",)"
            R"("time":10,"duration":200,"age":0,"rate":1,"playing":)" +
            (playing ? "true"s : "false"s) + R"(,"previous":false,"next":true}})";
        ASSERT_EQ(source.chrome->exchange(request), "{}");
    }

    // Registers the scriptable Music or VLC for the process afresh, with one track loaded.
    FakeScriptablePlayer& script(pid_t pid, Desktop state) {
        const bool music = pid == musicPid;
        const std::string bundle = music ? "com.apple.Music" : "org.videolan.vlc";
        auto& player = platform.appleEvents.addPlayer(pid, music ? FakeScriptablePlayer::Kind::music
                                                                 : FakeScriptablePlayer::Kind::vlc);
        platform.defaults.removeValue(DesktopMedia::connectionKey(bundle));
        if (state != Desktop::unconnected)
            DesktopMedia::beginConnection(bundle);
        const bool playing = state != Desktop::paused;
        if (music) {
            player.set(fourCharCode("pPlS"),
                       AppleEventDescriptor::enumCode(fourCharCode(playing ? "kPSP" : "kPSp")));
            player.set(FakeScriptablePlayer::Container::currentTrack, fourCharCode("pnam"),
                       AppleEventDescriptor::text("Song"));
            player.set(FakeScriptablePlayer::Container::currentTrack, fourCharCode("pPIS"),
                       AppleEventDescriptor::text("0F1E2D3C"));
            player.set(FakeScriptablePlayer::Container::currentTrack, fourCharCode("pDur"),
                       AppleEventDescriptor::real(200));
        } else {
            player.set(fourCharCode("AANA"), AppleEventDescriptor::text("Film"));
            player.set(fourCharCode("AAPL"), AppleEventDescriptor::boolean(playing));
            player.set(fourCharCode("AADU"), AppleEventDescriptor::real(3600));
        }
        return player;
    }

    void reportAudibleTab(int tab) {
        const std::string request =
            R"({"session":"0F7E3C36-1D4C-4B7E-9E38-0A4A3D1C2F11","audibleTab":{"tab":)" +
            std::to_string(tab) + R"(,"icon":")" + pngIcon + R"("}})";
        ASSERT_EQ(source.chrome->exchange(request), "{}");
    }

    platform::fake::FakePlatform platform;
    MediaSource source;
};

const std::string videoIdentity = "youtube:5B0C2B36-9D4C-4B7E-9E38-0A4A3D1C2F10:7:dQw4w9WgXcQ";
const std::string musicIdentity = "music:0F1E2D3C";
const std::string vlcIdentity = "vlc:Film:Film"; // no path: a stream known by its title
const std::string vlcGeneric = "org.videolan.vlc:VLC media player";

TEST_F(MediaSourceTest, ArbitrationPicksTheItemToShow) {
    const ArbitrationCase cases[] = {
        {"nothing runs", {}, {}, {}, {}, Video::none, {}},
        {"a sounding VLC the user never connected shows generically",
         {vlcPid},
         {},
         {{vlcPid, true, {}}},
         {},
         Video::none,
         "org.videolan.vlc:VLC media player"},
        {"a corked stream is no sound", {vlcPid}, {}, {{vlcPid, false, {}}}, {}, Video::none, {}},
        {"a stream without process id is skipped",
         {vlcPid},
         {},
         {{-1, true, {}}},
         {},
         Video::none,
         {}},
        {"an application without bundle identifier shows nothing",
         {toolPid},
         {},
         {{toolPid, true, {}}},
         {},
         Video::none,
         {}},
        {"an application outside the player list shows nothing",
         {toolPid, vlcPid},
         {},
         {{vlcChildPid, true, {}}},
         {},
         Video::none,
         {}},
        {"the TV app sounding shows generically",
         {tvPid},
         {},
         {{tvPid, true, {}}},
         {},
         Video::none,
         "com.apple.TV:TV"},
        {"a browser's helper resolves to its browser",
         {chromePid},
         {},
         {{chromeHelperPid, true, {}}},
         {},
         Video::none,
         "com.google.Chrome"},
        {"a helper identity names its browser",
         {firefoxPid},
         {},
         {{vlcChildPid, true, "org.mozilla.firefox.helper.Renderer"s}},
         {},
         Video::none,
         "org.mozilla.firefox"},
        {"the first sounding process wins",
         {vlcPid, firefoxPid},
         {},
         {{firefoxPid, false, {}}, {vlcPid, true, {}}, {firefoxPid, true, {}}},
         {},
         Video::none,
         "org.videolan.vlc:VLC media player"},
        {"Spotify sounding is left to its reader",
         {spotifyPid, vlcPid},
         {},
         {{spotifyPid, true, {}}, {vlcPid, true, {}}},
         "org.videolan.vlc"s,
         Video::none,
         {}},
        {"a playing video in front wins over a sounding player",
         {chromePid, vlcPid},
         chromePid,
         {{vlcPid, true, {}}},
         {},
         Video::playing,
         videoIdentity},
        {"a playing video wins over a generic player in the background",
         {chromePid, vlcPid},
         vlcPid,
         {{vlcPid, true, {}}},
         {},
         Video::playing,
         videoIdentity},
        {"a video plays while Safari is in front and Spotify was shown",
         {safariPid, spotifyPid},
         safariPid,
         {},
         "com.spotify.client"s,
         Video::playing,
         videoIdentity},
        {"a video plays while Spotify is in front",
         {spotifyPid, chromePid},
         spotifyPid,
         {},
         "com.google.Chrome"s,
         Video::playing,
         videoIdentity},
        {"a paused video stays while it was shown last",
         {chromePid},
         {},
         {},
         "com.google.Chrome"s,
         Video::paused,
         videoIdentity},
        {"a paused video is not brought back otherwise",
         {chromePid},
         {},
         {},
         "org.videolan.vlc"s,
         Video::paused,
         {}},
        {"a paused Music in front is not shown when another player was last",
         {musicPid},
         musicPid,
         {},
         "com.spotify.client"s,
         Video::none,
         {},
         Desktop::paused},
        // Step 1 reads the paused Music, then Spotify sounding decides: its reader's answer
        // (nothing yet) is returned even though Music could be shown.
        {"Music paused in front while Spotify plays",
         {musicPid, spotifyPid},
         musicPid,
         {{spotifyPid, true, {}}},
         {},
         Video::none,
         {},
         Desktop::paused},
        {"Music paused in front and shown last while Spotify plays",
         {musicPid, spotifyPid},
         musicPid,
         {{spotifyPid, true, {}}},
         "com.apple.Music"s,
         Video::none,
         {},
         Desktop::paused},
        {"Music playing in front wins over Spotify sounding",
         {musicPid, spotifyPid},
         musicPid,
         {{spotifyPid, true, {}}},
         {},
         Video::none,
         musicIdentity,
         Desktop::playing},
        {"Music playing in front and sounding",
         {musicPid},
         musicPid,
         {{musicPid, true, {}}},
         {},
         Video::none,
         musicIdentity,
         Desktop::playing},
        {"a sounding Music behind another application is read as a desktop player",
         {safariPid, musicPid},
         safariPid,
         {{musicPid, true, {}}},
         {},
         Video::none,
         musicIdentity,
         Desktop::playing},
        {"Spotify in front but silent, VLC playing in the background",
         {spotifyPid, vlcPid},
         spotifyPid,
         {{vlcPid, true, {}}},
         "org.videolan.vlc"s,
         Video::none,
         vlcIdentity,
         Desktop::unconnected,
         Desktop::playing},
        // The sounding VLC is the candidate, so only its generic item is left.
        {"a sounding VLC in front that reads paused shows generically",
         {vlcPid},
         vlcPid,
         {{vlcPid, true, {}}},
         {},
         Video::none,
         vlcGeneric,
         Desktop::unconnected,
         Desktop::paused},
        {"a paused VLC in the background while nothing sounds is not shown",
         {vlcPid},
         {},
         {},
         {},
         Video::none,
         {},
         Desktop::unconnected,
         Desktop::paused},
        {"a playing VLC that makes no sound is found among the desktop players",
         {vlcPid},
         {},
         {},
         {},
         Video::none,
         vlcIdentity,
         Desktop::unconnected,
         Desktop::playing},
        {"the desktop players are tried in the order of their bundles",
         {vlcPid, musicPid},
         {},
         {},
         {},
         Video::none,
         musicIdentity,
         Desktop::playing,
         Desktop::playing},
        {"a playing desktop player wins over the paused one in front",
         {vlcPid, musicPid},
         musicPid,
         {},
         "com.apple.Music"s,
         Video::none,
         vlcIdentity,
         Desktop::paused,
         Desktop::playing},
        {"the last player, paused and still running, stays",
         {vlcPid},
         {},
         {},
         "org.videolan.vlc"s,
         Video::none,
         vlcIdentity,
         Desktop::unconnected,
         Desktop::paused},
        {"Music paused in front and shown last stays",
         {musicPid},
         musicPid,
         {},
         "com.apple.Music"s,
         Video::none,
         musicIdentity,
         Desktop::paused},
        {"the paused last player stays while another paused player is in front",
         {musicPid, vlcPid},
         musicPid,
         {},
         "org.videolan.vlc"s,
         Video::none,
         vlcIdentity,
         Desktop::paused,
         Desktop::paused},
        {"a last player that quit leaves another paused player hidden",
         {vlcPid},
         {},
         {},
         "com.apple.Music"s,
         Video::none,
         {},
         Desktop::paused,
         Desktop::paused},
        {"a last player that cannot be read is forgotten",
         {vlcPid},
         {},
         {},
         "org.videolan.vlc"s,
         Video::none,
         {},
         Desktop::unconnected,
         Desktop::unconnected},
        {"a playing video with Chrome in front passes over the last desktop player",
         {chromePid, musicPid},
         chromePid,
         {},
         "com.apple.Music"s,
         Video::playing,
         videoIdentity,
         Desktop::playing},
        {"a paused video with Chrome in front leaves the last desktop player",
         {chromePid, musicPid},
         chromePid,
         {},
         "com.apple.Music"s,
         Video::paused,
         musicIdentity,
         Desktop::playing},
        {"a playing video wins over a silent desktop player",
         {chromePid, musicPid},
         {},
         {},
         {},
         Video::playing,
         videoIdentity,
         Desktop::playing},
        {"a paused video gives way to a playing desktop player",
         {chromePid, musicPid},
         {},
         {},
         {},
         Video::paused,
         musicIdentity,
         Desktop::playing},
        {"browser audio names Chrome's audible tab",
         {chromePid},
         {},
         {{chromeHelperPid, true, {}}},
         {},
         Video::none,
         "com.google.Chrome:5",
         Desktop::unconnected,
         Desktop::unconnected,
         5},
        {"browser audio beside a paused video names the audible tab",
         {chromePid},
         chromePid,
         {{chromeHelperPid, true, {}}},
         {},
         Video::paused,
         "com.google.Chrome:7",
         Desktop::unconnected,
         Desktop::unconnected,
         7},
        {"browser audio beside a playing video shows the video",
         {chromePid},
         chromePid,
         {{chromeHelperPid, true, {}}},
         {},
         Video::playing,
         videoIdentity,
         Desktop::unconnected,
         Desktop::unconnected,
         7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.workspace.applications.clear();
        for (pid_t pid : c.running)
            run(pid);
        platform.workspace.frontmost = c.front;
        platform.audioSystem.processList = c.sounding;
        platform.audioSystem.responsible = {{chromeHelperPid, chromePid}, {vlcChildPid, vlcPid}};
        script(musicPid, c.music);
        script(vlcPid, c.vlc);
        source.chrome = std::make_shared<ChromeMedia>(); // a fresh bridge for each case
        if (c.video != Video::none)
            reportVideo(c.video == Video::playing);
        if (c.audibleTab)
            reportAudibleTab(*c.audibleTab);
        source.lastPlayer = c.lastPlayer;

        auto item = source.read();
        ASSERT_EQ(item.has_value(), c.identity.has_value());
        if (item) {
            EXPECT_EQ(item->identity, *c.identity);
            EXPECT_EQ(source.lastPlayer, item->bundle);
            // A desktop player's item carries the state the player reported.
            if (item->identity == musicIdentity)
                EXPECT_EQ(item->playing, c.music == Desktop::playing);
            if (item->identity == vlcIdentity)
                EXPECT_EQ(item->playing, c.vlc == Desktop::playing);
        } else {
            EXPECT_FALSE(source.lastPlayer);
        }
    }
}

TEST_F(MediaSourceTest, PausedPlayerInFrontShownLastIsReadOnce) {
    run(musicPid);
    platform.workspace.frontmost = musicPid;
    auto& music = script(musicPid, Desktop::paused);
    source.lastPlayer = "com.apple.Music";

    auto item = source.read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, musicIdentity);
    EXPECT_FALSE(item->playing);
    int stateReads = 0;
    for (const auto& event : music.received) {
        const auto* specifier = event.parameters.field(platform::keyword::directObject);
        const auto* key = specifier ? specifier->field(platform::keyword::keyData) : nullptr;
        if (key && key->enumCodeValue() == fourCharCode("pPlS"))
            ++stateReads;
    }
    EXPECT_EQ(stateReads, 1); // the item read for the front player is the one kept
}

TEST_F(MediaSourceTest, GenericItemOfASoundingPlayer) {
    run(vlcPid);
    platform.audioSystem.processList = {{vlcPid, true, {}}};
    auto item = source.read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->bundle, "org.videolan.vlc");
    EXPECT_EQ(item->title, "VLC media player");
    EXPECT_EQ(item->subtitle, "Audio playing");
    EXPECT_TRUE(item->playing);
    EXPECT_FALSE(item->canControl);
    EXPECT_EQ(item->duration, 0);
    EXPECT_FALSE(item->supportsSeeking());
    EXPECT_FALSE(item->artworkURL);
}

TEST_F(MediaSourceTest, GenericItemUsesTheFirstWindowTitleWhenTrusted) {
    run(vlcPid);
    platform.audioSystem.processList = {{vlcPid, true, {}}};
    platform.accessibility.trusted = true;
    auto app = platform.accessibility.addApplication(vlcPid);
    auto window = std::make_shared<platform::fake::FakeElement>(
        platform::fake::FakeElement::Attributes{{"AXTitle", "Movie.mkv"s}});
    auto second = std::make_shared<platform::fake::FakeElement>(
        platform::fake::FakeElement::Attributes{{"AXTitle", "Playlist"s}});
    app->set("AXWindows", std::vector<ElementRef>{window, second});

    auto item = source.read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "org.videolan.vlc:Movie.mkv");
    EXPECT_EQ(item->title, "Movie.mkv");
    EXPECT_EQ(item->subtitle, "VLC media player");
    EXPECT_TRUE(item->canControl);
    EXPECT_EQ(app->messagingTimeout, 0.22);

    window->set("AXTitle", ""s);
    item = source.read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "VLC media player");
    EXPECT_EQ(item->subtitle, "Audio playing");

    app->fail("AXWindows");
    item = source.read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "org.videolan.vlc:VLC media player");
    EXPECT_TRUE(item->canControl);
}

TEST_F(MediaSourceTest, BrowserAudioNamesTheAudibleTabAndCarriesItsIcon) {
    run(chromePid);
    platform.audioSystem.processList = {{chromeHelperPid, true, {}}};
    platform.audioSystem.responsible = {{chromeHelperPid, chromePid}};

    auto item = source.read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "com.google.Chrome");
    EXPECT_FALSE(item->artwork);
    EXPECT_TRUE(item->isBrowserAudio());

    reportAudibleTab(5);
    item = source.read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "com.google.Chrome:5");
    EXPECT_EQ(item->title, "Google Chrome");
    EXPECT_EQ(item->subtitle, "Audio playing");
    EXPECT_FALSE(item->canControl);
    ASSERT_TRUE(item->artwork);
    EXPECT_EQ(item->artwork->width, 1);
}

TEST_F(MediaSourceTest, OtherBrowsersIgnoreChromesAudibleTab) {
    run(firefoxPid);
    platform.audioSystem.processList = {{firefoxPid, true, {}}};
    reportAudibleTab(5);
    auto item = source.read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "org.mozilla.firefox");
    EXPECT_FALSE(item->artwork);
}

TEST_F(MediaSourceTest, ReadThatFindsNothingForgetsTheLastPlayer) {
    run(chromePid);
    reportVideo(false);
    source.lastPlayer = "com.google.Chrome";
    ASSERT_TRUE(source.read()); // the paused video is kept
    platform.clock.advance(3);  // the bridge forgets the silent session
    EXPECT_FALSE(source.read());
    EXPECT_FALSE(source.lastPlayer);
    reportVideo(false);
    EXPECT_FALSE(source.read()); // no longer the last player, so the paused video stays hidden
}

TEST_F(MediaSourceTest, PodcastsNotRunningForgetsTheLastKnownEpisode) {
    source.lastKnownPodcast = MediaItem("Episode", "com.apple.podcasts", "Episode", "Show",
                                        std::nullopt, 100, 50, false, true);
    source.read();
    EXPECT_FALSE(source.lastKnownPodcast);
}

TEST_F(MediaSourceTest, CreatingTheSourceOpensNoPort) {
    EXPECT_FALSE(source.chrome->listening());
}

// Podcasts' menu bar: "Controls" holds the playback menu.
struct PodcastsMenu {
    explicit PodcastsMenu(platform::fake::FakeAccessibility& accessibility) {
        app = accessibility.addApplication(30);
        auto menuBar = std::make_shared<platform::fake::FakeElement>();
        app->set("AXMenuBar", ElementRef(menuBar));
        menuBar->addChild({{"AXIdentifier", "file_command_group"s}})
            ->addChild()
            ->addChild({{"AXIdentifier", "play"s}});
        auto controls = menuBar->addChild({{"AXIdentifier", "controls_command_group"s}});
        menu = controls->addChild();
        menu->addChild({{"AXTitle", "Untitled"s}});
        pause = menu->addChild({{"AXIdentifier", "pause"s}, {"AXEnabled", false}});
        play = menu->addChild({{"AXIdentifier", "play"s}});
        skip = menu->addChild({{"AXIdentifier", "skip_30_sec"s}, {"AXEnabled", true}});
    }
    std::shared_ptr<platform::fake::FakeElement> app, menu, pause, play, skip;
};

TEST_F(MediaSourceTest, PodcastsControlFindsTheFirstEnabledMatchingItem) {
    platform.accessibility.trusted = true;
    PodcastsMenu podcasts(platform.accessibility);
    const std::set<std::string, std::less<>> toggles{"play", "pause", "play_pause"};

    // "pause" is disabled; "play" has no enabled flag, which counts as enabled.
    EXPECT_EQ(MediaSource::podcastsControl(podcasts.app, toggles), podcasts.play);
    EXPECT_EQ(MediaSource::podcastsControl(podcasts.app, {"skip_30_sec"}), podcasts.skip);
    // A failing enabled read counts as enabled too.
    podcasts.pause->fail("AXEnabled");
    EXPECT_EQ(MediaSource::podcastsControl(podcasts.app, toggles), podcasts.pause);
    // A non-boolean enabled value is no "false".
    podcasts.pause->set("AXEnabled", "no"s);
    EXPECT_EQ(MediaSource::podcastsControl(podcasts.app, {"pause"}), podcasts.pause);
    EXPECT_EQ(MediaSource::podcastsControl(podcasts.app, {"rewind_15_sec"}), nullptr);

    podcasts.app->set("AXMenuBar", "not an element"s);
    EXPECT_EQ(MediaSource::podcastsControl(podcasts.app, toggles), nullptr);
}

TEST_F(MediaSourceTest, PodcastsToggleNeedsTrustARunningPodcastsAndAControl) {
    PodcastsMenu podcasts(platform.accessibility);
    EXPECT_FALSE(source.canTogglePodcast()); // not running
    platform.workspace.add(30, "com.apple.podcasts"s, "Podcasts"s);
    EXPECT_FALSE(source.canTogglePodcast()); // not trusted
    platform.accessibility.trusted = true;
    EXPECT_TRUE(source.canTogglePodcast());
    podcasts.play->set("AXEnabled", false);
    EXPECT_FALSE(source.canTogglePodcast());
}

struct ActiveCase {
    const char* name;
    std::vector<AudioProcess> sounding;
    bool knowsResponsibility;
    std::optional<pid_t> expected;
};

TEST_F(MediaSourceTest, ActivePlayerFindsTheSoundingApplication) {
    for (pid_t pid : {vlcPid, chromePid, firefoxPid, toolPid, safariPid})
        run(pid);
    const ActiveCase cases[] = {
        {"no sound", {}, true, {}},
        {"a player", {{vlcPid, true, {}}}, true, vlcPid},
        {"silent player, sounding browser",
         {{vlcPid, false, {}}, {firefoxPid, true, {}}},
         true,
         firefoxPid},
        {"helper by responsibility", {{chromeHelperPid, true, {}}}, true, chromePid},
        {"helper without responsibility", {{chromeHelperPid, true, {}}}, false, {}},
        {"helper by identity",
         {{chromeHelperPid, true, "com.google.Chrome.helper"s}},
         false,
         chromePid},
        {"identity of the browser itself",
         {{chromeHelperPid, true, "com.apple.Safari"s}},
         false,
         safariPid},
        {"identity only resembling a browser",
         {{chromeHelperPid, true, "com.google.Chromeless"s}},
         false,
         {}},
        {"a player's child is not a browser", {{vlcChildPid, true, {}}}, true, {}},
        {"no bundle", {{toolPid, true, {}}}, true, {}},
        {"negative id", {{-4, true, {}}}, true, {}},
    };
    platform.audioSystem.responsible = {{chromeHelperPid, chromePid}, {vlcChildPid, vlcPid}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.audioSystem.processList = c.sounding;
        platform.audioSystem.knowsResponsibility = c.knowsResponsibility;
        auto active = AudioStatus::activePlayer();
        ASSERT_EQ(active.has_value(), c.expected.has_value());
        if (active)
            EXPECT_EQ(active->pid, *c.expected);
    }
}

TEST_F(MediaSourceTest, IsPlayingAsksForTheProcessOutput) {
    platform.audioSystem.processList = {{vlcPid, false, {}}, {firefoxPid, true, {}}};
    EXPECT_FALSE(AudioStatus::isPlaying(vlcPid));
    EXPECT_TRUE(AudioStatus::isPlaying(firefoxPid));
    EXPECT_FALSE(AudioStatus::isPlaying(chromePid));
}

} // namespace
