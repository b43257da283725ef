/*
 * Checks how a now-playing item for Podcasts is put together from a widget record in a preferences
 * file, an SQLite library, the application's menu and mini player, and the list of sounding
 * processes. PodcastContainer writes the on-disk half into a temporary directory, and the fake
 * platform supplies the rest, including the clock. The fixture points one PodcastReader and one
 * PodcastLibrary at the same container path, so what a test writes there is what their next call
 * finds. Both keep state between calls, a last item and looked-up episodes, so tests that need a
 * clean start build their own instances.
 */
#include "media/PodcastReader.h"

#include "media/PodcastLibrary.h"
#include "platform/fake/FakePlatform.h"
#include "tests/support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sqlite3.h>

using namespace std::string_literals;
using platform::ElementRef;
using platform::fake::FakeElement;

namespace {

// This number ties the fakes together: the workspace entry, the audio process and the
// accessibility tree describe one application only because they share it.
constexpr pid_t podcastsPid = 30;

// Podcasts' shared container in a temporary directory: its preferences file (a binary property
// list holding the widget's JSON) and a small library with the real tables and columns.
class PodcastContainer {
public:
    // Neither an output file stream nor SQLite creates missing parent directories, so both must
    // exist before anything is written.
    PodcastContainer() {
        std::filesystem::create_directories(path() / "Library/Preferences");
        std::filesystem::create_directories(path() / "Documents");
    }

    std::filesystem::path path() const { return directory_.path(); }
    std::filesystem::path library() const { return path() / "Documents/MTLibrary.sqlite"; }

    // Writes the preferences with the widget record, as binary property list.
    void writeWidget(const std::string& json) {
        plist_t preferences = plist_new_dict();
        // The JSON goes in as a data node with an explicit length, not as a string node.
        plist_dict_set_item(preferences, "widgetNowPlayingInfo",
                            plist_new_data(json.data(), json.size()));
        // A second, unrelated key makes the reader pick its record out of a dictionary with other
        // content.
        plist_dict_set_item(preferences, "otherSetting", plist_new_bool(1));
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(preferences, &bytes, &length);
        // A binary property list can contain zero bytes, so the string is built from pointer and
        // length.
        writePreferences(std::string(bytes, length));
        plist_to_bin_free(bytes);
        // The dictionary took ownership of the nodes set into it, so freeing the root frees them
        // too; only the serialized buffer needs its own release.
        plist_free(preferences);
    }

    // Opening truncates, so each call replaces the whole file. The temporary stream closes at the
    // end of the statement, which puts the bytes on disk before the caller reads them.
    void writePreferences(const std::string& bytes) {
        std::ofstream(path() / "Library/Preferences/243LU875E5.groups.com.apple.podcasts.plist",
                      std::ios::binary)
            << bytes;
    }

    // Runs one or more statements on its own short-lived connection, so no lock or open handle
    // outlasts the call. Opening creates the file if it does not exist. The ASSERT macros need a
    // void function, and a failure leaves only this helper: the calling test goes on.
    void execute(const std::string& sql) {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(library().c_str(), &database), SQLITE_OK);
        char* error = nullptr;
        const int status = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error);
        // The message has its own allocation, so it can still be printed after the connection is
        // closed.
        sqlite3_close(database);
        ASSERT_EQ(status, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }

    // Each row covers one fallback. Episode 1 is complete, episode 2 has only the iTunes title and
    // a template with an unusable scheme, episode 3 belongs to a show with neither title nor
    // template, and episode 4 has an empty title. The tables are created unconditionally, so a
    // second call needs the old file removed first.
    void createLibrary() {
        execute("CREATE TABLE ZMTPODCAST (Z_PK INTEGER PRIMARY KEY, ZTITLE VARCHAR,"
                " ZARTWORKTEMPLATEURL VARCHAR, ZIMAGEURL VARCHAR);"
                "CREATE TABLE ZMTEPISODE (Z_PK INTEGER PRIMARY KEY, ZPODCAST INTEGER,"
                " ZTITLE VARCHAR, ZITUNESTITLE VARCHAR, ZARTWORKTEMPLATEURL VARCHAR,"
                " ZSTORETRACKID INTEGER, ZUUID VARCHAR, ZGUID VARCHAR);"
                "INSERT INTO ZMTPODCAST VALUES (1, 'The Show',"
                " 'https://is1.example.com/show/{w}x{h}{c}.{f}', 'https://example.com/show.jpg');"
                "INSERT INTO ZMTPODCAST VALUES (2, NULL, NULL, 'http://example.com/plain.jpg');"
                "INSERT INTO ZMTEPISODE VALUES (1, 1, 'First Episode', NULL, NULL, 1000123,"
                " 'UUID-1', 'guid-1');"
                "INSERT INTO ZMTEPISODE VALUES (2, 1, NULL, 'Store Title',"
                " 'ftp://example.com/{w}.jpg', 1000124, 'UUID-2', 'guid-2');"
                "INSERT INTO ZMTEPISODE VALUES (3, 2, 'Lonely Episode', NULL, NULL, 1000125,"
                " 'UUID-3', 'guid-3');"
                "INSERT INTO ZMTEPISODE VALUES (4, 1, '', NULL, NULL, 1000126, 'UUID-4', 'g4');");
    }

private:
    testing_support::TemporaryDirectory directory_;
};

