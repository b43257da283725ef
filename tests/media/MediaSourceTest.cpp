/*
 * Checks which item MediaSource shows when several players run, make sound or sit paused, and what
 * that item contains. The fixture joins a fake platform with a real MediaSource: a test sets up
 * processes, sound and scripted players, sends the browser extension's JSON through the bridge,
 * then calls read(). Each read also updates the last player, which influences the next read, so
 * the order of setLastPlayer, reports and reads matters. Further tests use the same fakes to check
 * the Podcasts menu lookup and AudioStatus on their own.
 */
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

// The numbers are arbitrary but must differ: the fake workspace, the sound list and the scripted
// players are tied together by them.
constexpr pid_t musicPid = 10;
constexpr pid_t vlcPid = 11;
constexpr pid_t spotifyPid = 12;
constexpr pid_t chromePid = 13;
constexpr pid_t chromeHelperPid = 14; // not an application of its own
constexpr pid_t firefoxPid = 15;
constexpr pid_t toolPid = 16; // an application without bundle identifier
constexpr pid_t tvPid = 17;
constexpr pid_t safariPid = 18;
// Like the Chrome helper, this process can make sound but has no entry in run(), so it never
// appears as a running application.
constexpr pid_t vlcChildPid = 19;

enum class Video { none, playing, paused };
// A scriptable desktop player: playing but never connected by the user (so left alone), or
// connected and playing or paused.
enum class Desktop { unconnected, playing, paused };

// Rows name the fields they set, which C++ accepts only in the order of declaration. Fields left
// out keep their defaults, so a row with just a name has nothing running and expects no item.
struct ArbitrationCase {
    const char* name;
    std::vector<pid_t> running;
    std::optional<pid_t> front;
    std::vector<AudioProcess> sounding;
    // The bundle handed to setLastPlayer before the read, as if that player had been shown before.
    std::optional<std::string> lastPlayer;
    Video video = Video::none;
    std::optional<std::string> identity; // of the item shown, absent for none
    Desktop music = Desktop::unconnected;
    Desktop vlc = Desktop::unconnected;
    std::optional<int> audibleTab = std::nullopt; // Chrome's tab that makes sound
};

class MediaSourceTest : public ::testing::Test {
protected:
    void run(pid_t pid) {
        // The tool has no bundle identifier, which is how the tests get an application that cannot
        // be matched to a player.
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
        // at() throws for a process without an entry, so a new one must be added to the catalogue
        // before a test can run it.
        const auto& [bundle, name] = catalogue.at(pid);
        platform.workspace.add(pid, bundle, name);
    }

