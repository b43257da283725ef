// IINAMedia against a scripted stand-in for mpv's IPC server: how replies become an item, which
// commands are sent, and how broken or hostile peers are survived.
#include "players/IINAMedia.h"
#include "players/ShortPath.h"
#include "tests/players/PlayersTestSupport.h"
#include "tests/players/ScriptedMpvServer.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using nlohmann::json;
using players_test::ScriptedMpvServer;
using players_test::TemporaryDirectory;

namespace {

using Properties = std::map<std::string, json>;

// A healthy player in the middle of a three-entry playlist: positions count from 0, so 1 has a
// neighbour on both sides. With 50 of 200 seconds played, 150 remain.
Properties playingProperties(const std::string& path) {
    return {
        {"path", path},        {"media-title", "Song"},
        {"duration", 200.0},   {"time-pos", 50.0},
        {"pause", false},      {"paused-for-cache", false},
        {"speed", 1.25},       {"playlist-pos", 1},
        {"playlist-count", 3}, {"metadata", {{"artist", "Band"}, {"title", "Song"}}},
        {"seekable", true},    {"idle-active", false},
    };
}

// Matches the main values of playingProperties, built by hand for control and seek. The identity
// has to be "iina:" plus the path, as that ties the item to the file the player reports.
MediaItem itemPlaying(const std::string& path, bool playing) {
    return MediaItem{.identity = "iina:" + path,
                     .bundle = "com.colliderli.iina",
                     .title = "Song",
                     .subtitle = "Band",
                     .duration = 200,
                     .remaining = 150,
                     .playing = playing,
                     .canControl = true};
}

// A socket bound at the path but not yet listening.
int boundSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct is zeroed and one byte is held back, so the path stays null-terminated even when
    // it is cut.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding creates the socket file, owned by the user this process runs as. On failure the
    // descriptor is closed and -1 returned.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Uses the steady clock, so a change of the system time cannot distort the measured span.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class IINAMediaRules : public ::testing::Test {
protected:
    TemporaryDirectory dir;
    // Both paths are built from dir, so dir has to stay declared above them.
    std::string socket = dir.file("iina.sock");
    std::string media = dir.file("song.flac");

    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        // The file must exist for the local artwork URL and the fallback title. Its content is not
        // decoded, so plain text will do.
        std::ofstream(media) << "not really audio";
    }
};

TEST_F(IINAMediaRules, ReadsEveryPropertyIntoTheItem) {
    ScriptedMpvServer server(socket, ScriptedMpvServer::answering(playingProperties(media)));
    ASSERT_TRUE(server.listening());
    auto item = IINAMedia(socket).read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "iina:" + media);
    EXPECT_EQ(item->bundle, "com.colliderli.iina");
    EXPECT_EQ(item->title, "Song");
    EXPECT_EQ(item->subtitle, "Band");
    EXPECT_EQ(item->duration, 200);
    EXPECT_EQ(item->remaining, 150);
    EXPECT_TRUE(item->playing);
    EXPECT_TRUE(item->canControl);
    EXPECT_EQ(item->playbackRate, 1.25);
    EXPECT_FALSE(item->artworkURL);
    ASSERT_TRUE(item->desktop);
    EXPECT_EQ(*item->desktop, (DesktopMedia::Controls{true, true, true}));
    EXPECT_EQ(item->localArtworkURL, "file://" + media);

    // One connection, twelve pipelined queries numbered in the fixed order.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 12u);
    // The ids follow this order, so a property added or moved shifts the numbers that other tests
    // write by hand: 0 is path, 4 is pause and 9 is metadata.
    const char* names[] = {"path",           "media-title",      "duration", "time-pos",
                           "pause",          "paused-for-cache", "speed",    "playlist-pos",
                           "playlist-count", "metadata",         "seekable", "idle-active"};
    for (std::size_t id = 0; id < 12; ++id) {
        EXPECT_EQ(requests[id]["request_id"], id);
        EXPECT_EQ(requests[id]["command"], json::array({"get_property", names[id]}));
    }
}