class PodcastReaderTest : public ::testing::Test {
protected:
    // Podcasts is the only application added, which is what lets read() take the front of the
    // list.
    PodcastReaderTest() { platform.workspace.add(podcastsPid, "com.apple.podcasts"s, "Podcasts"s); }

    std::optional<MediaItem> read() { return reader.read(platform.workspace.applications.front()); }

    // Replaces the whole process list, so a later call with false undoes an earlier one with true.
    void sounding(bool on) { platform.audioSystem.processList = {{podcastsPid, on, std::nullopt}}; }

    // Podcasts' playback menu offering one play/pause item.
    void offerInMenu(const std::string& identifier) {
        auto application = platform.accessibility.addApplication(podcastsPid);
        auto menuBar = std::make_shared<FakeElement>();
        application->set("AXMenuBar", ElementRef(menuBar));
        menuBar->addChild({{"AXIdentifier", "controls_command_group"s}})
            ->addChild()
            ->addChild({{"AXIdentifier", identifier}});
    }

    // Declared first, so it is built before the reader and the library and destroyed after them.
    platform::fake::FakePlatform platform;
    // Must stay above the reader and the library, whose initializers call path() on it.
    PodcastContainer container;
    PodcastReader reader{container.path().string()};
    PodcastLibrary library{container.path().string()};
};

// One reader serves all cases, so it also has to notice that the preferences file was rewritten
// between reads.
TEST_F(PodcastReaderTest, EpisodeFromTheLibraryByTheWidgetsIdentifiers) {
    container.createLibrary();
    struct Case {
        const char* name;
        std::string ids;
        std::string identity;
        std::string title;
        std::string show;
        std::optional<std::string> artwork;
    };
    // In the first case the two identifiers name different rows: adamId 1000123 is episode 1 and
    // guid-3 is episode 3, and the title shows that adamId decided. The identity joins both values
    // with a colon, adamId first, although the JSON lists guid first. Artwork comes from the
    // show's template with its placeholders filled in, giving 384x384bb.jpg. Episode 3's show has
    // no title and only a plain http image, hence the application's name and no artwork.
    const Case cases[] = {
        {"store id wins over guid", R"({"guid":"guid-3","adamId":"1000123"})", "1000123:guid-3",
         "First Episode", "The Show", "https://is1.example.com/show/384x384bb.jpg"},
        {"uuid", R"({"uuid":"UUID-3"})", "UUID-3", "Lonely Episode", "Apple Podcasts",
         std::nullopt},
        {"episode uuid; store title, non-https template skipped", R"({"episodeUuid":"UUID-2"})",
         "UUID-2", "Store Title", "The Show", "https://is1.example.com/show/384x384bb.jpg"},
        {"guid", R"({"guid":"guid-1"})", "guid-1", "First Episode", "The Show",
         "https://is1.example.com/show/384x384bb.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record says paused, and no menu or sound contradicts it, so the 600 seconds are
        // expected back unchanged.
        container.writeWidget(R"({"currentEpisodeID":)" + c.ids +
                              R"(,"duration":1800,"timeRemaining":600,"isPlaying":false})");
        const auto item = read();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->identity, c.identity);
        EXPECT_EQ(item->title, c.title);
        EXPECT_EQ(item->subtitle, c.show);
        EXPECT_EQ(item->artworkURL, c.artwork);
        EXPECT_EQ(item->bundle, "com.apple.podcasts");
        EXPECT_DOUBLE_EQ(item->duration, 1800);
        EXPECT_DOUBLE_EQ(item->remaining, 600);
        EXPECT_FALSE(item->playing);
    }
}