    // The extension reports one video in tab 7.
    void reportVideo(bool playing,
                     const std::string& session = "5B0C2B36-9D4C-4B7E-9E38-0A4A3D1C2F10") {
        // The session, the tab and the video id come back in videoIdentity below; change them in
        // both places. Only the playing flag and the session vary between calls.
        const std::string request =
            R"({"session":")" + session +
            R"(","state":{"tab":7,"id":"dQw4w9WgXcQ","title":"A video","channel":"A channel",)"
            R"("time":10,"duration":200,"age":0,"rate":1,"playing":)" +
            (playing ? "true"s : "false"s) + R"(,"previous":false,"next":true}})";
        // A failed ASSERT leaves just this helper, not the calling test, and it requires the
        // helper to return void.
        ASSERT_EQ(source->chrome()->exchange(request), "{}");
    }

    // Registers the scriptable Music or VLC for the process afresh, with one track loaded.
    FakeScriptablePlayer& script(pid_t pid, Desktop state) {
        // Any process other than Music is set up as VLC, so only these two may be passed.
        const bool music = pid == musicPid;
        const std::string bundle = music ? "com.apple.Music" : "org.videolan.vlc";
        auto& player = platform.appleEvents.addPlayer(pid, music ? FakeScriptablePlayer::Kind::music
                                                                 : FakeScriptablePlayer::Kind::vlc);
        // The stored connection outlives a table row, because the platform is shared by all rows.
        // It is removed first, or a row with an unconnected player would inherit the connection of
        // the row before.
        platform.defaults.removeValue(DesktopMedia::connectionKey(bundle));
        if (state != Desktop::unconnected)
            DesktopMedia::beginConnection(bundle);
        // An unconnected player is scripted as playing. If the source read it without the user's
        // connection, it would show up as a proper item and the row would fail.
        const bool playing = state != Desktop::paused;
        if (music) {
            // The two state codes differ only in the case of their last letter.
            player.set(fourCharCode("pPlS"),
                       AppleEventDescriptor::enumCode(fourCharCode(playing ? "kPSP" : "kPSp")));
            player.set(FakeScriptablePlayer::Container::currentTrack, fourCharCode("pnam"),
                       AppleEventDescriptor::text("Song"));
            // This text becomes the part of musicIdentity after the colon.
            player.set(FakeScriptablePlayer::Container::currentTrack, fourCharCode("pPIS"),
                       AppleEventDescriptor::text("0F1E2D3C"));
            player.set(FakeScriptablePlayer::Container::currentTrack, fourCharCode("pDur"),
                       AppleEventDescriptor::real(200));
        } else {
            // VLC gives its state as a boolean where Music uses a code.
            player.set(fourCharCode("AANA"), AppleEventDescriptor::text("Film"));
            player.set(fourCharCode("AAPL"), AppleEventDescriptor::boolean(playing));
            player.set(fourCharCode("AADU"), AppleEventDescriptor::real(3600));
        }
        // Lets a test look afterwards at the events the player received.
        return player;
    }

    // Uses another session than reportVideo does by default, so a row can send both reports
    // without one standing in for the other.
    void reportAudibleTab(int tab) {
        const std::string request =
            R"({"session":"0F7E3C36-1D4C-4B7E-9E38-0A4A3D1C2F11","audibleTab":{"tab":)" +
            std::to_string(tab) + R"(,"icon":")" + pngIcon + R"("}})";
        ASSERT_EQ(source->chrome()->exchange(request), "{}");
    }

    // Declared before the source, so the platform exists when the source is built and is still
    // there when it is destroyed.
    platform::fake::FakePlatform platform;
    std::optional<MediaSource> source{std::in_place};
};

const std::string videoIdentity = "youtube:5B0C2B36-9D4C-4B7E-9E38-0A4A3D1C2F10:7:dQw4w9WgXcQ";
const std::string musicIdentity = "music:0F1E2D3C";
const std::string vlcIdentity = "vlc:Film:Film"; // no path: a stream known by its title
// The generic form is the bundle and the application's name, used when the player itself has not
// been read.
const std::string vlcGeneric = "org.videolan.vlc:VLC media player";