TEST_F(IINAMediaRules, ReadRulesForMissingAndUnusualValues) {
    // Each case alters a healthy set of properties and checks the item, or the lack of one, that
    // read makes from it.
    struct Case {
        const char* name;
        std::function<void(Properties&)> change;
        std::function<void(const std::optional<MediaItem>&)> check;
    };
    // A lambda can capture a local variable but not a data member by name, hence the local copy.
    const std::string media = this->media;
    const Case cases[] = {
        {"idle player gives nothing although other properties answer",
         [](Properties& p) { p["idle-active"] = true; },
         [](const auto& item) { EXPECT_FALSE(item); }},
        {"no path gives nothing", [](Properties& p) { p.erase("path"); },
         [](const auto& item) { EXPECT_FALSE(item); }},
        {"empty path gives nothing", [](Properties& p) { p["path"] = ""; },
         [](const auto& item) { EXPECT_FALSE(item); }},
        {"pause that is not a boolean gives nothing", [](Properties& p) { p["pause"] = "no"; },
         [](const auto& item) { EXPECT_FALSE(item); }},
        {"readable file without a media title is named after the file",
         [](Properties& p) { p.erase("media-title"); },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->title, "song.flac");
         }},
        {"network stream without a media title is called IINA",
         [](Properties& p) {
             // The path is not a readable file, so no file name is taken from it and the title
             // falls back to the application's name.
             p.erase("media-title");
             p["path"] = "https://radio.example/stream";
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->title, "IINA");
             EXPECT_EQ(item->identity, "iina:https://radio.example/stream");
             EXPECT_FALSE(item->localArtworkURL);
         }},
        {"missing files have no local artwork",
         [](Properties& p) { p["path"] = "music/song.flac"; },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_FALSE(item->localArtworkURL);
         }},
        // The scripted player is this process: a path relative to its folder reaches the file.
        {"a relative path is taken from the player's folder",
         [relative = std::filesystem::relative(media).string()](Properties& p) {
             p["path"] = relative;
         },
         [media](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->localArtworkURL, "file://" + media);
         }},
        {"metadata key in capitals supplies the artist",
         [](Properties& p) {
             p["metadata"] = {{"ARTIST", "Loud Band"}};
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->subtitle, "Loud Band");
         }},
        {"metadata with a value that is not text is not used",
         [](Properties& p) {
             // The numeric track spoils the whole map, so even the valid artist beside it is
             // dropped.
             p["metadata"] = {{"artist", "Band"}, {"track", 3}};
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->subtitle, "IINA");
         }},
        {"no artist falls back to IINA", [](Properties& p) { p["metadata"] = json::object(); },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->subtitle, "IINA");
         }},
        {"buffering stops the clock although not paused",
         [](Properties& p) { p["paused-for-cache"] = true; },
         [](const auto& item) {
             ASSERT_TRUE(item);
             // The item still counts as playing; the rate of 0 is what keeps the clock from
             // running on.
             EXPECT_TRUE(item->playing);
             EXPECT_EQ(item->playbackRate, 0);
         }},
        {"paused item; speed missing means rate 1",
         [](Properties& p) {
             p["pause"] = true;
             p.erase("speed");
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_FALSE(item->playing);
             EXPECT_EQ(item->playbackRate, 1);
         }},
        {"live stream with duration 0 cannot seek although seekable",
         [](Properties& p) { p["duration"] = 0; },
         [](const auto& item) {
             ASSERT_TRUE(item);
             // Seeking needs a known duration as well as the seekable flag. With 50 seconds
             // elapsed of 0, the rest stops at 0 instead of -50.
             EXPECT_FALSE(item->desktop->seek);
             EXPECT_EQ(item->remaining, 0);
         }},
        {"absurd duration counts as unknown", [](Properties& p) { p["duration"] = 2e7; },
         [](const auto& item) {
             ASSERT_TRUE(item);
             // 20,000,000 lies above the limit of 10,000,000 that the DesktopTimeline tests pin
             // down, so it becomes 0 and seeking goes with it.
             EXPECT_EQ(item->duration, 0);
             EXPECT_FALSE(item->desktop->seek);
         }},
        {"missing time position leaves the whole duration",
         [](Properties& p) { p.erase("time-pos"); },
         [](const auto& item) {
             ASSERT_TRUE(item);
             // The elapsed time counts as 0 here, so 200 - 0 remains.
             EXPECT_EQ(item->remaining, 200);
         }},
        {"first playlist entry has no previous", [](Properties& p) { p["playlist-pos"] = 0; },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(*item->desktop, (DesktopMedia::Controls{true, false, true}));
         }},
        {"last playlist entry has no next", [](Properties& p) { p["playlist-pos"] = 2; },
         [](const auto& item) {
             ASSERT_TRUE(item);
             // Position 2 plus 1 equals the count of 3, so nothing follows.
             EXPECT_EQ(*item->desktop, (DesktopMedia::Controls{true, true, false}));
         }},
        {"single file offers neither; unknown seekable means no seeking",
         [](Properties& p) {
             p["playlist-pos"] = 0;
             p["playlist-count"] = 1;
             p.erase("seekable");
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(*item->desktop, (DesktopMedia::Controls{false, false, false}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that one case's change does not reach the next.
        Properties properties = playingProperties(media);
        c.change(properties);
        ScriptedMpvServer server(socket, ScriptedMpvServer::answering(properties));
        ASSERT_TRUE(server.listening());
        c.check(IINAMedia(socket).read());
        // The next server binds to the same path, and bind fails while a socket file is still
        // there.
        unlink(socket.c_str());
    }
}

TEST_F(IINAMediaRules, FirstArtistKeyInTheOrderSentWins) {
    // Raw text, so the keys arrive in exactly this order.
    ScriptedMpvServer server(socket, [&](int fd, const std::vector<json>&) {
        // Answers only the path, pause and metadata queries, which is enough for an item; the
        // other nine values count as missing.
        std::string reply;
        reply += R"({"request_id":0,"data":")" + media + R"(","error":"success"})" + "\n";
        reply += R"({"request_id":4,"data":true,"error":"success"})"
                 "\n";
        // Two keys spell artist when case is ignored. The earlier one wins: the all-lowercase
        // spelling has no priority, and neither has the value that sorts first.
        reply += R"({"request_id":9,"data":{"Title":"x","Artist":"Zebra","artist":"Aardvark"},)"
                 R"("error":"success"})"
                 "\n";
        ScriptedMpvServer::write(fd, reply);
    });
    auto item = IINAMedia(socket).read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->subtitle, "Zebra");
}

TEST_F(IINAMediaRules, EventsSplitLinesAndStrayIdsAreSurvived) {
    ScriptedMpvServer server(socket, [&](int fd, const std::vector<json>& requests) {
        // An event has no request_id, so it cannot answer a query.
        std::string reply = R"({"event":"property-change","name":"pause"})"
                            "\n";
        // Valid ids run from 0 to 11, so 12 is one past the end.
        reply += R"({"request_id":12,"data":"/elsewhere","error":"success"})"
                 "\n";
        // Below the range of ids, so it belongs to no query either.
        reply += R"({"request_id":-1,"data":"/elsewhere","error":"success"})"
                 "\n";
        // The right number but as text, which does not count as an id. If accepted, it would stand
        // for the path.
        reply += R"({"request_id":"0","data":"/elsewhere","error":"success"})"
                 "\n";
        // Not JSON at all, yet it ends with a newline, so just this line is lost.
        reply += "{garbage\n";
        auto properties = playingProperties(media);
        for (const auto& request : requests) {
            auto name = request["command"][1].get<std::string>();
            reply += ScriptedMpvServer::successReply(request["request_id"], properties[name]);
            reply += R"({"event":"seek"})"
                     "\n";
        }
        // Dribble it out in pieces that cut lines apart.
        for (std::size_t at = 0; at < reply.size(); at += 37) {
            // The last piece is whatever is left, since substr stops at the end of the string.
            ScriptedMpvServer::write(fd, reply.substr(at, 37));
            // The short pause makes it likely that the reader receives the pieces one by one and
            // has to join them itself.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    auto item = IINAMedia(socket).read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "iina:" + media);
    EXPECT_EQ(item->title, "Song");
    EXPECT_EQ(item->remaining, 150);
}

TEST_F(IINAMediaRules, HostilePeersGiveNothingWithinTheDeadline) {
    struct Case {
        const char* name;
        ScriptedMpvServer::Behaviour behaviour;
    };
    auto endless = [](int fd, const std::vector<json>&) {
        // No newline ever comes: 200 blocks of 65,536 bytes make one unfinished line of about 13
        // MB.
        std::string junk(65536, 'x');
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that
        // would end the test program. The loop stops at that error.
        for (int i = 0; i < 200; ++i)
            if (send(fd, junk.data(), junk.size(), MSG_NOSIGNAL) <= 0)
                return;
    };
    // Unlike the junk above, each line is valid, but 2,000 lines sent 400 times are 800,000 events
    // and not one reply.
    auto endlessEvents = [](int fd, const std::vector<json>&) {
        std::string events;
        for (int i = 0; i < 2000; ++i)
            events += R"({"event":"audio-reconfig"})"
                      "\n";
        for (int i = 0; i < 400; ++i)
            if (send(fd, events.data(), events.size(), MSG_NOSIGNAL) <= 0)
                return;
    };
    // One byte every 50 ms for 3 seconds: no single wait gets near 0.5 s, so the limit has to
    // cover the whole read and not each receive.
    auto trickle = [](int fd, const std::vector<json>&) {
        for (int i = 0; i < 60; ++i) {
            if (send(fd, "{", 1, MSG_NOSIGNAL) <= 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
    // Stays quiet for three times the deadline before the handler returns.
    auto silent = [](int, const std::vector<json>&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    };
    auto garbage = [](int fd, const std::vector<json>&) {
        // The length is passed because the text starts with a zero byte, which would otherwise end
        // it at once. The last two lines are valid JSON but not objects.
        ScriptedMpvServer::write(fd, std::string("\x00\xff\xfe{]\n\n[1,2]\nnull\n", 18));
    };
    const Case cases[] = {{"endless data", endless},
                          {"endless events", endlessEvents},
                          {"slow trickle", trickle},
                          {"silence", silent},
                          {"garbage", garbage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMpvServer server(socket, c.behaviour);
        ASSERT_TRUE(server.listening());
        // Taken once the server listens, so its setup does not count against the limit.
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(IINAMedia(socket).read());
        // 0.5 s deadline for the replies, with room for a loaded machine.
        EXPECT_LT(secondsSince(start), 1.5);
        unlink(socket.c_str());
    }
}

TEST_F(IINAMediaRules, CommandsAreSentOnlyWhileThePlayerStillPlaysTheItem) {
    struct Case {
        const char* name;
        PlaybackCommand command;
        std::optional<bool> play;
        bool itemPlaying;
        json expected;
    };
    // Setting pause to true stops the player, so the wished value is sent inverted. In the third
    // row the item plays and play is wished: flipping would send true, the wish sends false.
    const Case cases[] = {
        {"toggle pauses what plays", PlaybackCommand::toggle, std::nullopt, true,
         json::array({"set_property", "pause", true})},
        {"toggle resumes what is paused", PlaybackCommand::toggle, std::nullopt, false,
         json::array({"set_property", "pause", false})},
        {"a wished state wins over the item's", PlaybackCommand::toggle, true, true,
         json::array({"set_property", "pause", false})},
        {"back", PlaybackCommand::back, std::nullopt, true, json::array({"playlist-prev", "weak"})},
        {"forward", PlaybackCommand::forward, std::nullopt, true,
         json::array({"playlist-next", "weak"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMpvServer server(socket, ScriptedMpvServer::answering(playingProperties(media)));
        EXPECT_TRUE(
            IINAMedia(socket).control(itemPlaying(media, c.itemPlaying), c.command, c.play));
        auto requests = server.requests();
        // First the current path is asked for, then the command is sent. Numbering starts at 0
        // again for the second step.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0]["command"], json::array({"get_property", "path"}));
        EXPECT_EQ(requests[1]["command"], c.expected);
        EXPECT_EQ(requests[1]["request_id"], 0);
        unlink(socket.c_str());
    }

    // One server handles the remaining checks, so its request list grows from call to call.
    ScriptedMpvServer server(socket, ScriptedMpvServer::answering(playingProperties(media)));
    EXPECT_EQ(IINAMedia(socket).seek(itemPlaying(media, true), 42.5), 42.5);
    ASSERT_EQ(server.requests().size(), 2u);
    // The time is measured from the start of the file, and exact asks mpv not to settle for a
    // nearby keyframe.
    EXPECT_EQ(server.requests()[1]["command"], json::array({"seek", 42.5, "absolute+exact"}));

    // Another file now: nothing is sent.
    auto elsewhere = itemPlaying(dir.file("other.flac"), true);
    // The server keeps reporting song.flac, so both calls end after asking for the path: 2
    // requests before plus 1 and 1 make 4.
    EXPECT_FALSE(IINAMedia(socket).control(elsewhere, PlaybackCommand::toggle, std::nullopt));
    EXPECT_FALSE(IINAMedia(socket).seek(elsewhere, 10));
    EXPECT_EQ(server.requests().size(), 4u); // only the two identity checks
}

TEST_F(IINAMediaRules, ACommandThatFailsIsReportedAsFailed) {
    ScriptedMpvServer server(socket, [&](int fd, const std::vector<json>& requests) {
        // The identity check gets a good answer, so the failure comes from the command that
        // follows.
        if (requests.size() == 1 && requests[0]["command"][0] == "get_property")
            return ScriptedMpvServer::write(fd, ScriptedMpvServer::successReply(0, media));
        ScriptedMpvServer::write(fd, R"({"request_id":0,"error":"invalid parameter"})"
                                     "\n");
    });
    EXPECT_FALSE(IINAMedia(socket).control(itemPlaying(media, true), PlaybackCommand::forward,
                                           std::nullopt));
    // A failed seek gives back no position, rather than the one asked for.
    EXPECT_FALSE(IINAMedia(socket).seek(itemPlaying(media, true), 10));
}

// The checks on the socket's folder, the socket and the path, each against a server that would
// otherwise answer well.
TEST_F(IINAMediaRules, UnsafeSocketsAreTreatedAsNoPlayer) {
    struct Case {
        const char* name;
        // Prepares the situation and returns the socket path to read.
        std::function<std::string(const std::string& safeDir)> arrange;
    };
    const Case cases[] = {
        {"folder open to others",
         [](const std::string& safe) {
             chmod(safe.c_str(), 0755);
             return safe + "/iina.sock";
         }},
        {"folder readable by the group",
         [](const std::string& safe) {
             // Read access for the group is enough for a refusal, although the group can neither
             // write to the folder nor enter it.
             chmod(safe.c_str(), 0740);
             return safe + "/iina.sock";
         }},
        {"folder of another user",
         [](const std::string& safe) {
             // Giving a file to another user takes root rights, so this step depends on them.
             EXPECT_EQ(chown(safe.c_str(), 65534, 65534), 0);
             return safe + "/iina.sock";
         }},
        {"folder replaced by a link to a safe folder",
         [](const std::string& safe) {
             // The target is the folder that has just been accepted, so the link itself is the
             // reason for the refusal.
             std::string link = safe + "-link";
             EXPECT_EQ(symlink(safe.c_str(), link.c_str()), 0);
             return link + "/iina.sock";
         }},
        {"socket of another user",
         [](const std::string& safe) {
             // The folder stays ours and private, so the owner of the socket file has to be
             // checked on its own.
             EXPECT_EQ(lchown((safe + "/iina.sock").c_str(), 65534, 65534), 0);
             return safe + "/iina.sock";
         }},
        {"not a socket",
         [](const std::string& safe) {
             // A regular file in the same private folder, so its type is what is wrong.
             std::string file = safe + "/plain";
             std::ofstream(file) << "x";
             return file;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's index names the folder, so that what one row changes does not reach the next.
        // Taking the address works because c is a reference into the array.
        std::string safe = dir.file(std::string("safe-") + std::to_string(&c - cases));
        ASSERT_EQ(mkdir(safe.c_str(), 0700), 0);
        ScriptedMpvServer server(safe + "/iina.sock",
                                 ScriptedMpvServer::answering(playingProperties(media)));
        ASSERT_TRUE(server.listening());
        // Read once before arrange changes anything, so that the refusal below can be put down to
        // that change.
        ASSERT_TRUE(IINAMedia(safe + "/iina.sock").read()) << "the server itself answers";
        std::string path = c.arrange(safe);
        EXPECT_FALSE(IINAMedia(path).read());
        // The file matches and a state is wished, so without the checks on the socket this command
        // would be sent.
        EXPECT_FALSE(
            IINAMedia(path).control(itemPlaying(media, true), PlaybackCommand::toggle, true));
    }
}

TEST_F(IINAMediaRules, SocketPathsLongerThanTheAddressLimitAreRefused) {
    // Linux would take up to 107 bytes; the limit of 104 holds everywhere.
    for (std::size_t length : {103u, 104u, 105u}) {
        SCOPED_TRACE(length);
        std::string folder = dir.path().string() + "/";
        std::string name = "/s.sock";
        // Pads the folder name so that the whole path has the wanted length. With a temporary path
        // of 20 characters, folder holds 21 and name 7, so a length of 103 needs 75 letters.
        folder += std::string(length - folder.size() - name.size(), 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::string path = folder + name;
        ASSERT_EQ(path.size(), length);
        ScriptedMpvServer server(path, ScriptedMpvServer::answering(playingProperties(media)));
        ASSERT_TRUE(server.listening());
        // The path needs a closing zero byte: 103 + 1 = 104 fits, while 104 and 105 characters do
        // not. The server above listens in all three cases, so it is the client that refuses.
        EXPECT_EQ(IINAMedia(path).read().has_value(), length + 1 <= 104);
    }
}

// A server whose process runs as another user, though its socket file is ours: only the peer
// credentials tell.
TEST_F(IINAMediaRules, APeerRunningAsAnotherUserIsRefused) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to serve as another user";
    // path, media-title, duration, time-pos, pause: enough for an item.
    std::string reply;
    json values[] = {media, "Song", 10.0, 1.0, false};
    // Built before the fork, so the child has nothing to allocate.
    for (std::size_t id = 0; id < 5; ++id)
        reply += ScriptedMpvServer::successReply(id, values[id]);
    // The first round serves as the same user and must succeed, which shows that the second fails
    // because of the user alone.
    for (bool otherUser : {false, true}) {
        SCOPED_TRACE(otherUser);
        // Bound by this process before the fork, so the socket file has the same owner in both
        // rounds.
        int listener = boundSocket(socket);
        ASSERT_GE(listener, 0);
        // The child writes one byte here once it listens; an attempt to connect before that would
        // be refused.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        if (child == 0) {
            // Only system calls from here on: this is a copy of a threaded process. The peer's
            // credentials are taken when it starts listening.
            if (otherUser && setresuid(65534, 65534, 65534) != 0)
                _exit(2);
            // Listening comes after the change of user, so the recorded credentials are the new
            // ones.
            if (listen(listener, 1) != 0 || write(ready[1], "r", 1) != 1)
                _exit(3);
            int connection = accept(listener, nullptr, nullptr);
            // The queries are received once and not parsed, since the reply is fixed.
            char buffer[4096];
            (void)!recv(connection, buffer, sizeof buffer, 0);
            (void)!send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(connection);
            // _exit leaves without running the exit handlers and destructors copied from the test
            // program.
            _exit(0);
        }
        // The child keeps its own copy of the socket, so the parent can let go of this one.
        close(listener);
        // With this end still open in the parent, the read below would wait for ever if the child
        // exited early. Closed, it returns 0 and the assertion fails.
        close(ready[1]);
        char signal = 0;
        ASSERT_EQ(read(ready[0], &signal, 1), 1);
        close(ready[0]);
        EXPECT_EQ(IINAMedia(socket).read().has_value(), !otherUser);
        // Ends the child whatever it is waiting for; waitpid then clears its process entry.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        unlink(socket.c_str());
    }
}

TEST_F(IINAMediaRules, PreparingTheFolderMakesItPrivateAndNeverRepairsAnUnsafeOne) {
    // Neither cache nor the folder in it exists yet, so both have to be created.
    std::string nested = dir.file("cache/local.noctavel");
    EXPECT_EQ(IINAMedia(nested + "/iina.sock").prepareSocketDirectory(), std::nullopt);
    struct stat status {};
    ASSERT_EQ(lstat(nested.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(dir.file("cache").c_str(), &status), 0);
    // The folder above needs no exact mode; it must merely give nothing to the group and others.
    EXPECT_EQ(status.st_mode & 077, 0u);
    EXPECT_EQ(IINAMedia(nested + "/iina.sock").prepareSocketDirectory(), std::nullopt)
        << "an existing private folder is fine";

    // Each unsafe folder is left as it was, and the message names the rule it breaks.
    std::string open = dir.file("open");
    mkdir(open.c_str(), 0755);
    // The umask reduces the mode given to mkdir, for instance 0755 to 0700 under 077, so the mode
    // is set once more.
    chmod(open.c_str(), 0755);
    std::string foreign = dir.file("foreign");
    mkdir(foreign.c_str(), 0700);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    std::string link = dir.file("link");
    // Points to the folder that was just accepted, so the link itself is what gets refused.
    ASSERT_EQ(symlink(nested.c_str(), link.c_str()), 0);
    std::string file = dir.file("file");
    // A plain file stands where a parent folder is needed, so sub cannot be created below it.
    std::ofstream(file) << "x";
    struct Case {
        std::string folder;
        std::string socket;
        std::string says;
    };
    for (const auto& c : {Case{open, open + "/iina.sock", "Other users can open the folder"},
                          Case{foreign, foreign + "/iina.sock", "belongs to another user"},
                          Case{link, link + "/iina.sock", "is a link, not a folder"},
                          Case{file, file + "/sub/iina.sock", "Couldn’t create the folder"}}) {
        SCOPED_TRACE(c.folder);
        const auto error = IINAMedia(c.socket).prepareSocketDirectory();
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(c.says), std::string::npos) << *error;
        // The message must give the actual cause and not a general lack of permission.
        EXPECT_EQ(error->find("You don’t have permission"), std::string::npos) << *error;
    }
    // A repair would show up here as a tighter mode, such as 0700.
    ASSERT_EQ(lstat(open.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u) << "left as it was";
}

TEST(IINAMediaLocation, SocketLivesInTheUserCacheFolder) {
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // Kept as a copy, since the pointer from getenv may not survive setenv.
    std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("XDG_CACHE_HOME", "/var/cache-of-user", 1);
    EXPECT_EQ(IINAMedia::socketURL(), "/var/cache-of-user/local.noctavel/iina.sock");
    // An object made without a path uses the same location.
    EXPECT_EQ(IINAMedia().socket(), IINAMedia::socketURL());
    setenv("XDG_CACHE_HOME", "relative/cache", 1); // not absolute: ignored
    // The expected path needs HOME, so the check is left out when it is unset or empty.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty())
        EXPECT_EQ(IINAMedia::socketURL(), home + "/.cache/local.noctavel/iina.sock");
    // A variable that was unset before is removed again and not left empty, because getenv tells
    // the two apart.
    if (previous)
        setenv("XDG_CACHE_HOME", previous->c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

} // namespace

TEST(ShortPath, TheMiddleGivesWayAndTheLastComponentStays) {
    struct Case {
        std::string path;
        std::size_t limit;
        std::string shown;
    };
    // The first path has 31 characters and fits into 48. In the second row 14 characters from the
    // start, the ellipsis and 15 for the last component with its slash make 30; the third keeps 9
    // + 1 + 15 = 25. In the last row the final component stays whole although the result, 39
    // characters, exceeds the limit of 20.
    const std::vector<Case> cases{
        {"/home/ana/.cache/local.noctavel", 48, "/home/ana/.cache/local.noctavel"},
        {"/home/anastasia/.cache/deep/er/still/local.noctavel", 30,
         "/home/anastasi…/local.noctavel"},
        // Multi-byte letters are counted and cut whole.
        {"/home/zoë/ünïcödé/földer/näme/local.noctavel", 25, "/home/zoë…/local.noctavel"},
        {"/very/long/path/to/an-extremely-long-last-component-name", 20,
         "…/an-extremely-long-last-component-name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortPath(c.path, c.limit), c.shown) << c.path;
}