TEST_F(PodcastReaderTest, EpisodeIsCachedAndLookedUpReadOnly) {
    container.createLibrary();
    const auto first = library.episode({{"adamId", "1000123"}});
    ASSERT_TRUE(first);
    const auto modified = std::filesystem::last_write_time(container.library());
    // With the file gone, only a remembered result can answer the repeated lookup.
    std::filesystem::remove(container.library());
    const auto cached = library.episode({{"adamId", "1000123"}});
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->title, "First Episode");
    // These identifiers were not asked for before, so the lookup has to go to the missing file. It
    // must fail without leaving an empty database behind, which a default SQLite open would do.
    EXPECT_FALSE(library.episode({{"adamId", "1000124"}}));
    EXPECT_FALSE(std::filesystem::exists(container.library())) << "never created";

    container.createLibrary();
    const auto before = std::filesystem::last_write_time(container.library());
    // This key is new to the library object, so the lookup really reads the recreated file. It
    // names the row that adamId 1000124 could not reach while the file was missing.
    EXPECT_TRUE(library.episode({{"guid", "guid-2"}}));
    EXPECT_EQ(std::filesystem::last_write_time(container.library()), before);
    (void)modified;
}

// What the library cannot answer costs details, never the read.
TEST_F(PodcastReaderTest, LibraryProblemsGiveNoEpisode) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> ids;
    };
    container.createLibrary();
    // The first case carries the number of an existing episode, but under a key the library does
    // not use. UUID-4 does exist, yet its title is empty and it has no iTunes title to fall back
    // on. The last two values would match every row or drop the table if they were pasted into the
    // statement; compared as plain text they match nothing.
    const Case cases[] = {
        {"no known key", {{"storeId", "1000123"}}},
        {"no such row", {{"adamId", "42"}}},
        {"empty title", {{"uuid", "UUID-4"}}},
        {"SQL in the value", {{"uuid", "x' OR '1'='1"}}},
        {"SQL ending the statement", {{"guid", "x'; DROP TABLE ZMTEPISODE; --"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(library.episode(c.ids));
    }
    EXPECT_TRUE(library.episode({{"uuid", "UUID-1"}})) << "the table is still there";

    // The fixture's library has just found UUID-1 and could answer from memory, so each damaged
    // file below gets a new instance.
    PodcastLibrary missingTable(container.path().string());
    container.execute("DROP TABLE ZMTPODCAST;");
    EXPECT_FALSE(missingTable.episode({{"uuid", "UUID-1"}}));

    PodcastLibrary notADatabase(container.path().string());
    std::ofstream(container.library(), std::ios::trunc) << "not a database";
    EXPECT_FALSE(notADatabase.episode({{"uuid", "UUID-1"}}));
}

TEST_F(PodcastReaderTest, LibraryLockedByAWriterIsWaitedForBriefly) {
    container.createLibrary();
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(container.library().c_str(), &writer), SQLITE_OK);
    // An exclusive transaction in SQLite's default journal mode keeps other connections from
    // reading, not just from writing.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(library.episode({{"uuid", "UUID-1"}}));
    // A liveness check: the busy timeout is 100 ms, so this never approaches seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    sqlite3_exec(writer, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    // The same identifiers succeed once the lock is gone, so the failed lookup must not have been
    // remembered.
    EXPECT_TRUE(library.episode({{"uuid", "UUID-1"}}));
}

// Covers the order in which sources decide the play state, and which field the remaining time then
// comes from.
TEST_F(PodcastReaderTest, RemainingTimeAndPlayState) {
    struct Case {
        const char* name;
        std::string widget;
        std::optional<std::string> menu; // the play/pause item the menu offers
        bool sounding;
        bool playing;
        double remaining;
    };
    // The menu names the action on offer, so "pause" means playing and "play" means paused, and
    // either one overrides sound and widget. Without such an item, sound means playing, but
    // silence proves nothing: the first case stays playing on the widget's word alone. While
    // playing, the predicted end gives 90 and the stored 500 is ignored; while paused it is the
    // other way round.
    const Case cases[] = {
        {"playing: the predicted end decides",
         R"("isPlaying":true,"timeRemaining":500,)"
         R"("predictedCompletionDate":PREDICTED)",
         std::nullopt, false, true, 90},
        {"paused: the time remaining",
         R"("isPlaying":false,"timeRemaining":500,)"
         R"("predictedCompletionDate":PREDICTED)",
         std::nullopt, false, false, 500},
        {"a past prediction floors at 0", R"("isPlaying":true,"predictedCompletionDate":1)",
         std::nullopt, false, true, 0},
        {"the menu's pause wins over the widget", R"("isPlaying":false)", "pause"s, false, true, 0},
        {"the menu's play wins over sound", R"("isPlaying":true)", "play"s, true, false, 0},
        {"without a menu, sound wins", R"("isPlaying":false)", std::nullopt, true, true, 0},
        {"play_pause says nothing", R"("isPlaying":true)", "play_pause"s, false, true, 0},
        {"nothing known: paused", R"("duration":null)", std::nullopt, false, false, 0},
    };
    // Taken from the fixture's clock but read under each case's own platform, so the two clocks
    // must agree within the tolerance used below.
    const double predicted = platform::secondsSinceReferenceDate(platform.clock.now()) + 90;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::fake::FakePlatform fresh;
        fresh.workspace.add(podcastsPid, "com.apple.podcasts"s, "Podcasts"s);
        // Trust is granted only to cases with a menu, so the others have to manage without
        // accessibility.
        fresh.accessibility.trusted = c.menu.has_value();
        fresh.audioSystem.processList = {{podcastsPid, c.sounding, std::nullopt}};
        if (c.menu) {
            auto menuBar = std::make_shared<FakeElement>();
            fresh.accessibility.addApplication(podcastsPid)->set("AXMenuBar", ElementRef(menuBar));
            menuBar->addChild({{"AXIdentifier", "controls_command_group"s}})
                ->addChild()
                ->addChild({{"AXIdentifier", *c.menu}});
        }
        // The cases are const, so the placeholder is replaced in a copy. It stands unquoted in the
        // JSON, which makes the inserted value a number.
        std::string widget = c.widget;
        if (auto at = widget.find("PREDICTED"); at != std::string::npos)
            widget.replace(at, 9, std::to_string(predicted));
        // No library is created here and the identifier matches nothing, so the title falls back
        // to the application's name and the subtitle to the play state.
        container.writeWidget(R"({"currentEpisodeID":{"uuid":"none"},)" + widget + "}");
        // A new reader per case keeps the last item of one case from showing up in the next.
        PodcastReader caseReader(container.path().string());
        const auto item = caseReader.read(fresh.workspace.applications.front());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->playing, c.playing);
        EXPECT_NEAR(item->remaining, c.remaining, 0.01);
        EXPECT_EQ(item->title, "Apple Podcasts");
        EXPECT_EQ(item->subtitle, c.playing ? "Podcast playing" : "Podcast paused");
    }
}