TEST_F(MediaSourceTest, ArbitrationPicksTheItemToShow) {
    // Rows differ in few points so that each settles one contest. A playing video is expected
    // ahead of a generically shown VLC whether Chrome or VLC is in front, but a paused one stays
    // only if Chrome was the last player. A paused desktop player likewise needs to have been
    // shown last, and must still be running. A row without an identity expects no item and a
    // forgotten last player.
    const ArbitrationCase cases[] = {
        {.name = "nothing runs"},
        {.name = "a sounding VLC the user never connected shows generically",
         .running = {vlcPid},
         .sounding = {{vlcPid, true, {}}},
         .identity = "org.videolan.vlc:VLC media player"},
        {.name = "a corked stream is no sound",
         .running = {vlcPid},
         .sounding = {{vlcPid, false, {}}}},
        {.name = "a stream without process id is skipped",
         .running = {vlcPid},
         .sounding = {{-1, true, {}}}},
        {.name = "an application without bundle identifier shows nothing",
         .running = {toolPid},
         .sounding = {{toolPid, true, {}}}},
        {.name = "an application outside the player list shows nothing",
         .running = {toolPid, vlcPid},
         .sounding = {{vlcChildPid, true, {}}}},
        {.name = "the TV app sounding shows generically",
         .running = {tvPid},
         .sounding = {{tvPid, true, {}}},
         .identity = "com.apple.TV:TV"},
        {.name = "a browser's helper resolves to its browser",
         .running = {chromePid},
         .sounding = {{chromeHelperPid, true, {}}},
         .identity = "com.google.Chrome"},
        {.name = "a helper identity names its browser",
         .running = {firefoxPid},
         .sounding = {{vlcChildPid, true, "org.mozilla.firefox.helper.Renderer"s}},
         .identity = "org.mozilla.firefox"},
        {.name = "the first sounding process wins",
         .running = {vlcPid, firefoxPid},
         .sounding = {{firefoxPid, false, {}}, {vlcPid, true, {}}, {firefoxPid, true, {}}},
         .identity = "org.videolan.vlc:VLC media player"},
        {.name = "Spotify sounding wins; unread, it shows generically",
         .running = {spotifyPid, vlcPid},
         .sounding = {{spotifyPid, true, {}}, {vlcPid, true, {}}},
         .lastPlayer = "org.videolan.vlc"s,
         .identity = "com.spotify.client:Spotify"},
        {.name = "a playing video in front wins over a sounding player",
         .running = {chromePid, vlcPid},
         .front = chromePid,
         .sounding = {{vlcPid, true, {}}},
         .video = Video::playing,
         .identity = videoIdentity},
        {.name = "a playing video wins over a generic player in the background",
         .running = {chromePid, vlcPid},
         .front = vlcPid,
         .sounding = {{vlcPid, true, {}}},
         .video = Video::playing,
         .identity = videoIdentity},
        {.name = "a video plays while Safari is in front and Spotify was shown",
         .running = {safariPid, spotifyPid},
         .front = safariPid,
         .lastPlayer = "com.spotify.client"s,
         .video = Video::playing,
         .identity = videoIdentity},
        {.name = "a video plays while Spotify is in front",
         .running = {spotifyPid, chromePid},
         .front = spotifyPid,
         .lastPlayer = "com.google.Chrome"s,
         .video = Video::playing,
         .identity = videoIdentity},
        {.name = "a paused video stays while it was shown last",
         .running = {chromePid},
         .lastPlayer = "com.google.Chrome"s,
         .video = Video::paused,
         .identity = videoIdentity},
        {.name = "a paused video is not brought back otherwise",
         .running = {chromePid},
         .lastPlayer = "org.videolan.vlc"s,
         .video = Video::paused},
        {.name = "a paused Music in front is not shown when another player was last",
         .running = {musicPid},
         .front = musicPid,
         .lastPlayer = "com.spotify.client"s,
         .music = Desktop::paused},
        // Step 1 reads the paused Music, then Spotify sounding decides: its reader's answer
        // (nothing yet) is returned even though Music could be shown.
        {.name = "Music paused in front while Spotify plays",
         .running = {musicPid, spotifyPid},
         .front = musicPid,
         .sounding = {{spotifyPid, true, {}}},
         .identity = "com.spotify.client:Spotify",
         .music = Desktop::paused},
        {.name = "Music paused in front and shown last while Spotify plays",
         .running = {musicPid, spotifyPid},
         .front = musicPid,
         .sounding = {{spotifyPid, true, {}}},
         .lastPlayer = "com.apple.Music"s,
         .identity = "com.spotify.client:Spotify",
         .music = Desktop::paused},
        {.name = "Music playing in front wins over Spotify sounding",
         .running = {musicPid, spotifyPid},
         .front = musicPid,
         .sounding = {{spotifyPid, true, {}}},
         .identity = musicIdentity,
         .music = Desktop::playing},
        {.name = "Music playing in front and sounding",
         .running = {musicPid},
         .front = musicPid,
         .sounding = {{musicPid, true, {}}},
         .identity = musicIdentity,
         .music = Desktop::playing},
        {.name = "a sounding Music behind another application is read as a desktop player",
         .running = {safariPid, musicPid},
         .front = safariPid,
         .sounding = {{musicPid, true, {}}},
         .identity = musicIdentity,
         .music = Desktop::playing},
        {.name = "Spotify in front but silent, VLC playing in the background",
         .running = {spotifyPid, vlcPid},
         .front = spotifyPid,
         .sounding = {{vlcPid, true, {}}},
         .lastPlayer = "org.videolan.vlc"s,
         .identity = vlcIdentity,
         .vlc = Desktop::playing},
        // The sounding VLC is the candidate, so only its generic item is left.
        {.name = "a sounding VLC in front that reads paused shows generically",
         .running = {vlcPid},
         .front = vlcPid,
         .sounding = {{vlcPid, true, {}}},
         .identity = vlcGeneric,
         .vlc = Desktop::paused},
        {.name = "a paused VLC in the background while nothing sounds is not shown",
         .running = {vlcPid},
         .vlc = Desktop::paused},
        {.name = "a playing VLC that makes no sound is found among the desktop players",
         .running = {vlcPid},
         .identity = vlcIdentity,
         .vlc = Desktop::playing},
        {.name = "the desktop players are tried in the order of their bundles",
         .running = {vlcPid, musicPid},
         .identity = musicIdentity,
         .music = Desktop::playing,
         .vlc = Desktop::playing},
        {.name = "a playing desktop player wins over the paused one in front",
         .running = {vlcPid, musicPid},
         .front = musicPid,
         .lastPlayer = "com.apple.Music"s,
         .identity = vlcIdentity,
         .music = Desktop::paused,
         .vlc = Desktop::playing},
        {.name = "the last player, paused and still running, stays",
         .running = {vlcPid},
         .lastPlayer = "org.videolan.vlc"s,
         .identity = vlcIdentity,
         .vlc = Desktop::paused},
        {.name = "Music paused in front and shown last stays",
         .running = {musicPid},
         .front = musicPid,
         .lastPlayer = "com.apple.Music"s,
         .identity = musicIdentity,
         .music = Desktop::paused},
        {.name = "the paused last player stays while another paused player is in front",
         .running = {musicPid, vlcPid},
         .front = musicPid,
         .lastPlayer = "org.videolan.vlc"s,
         .identity = vlcIdentity,
         .music = Desktop::paused,
         .vlc = Desktop::paused},
        {.name = "a last player that quit leaves another paused player hidden",
         .running = {vlcPid},
         .lastPlayer = "com.apple.Music"s,
         .music = Desktop::paused,
         .vlc = Desktop::paused},
        {.name = "a last player that cannot be read is forgotten",
         .running = {vlcPid},
         .lastPlayer = "org.videolan.vlc"s},
        {.name = "a playing video with Chrome in front passes over the last desktop player",
         .running = {chromePid, musicPid},
         .front = chromePid,
         .lastPlayer = "com.apple.Music"s,
         .video = Video::playing,
         .identity = videoIdentity,
         .music = Desktop::playing},
        {.name = "a paused video with Chrome in front leaves the last desktop player",
         .running = {chromePid, musicPid},
         .front = chromePid,
         .lastPlayer = "com.apple.Music"s,
         .video = Video::paused,
         .identity = musicIdentity,
         .music = Desktop::playing},
        {.name = "a playing video wins over a silent desktop player",
         .running = {chromePid, musicPid},
         .video = Video::playing,
         .identity = videoIdentity,
         .music = Desktop::playing},
        {.name = "a paused video gives way to a playing desktop player",
         .running = {chromePid, musicPid},
         .video = Video::paused,
         .identity = musicIdentity,
         .music = Desktop::playing},
        {.name = "browser audio names Chrome's audible tab",
         .running = {chromePid},
         .sounding = {{chromeHelperPid, true, {}}},
         .identity = "com.google.Chrome:5",
         .audibleTab = 5},
        {.name = "browser audio beside a paused video names the audible tab",
         .running = {chromePid},
         .front = chromePid,
         .sounding = {{chromeHelperPid, true, {}}},
         .video = Video::paused,
         .identity = "com.google.Chrome:7",
         .audibleTab = 7},
        {.name = "browser audio beside a playing video shows the video",
         .running = {chromePid},
         .front = chromePid,
         .sounding = {{chromeHelperPid, true, {}}},
         .video = Video::playing,
         .identity = videoIdentity,
         .audibleTab = 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The platform lives through the whole table, so whatever a row can set is overwritten or
        // cleared here before the next read.
        platform.workspace.applications.clear();
        for (pid_t pid : c.running)
            run(pid);
        platform.workspace.frontmost = c.front;
        platform.audioSystem.processList = c.sounding;
        // Both children lead to a running parent, yet only Chrome's helper counts for its parent.
        // VLC is no browser, so sound from its child shows nothing.
        platform.audioSystem.responsible = {{chromeHelperPid, chromePid}, {vlcChildPid, vlcPid}};
        // Both players are scripted in each row, even when they are not in the running list. The
        // row with a last player that quit relies on this: Music would answer, but must not be
        // asked to appear.
        script(musicPid, c.music);
        script(vlcPid, c.vlc);
        source.emplace(); // a fresh source, and so a fresh bridge, for each case
        // Reports go to the bridge of the current source, so they must follow its creation; sent
        // earlier, they would be lost with the old one.
        if (c.video != Video::none)
            reportVideo(c.video == Video::playing);
        if (c.audibleTab)
            reportAudibleTab(*c.audibleTab);
        // Set last, right before the read, because read() replaces it with its own result.
        source->setLastPlayer(c.lastPlayer);

        auto item = source->read();
        // A mismatch ends the whole test, and later rows do not run; the trace above names the row
        // that failed. The check also protects the access to c.identity below.
        ASSERT_EQ(item.has_value(), c.identity.has_value());
        if (item) {
            EXPECT_EQ(item->identity, *c.identity);
            // The shown item's bundle becomes the last player, whatever was set before the read.
            EXPECT_EQ(source->lastPlayer(), item->bundle);
            // A desktop player's item carries the state the player reported.
            if (item->identity == musicIdentity)
                EXPECT_EQ(item->playing, c.music == Desktop::playing);
            if (item->identity == vlcIdentity)
                EXPECT_EQ(item->playing, c.vlc == Desktop::playing);
        } else {
            // Finding nothing clears the last player, including one that was set but could not be
            // read.
            EXPECT_FALSE(source->lastPlayer());
        }
    }
}

// Music is both the application in front and the last player, two reasons to read it within one
// call. The item from the first reading must serve for both.
TEST_F(MediaSourceTest, PausedPlayerInFrontShownLastIsReadOnce) {
    run(musicPid);
    platform.workspace.frontmost = musicPid;
    auto& music = script(musicPid, Desktop::paused);
    source->setLastPlayer("com.apple.Music");

    auto item = source->read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, musicIdentity);
    EXPECT_FALSE(item->playing);
    int stateReads = 0;
    for (const auto& event : music.received) {
        // An event need not have a direct object or a property key, so both pointers are checked
        // before the code is compared. Only requests for the player state are counted.
        const auto* specifier = event.parameters.field(platform::keyword::directObject);
        const auto* key = specifier ? specifier->field(platform::keyword::keyData) : nullptr;
        if (key && key->enumCodeValue() == fourCharCode("pPlS"))
            ++stateReads;
    }
    EXPECT_EQ(stateReads, 1); // the item read for the front player is the one kept
}