TEST_F(PodcastReaderTest, WithoutWidgetTheMiniPlayerOrTheLastItemOrNothing) {
    // Must come first: once a read has produced an item, the reader has something to fall back on.
    EXPECT_FALSE(read()) << "no widget, no trust, nothing sounding";

    sounding(true);
    auto item = read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Apple Podcasts");
    EXPECT_EQ(item->subtitle, "Podcast playing");
    // With no episode known, the title doubles as the identity.
    EXPECT_EQ(item->identity, "Apple Podcasts");
    EXPECT_FALSE(item->canControl);

    // The mini player names the episode.
    platform.accessibility.trusted = true;
    auto window = std::make_shared<FakeElement>(FakeElement::Attributes{{"AXRole", "AXWindow"s}});
    platform.accessibility.addApplication(podcastsPid)
        ->set("AXWindows", std::vector<ElementRef>{window});
    // addChild returns the new child, so content is the inner group with the identifier, not the
    // outer one.
    auto content = window->addChild({{"AXRole", "AXGroup"s}})
                       ->addChild({{"AXRole", "AXGroup"s},
                                   {"AXIdentifier", "podcasts.miniPlayer.contentView.main"s}});
    content
        ->addChild(
            {{"AXRole", "AXGroup"s}, {"AXIdentifier", "podcasts.miniPlayer.metadataRegion"s}})
        ->addChild({{"AXRole", "AXGenericElement"s}, {"AXDescription", "Mini Episode"s}});
    // Sound is still on, so the only change is the readable window. The episode moves into the
    // title, the application's name moves down to the subtitle, and the item becomes controllable.
    item = read();
    EXPECT_EQ(item->title, "Mini Episode");
    EXPECT_EQ(item->subtitle, "Apple Podcasts");
    EXPECT_EQ(item->identity, "Mini Episode");
    EXPECT_TRUE(item->canControl);

    // Then the window closes and the sound stops: the last item keeps its title.
    window->set("AXChildren", std::vector<ElementRef>{});
    // Window content and sound are both gone now, so the title can only come from the item
    // remembered from the previous read.
    sounding(false);
    item = read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Mini Episode");
    EXPECT_FALSE(item->playing);
}