// Nothing is scripted and accessibility is not trusted, so the item can be built only from the
// running application's entry and its sound.
TEST_F(MediaSourceTest, GenericItemOfASoundingPlayer) {
    run(vlcPid);
    platform.audioSystem.processList = {{vlcPid, true, {}}};
    auto item = source->read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->bundle, "org.videolan.vlc");
    EXPECT_EQ(item->title, "VLC media player");
    EXPECT_EQ(item->subtitle, "Audio playing");
    EXPECT_TRUE(item->playing);
    // Without accessibility trust a generic item has no controls; the window title test below
    // shows the same player with trust.
    EXPECT_FALSE(item->canControl);
    // The length of the sound is unknown and given as 0, which also rules out seeking.
    EXPECT_EQ(item->duration, 0);
    EXPECT_FALSE(item->supportsSeeking());
    EXPECT_FALSE(item->artworkURL);
}

// A browser keeps its stream open for seconds after a video pauses: the player's own word that
// it is paused wins over its sound, so the item keeps its title and its play button.
TEST_F(MediaSourceTest, ASoundingPlayerThatSaysItIsPausedIsShownAsItsPausedItem) {
    using Status = platform::MediaPlayer::Status;
    // Builds a player that reports itself paused but controllable. The title contains the bundle,
    // so the checks can tell this item from a generic one named after the application.
    const auto pausedPlayer = [](pid_t pid, const char* bundle) {
        return platform::MediaPlayer{.id = std::string("org.mpris.MediaPlayer2.") + bundle,
                                     .pid = pid,
                                     .name = bundle,
                                     .bundleIdentifier = bundle,
                                     .status = Status::paused,
                                     .trackId = "/track/1",
                                     .title = std::string("Paused in ") + bundle,
                                     .artists = {"Artist"},
                                     .canControl = true,
                                     .canPlay = true,
                                     .canPause = true};
    };
    // Covers a desktop player and a browser, which would otherwise appear as a generic item and as
    // browser audio.
    for (const auto& [pid, bundle] :
         {std::pair{vlcPid, "org.videolan.vlc"}, std::pair{firefoxPid, "org.mozilla.firefox"}}) {
        SCOPED_TRACE(bundle);
        run(pid);
        // Sound and player list are replaced in each round. VLC still runs in the second one but
        // neither sounds nor reports anything, so it cannot be picked.
        platform.audioSystem.processList = {{pid, true, {}}};
        platform.mediaPlayers.list = {pausedPlayer(pid, bundle)};
        auto item = source->read();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->bundle, bundle);
        EXPECT_EQ(item->title, std::string("Paused in ") + bundle);
        EXPECT_FALSE(item->playing);
        EXPECT_TRUE(item->canControl);
    }
}

// Goes through three states of the window list: a usable title, an empty one and a failed read. In
// each the player keeps sounding, so an item must always come back.
TEST_F(MediaSourceTest, GenericItemUsesTheFirstWindowTitleWhenTrusted) {
    run(vlcPid);
    platform.audioSystem.processList = {{vlcPid, true, {}}};
    platform.accessibility.trusted = true;
    auto app = platform.accessibility.addApplication(vlcPid);
    auto window = std::make_shared<platform::fake::FakeElement>(
        platform::fake::FakeElement::Attributes{{"AXTitle", "Movie.mkv"s}});
    auto second = std::make_shared<platform::fake::FakeElement>(
        platform::fake::FakeElement::Attributes{{"AXTitle", "Playlist"s}});
    // The second window has a title of its own, so the checks below would notice if the wrong one
    // were used.
    app->set("AXWindows", std::vector<ElementRef>{window, second});

    auto item = source->read();
    ASSERT_TRUE(item);
    // The window title replaces the application's name in both identity and title, and the name
    // moves to the subtitle.
    EXPECT_EQ(item->identity, "org.videolan.vlc:Movie.mkv");
    EXPECT_EQ(item->title, "Movie.mkv");
    EXPECT_EQ(item->subtitle, "VLC media player");
    EXPECT_TRUE(item->canControl);
    // The read leaves this timeout on the application's element, which limits how long a request
    // to an application that does not answer can take.
    EXPECT_EQ(app->messagingTimeout, 0.22);

    // An empty title counts as none. The item returns to the application's name and does not move
    // on to "Playlist", the title of the second window.
    window->set("AXTitle", ""s);
    item = source->read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "VLC media player");
    EXPECT_EQ(item->subtitle, "Audio playing");

    // A failed read of the windows costs only the title. The item stays controllable, since that
    // follows from the trust and not from this read.
    app->fail("AXWindows");
    item = source->read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "org.videolan.vlc:VLC media player");
    EXPECT_TRUE(item->canControl);
}