// Preferences that are not what Podcasts writes read as no widget.
TEST_F(PodcastReaderTest, BrokenPreferencesGiveNoWidget) {
    // Asks for the widget directly, because read() could hide a rejected record behind the menu or
    // sound fallbacks.
    const auto widgetOf = [this] { return reader.widget(); };
    EXPECT_FALSE(widgetOf()) << "no file";

    container.writePreferences("");
    EXPECT_FALSE(widgetOf());
    // The header is that of a binary property list, so a check of the first bytes alone would
    // accept it.
    container.writePreferences("bplist00 and then nonsense");
    EXPECT_FALSE(widgetOf());

    // A well-formed property list that even contains the key's name, but as an array element.
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string("widgetNowPlayingInfo"));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(list, &bytes, &length);
    container.writePreferences(std::string(bytes, length));
    plist_to_bin_free(bytes);
    plist_free(list);
    EXPECT_FALSE(widgetOf()) << "top level is not a map";

    // In turn: no JSON, JSON that is not an object, an object without the episode identifiers, and
    // identifiers that are a string instead of a map.
    for (const char* json :
         {"not json", "[1,2]", R"({"duration":5})", R"({"currentEpisodeID":"adamId"})"}) {
        container.writeWidget(json);
        EXPECT_FALSE(widgetOf()) << json;
    }

    // A record that breaks the declared types is no record at all, whichever key breaks it.
    for (const char* json :
         {R"({"currentEpisodeID":{"adamId":1000123}})",
          R"({"currentEpisodeID":{"adamId":"1","guid":7}})",
          R"({"currentEpisodeID":{"adamId":"1"},"duration":"x"})",
          R"({"currentEpisodeID":{"adamId":"1"},"timeRemaining":[12]})",
          R"({"currentEpisodeID":{"adamId":"1"},"isPlaying":1})",
          R"({"currentEpisodeID":{"adamId":"1"},"predictedCompletionDate":true})",
          R"({"currentEpisodeID":null})"}) {
        container.writeWidget(json);
        EXPECT_FALSE(widgetOf()) << json;
    }
    // Contrast this with a valid record whose episode is unknown, which still gives a generic
    // item. A rejected record counts as absent, so read() has nothing to report.
    container.writeWidget(R"({"currentEpisodeID":{"adamId":1000123}})");
    EXPECT_FALSE(read()) << "no record, no trust, nothing sounding: no generic item";

    // Null optional keys are missing details; unknown keys are ignored.
    container.writeWidget(R"({"currentEpisodeID":{"adamId":"1"},"duration":null,)"
                          R"("isPlaying":null,"timeRemaining":12.5,"newerKey":[1]})");
    const auto widget = widgetOf();
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->currentEpisodeID, (std::map<std::string, std::string>{{"adamId", "1"}}));
    // An explicit null leaves the optional empty. It does not become 0 or false, which would be
    // mistaken for real values.
    EXPECT_FALSE(widget->duration);
    EXPECT_FALSE(widget->isPlaying);
    EXPECT_EQ(widget->timeRemaining, 12.5);

    // An XML property list is read as well.
    container.writePreferences(
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        R"(<key>widgetNowPlayingInfo</key><data>eyJjdXJyZW50RXBpc29kZUlEIjp7InV1aWQiOiJVIn19</data>)"
        R"(</dict></plist>)");
    // Checked before the next line, which dereferences the optional and would throw if the uuid
    // key were missing.
    ASSERT_TRUE(widgetOf());
    EXPECT_EQ(widgetOf()->currentEpisodeID.at("uuid"), "U");
}

} // namespace