TEST_F(MediaSourceTest, BrowserAudioNamesTheAudibleTabAndCarriesItsIcon) {
    run(chromePid);
    platform.audioSystem.processList = {{chromeHelperPid, true, {}}};
    platform.audioSystem.responsible = {{chromeHelperPid, chromePid}};

    // No tab has been reported yet, so the identity is the bare bundle and there is no picture.
    auto item = source->read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "com.google.Chrome");
    EXPECT_FALSE(item->artwork);
    EXPECT_TRUE(item->isBrowserAudio());

    // The same sound now belongs to tab 5. The number is added to the identity, so a change of tab
    // gives a different item, while title and subtitle stay those of the browser.
    reportAudibleTab(5);
    item = source->read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "com.google.Chrome:5");
    EXPECT_EQ(item->title, "Google Chrome");
    EXPECT_EQ(item->subtitle, "Audio playing");
    EXPECT_FALSE(item->canControl);
    // Stops here if the icon was not decoded, as the next line reads from it. A width of 1 matches
    // the icon sent by reportAudibleTab.
    ASSERT_TRUE(item->artwork);
    EXPECT_EQ(item->artwork->width, 1);
}

TEST_F(MediaSourceTest, OtherBrowsersIgnoreChromesAudibleTab) {
    run(firefoxPid);
    platform.audioSystem.processList = {{firefoxPid, true, {}}};
    // The report comes through Chrome's bridge. Firefox is the one sounding, so neither the tab
    // number nor the icon may end up on its item.
    reportAudibleTab(5);
    auto item = source->read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "org.mozilla.firefox");
    EXPECT_FALSE(item->artwork);
}

// Reads three times with one source to show that the last player is state: the same paused video
// is shown at first and hidden at the end, only because the read in between found nothing.
TEST_F(MediaSourceTest, ReadThatFindsNothingForgetsTheLastPlayer) {
    run(chromePid);
    reportVideo(false);
    source->setLastPlayer("com.google.Chrome");
    ASSERT_TRUE(source->read()); // the paused video is kept
    platform.clock.advance(3);   // the bridge forgets the silent session
    EXPECT_FALSE(source->read());
    EXPECT_FALSE(source->lastPlayer());
    // The video is reported again, so the bridge knows it once more and only the forgotten last
    // player can keep it hidden.
    reportVideo(false);
    EXPECT_FALSE(source->read()); // no longer the last player, so the paused video stays hidden
}

TEST_F(MediaSourceTest, PodcastsNotRunningForgetsTheLastKnownEpisode) {
    // An episode is remembered although no Podcasts process is in the fake workspace, as after the
    // application has quit.
    source->setLastKnownPodcast(MediaItem{.identity = "Episode",
                                          .bundle = "com.apple.podcasts",
                                          .title = "Episode",
                                          .subtitle = "Show",
                                          .duration = 100,
                                          .remaining = 50,
                                          .playing = false,
                                          .canControl = true});
    // The returned item does not matter here; the call is made for its effect on the remembered
    // episode.
    source->read();
    EXPECT_FALSE(source->podcasts().lastKnown());
}

// The arbitration test builds a new source for each row, so construction alone must not begin to
// listen. The tests pass their requests straight to exchange() instead.
TEST_F(MediaSourceTest, CreatingTheSourceOpensNoPort) {
    EXPECT_FALSE(source->chrome()->listening());
}

// Podcasts' menu bar: "Controls" holds the playback menu.
struct PodcastsMenu {
    // The tree goes from the menu bar through a group and its menu to the entries. addChild
    // returns the new child, which allows the chained calls.
    explicit PodcastsMenu(platform::fake::FakeAccessibility& accessibility) {
        // A test that needs Podcasts to be running must add process 30 to the workspace itself, as
        // only the accessibility side is set up here.
        app = accessibility.addApplication(30);
        auto menuBar = std::make_shared<platform::fake::FakeElement>();
        app->set("AXMenuBar", ElementRef(menuBar));
        // The File group comes first and has an entry called "play" too. A search not limited to
        // the Controls group would return this one.
        menuBar->addChild({{"AXIdentifier", "file_command_group"s}})
            ->addChild()
            ->addChild({{"AXIdentifier", "play"s}});
        auto controls = menuBar->addChild({{"AXIdentifier", "controls_command_group"s}});
        menu = controls->addChild();
        // An entry without an identifier, which the search has to pass over.
        menu->addChild({{"AXTitle", "Untitled"s}});
        // The order counts: the disabled "pause" stands before "play", so a search that ignored
        // the flag would return the wrong entry.
        pause = menu->addChild({{"AXIdentifier", "pause"s}, {"AXEnabled", false}});
        play = menu->addChild({{"AXIdentifier", "play"s}});
        skip = menu->addChild({{"AXIdentifier", "skip_30_sec"s}, {"AXEnabled", true}});
    }
    std::shared_ptr<platform::fake::FakeElement> app, menu, pause, play, skip;
};

TEST_F(MediaSourceTest, PodcastsControlFindsTheFirstEnabledMatchingItem) {
    platform.accessibility.trusted = true;
    PodcastsMenu podcasts(platform.accessibility);
    // The menu's order decides which match is returned, not the order of this set. The std::less<>
    // comparator allows lookups with other string types without building a std::string.
    const std::set<std::string, std::less<>> toggles{"play", "pause", "play_pause"};

    // "pause" is disabled; "play" has no enabled flag, which counts as enabled.
    EXPECT_EQ(PodcastReader::control(podcasts.app, toggles), podcasts.play);
    EXPECT_EQ(PodcastReader::control(podcasts.app, {"skip_30_sec"}), podcasts.skip);
    // A failing enabled read counts as enabled too.
    podcasts.pause->fail("AXEnabled");
    // Now that "pause" counts as enabled it wins over "play", because it comes earlier in the
    // menu.
    EXPECT_EQ(PodcastReader::control(podcasts.app, toggles), podcasts.pause);
    // A non-boolean enabled value is no "false".
    podcasts.pause->set("AXEnabled", "no"s);
    EXPECT_EQ(PodcastReader::control(podcasts.app, {"pause"}), podcasts.pause);
    // No entry has this identifier, so the result is null.
    EXPECT_EQ(PodcastReader::control(podcasts.app, {"rewind_15_sec"}), nullptr);

    // A menu bar attribute of the wrong type is treated like a missing menu and gives null.
    podcasts.app->set("AXMenuBar", "not an element"s);
    EXPECT_EQ(PodcastReader::control(podcasts.app, toggles), nullptr);
}

TEST_F(MediaSourceTest, PodcastsToggleNeedsTrustARunningPodcastsAndAControl) {
    // Fills only the accessibility tree. Podcasts is not in the workspace yet, so the first check
    // fails for that reason although the menu is there.
    PodcastsMenu podcasts(platform.accessibility);
    EXPECT_FALSE(source->canTogglePodcast()); // not running
    // The process number must be the one PodcastsMenu uses, or the menu would not be found.
    platform.workspace.add(30, "com.apple.podcasts"s, "Podcasts"s);
    EXPECT_FALSE(source->canTogglePodcast()); // not trusted
    platform.accessibility.trusted = true;
    EXPECT_TRUE(source->canTogglePodcast());
    // "pause" is disabled from the start, so this takes away the last usable toggle. The skip
    // entry is still enabled but does not count as one.
    podcasts.play->set("AXEnabled", false);
    EXPECT_FALSE(source->canTogglePodcast());
}

struct ActiveCase {
    const char* name;
    std::vector<AudioProcess> sounding;
    // When false, the platform cannot say which application is responsible for a process, and only
    // the identity of the sound stream is left to find it.
    bool knowsResponsibility;
    // The application's process, which for a helper is not the one that makes the sound.
    std::optional<pid_t> expected;
};

TEST_F(MediaSourceTest, ActivePlayerFindsTheSoundingApplication) {
    for (pid_t pid : {vlcPid, chromePid, firefoxPid, toolPid, safariPid})
        run(pid);
    // An identity matches a browser if it is the browser's bundle or continues it after a dot:
    // "com.google.Chrome.helper" leads to Chrome, while "com.google.Chromeless" merely begins with
    // the same letters and leads nowhere. Silent processes, negative ids and applications without
    // a bundle are passed over.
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
    // Set once for all rows, as each row only switches whether the platform may use it. VLC's
    // child is listed too, yet expected to give nothing.
    platform.audioSystem.responsible = {{chromeHelperPid, chromePid}, {vlcChildPid, vlcPid}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.audioSystem.processList = c.sounding;
        platform.audioSystem.knowsResponsibility = c.knowsResponsibility;
        auto active = AudioStatus::activePlayer();
        // Both sides are either present or absent after this, so reading the two values below is
        // valid.
        ASSERT_EQ(active.has_value(), c.expected.has_value());
        if (active)
            EXPECT_EQ(active->pid, *c.expected);
    }
}

TEST_F(MediaSourceTest, IsPlayingAsksForTheProcessOutput) {
    // Firefox sounds while VLC is listed but silent, so an answer based on any sound at all, or on
    // being listed, would be wrong for VLC. Chrome is not in the list and counts as not playing.
    platform.audioSystem.processList = {{vlcPid, false, {}}, {firefoxPid, true, {}}};
    EXPECT_FALSE(AudioStatus::isPlaying(vlcPid));
    EXPECT_TRUE(AudioStatus::isPlaying(firefoxPid));
    EXPECT_FALSE(AudioStatus::isPlaying(chromePid));
}

} // namespace
