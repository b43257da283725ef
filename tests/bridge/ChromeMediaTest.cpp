/*
 * Drives ChromeMedia the way the browser side does: requests go in as JSON text, and the tests
 * look at the reply, at the video it reports and at the audible tab's icon. Ages of sessions and
 * samples follow the fake platform's clock, which tests move by hand, while waiting for a
 * command's answer takes real time. A command therefore needs two threads: perform blocks on one,
 * while the test's own thread sends the requests that pick the command up and answer it.
 */
#include "bridge/ChromeMedia.h"

#include "platform/fake/FakePlatform.h"
#include "tests/bridge/BridgeFixtures.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace bridge_test;
using nlohmann::json;

namespace {

class ChromeMediaTest : public ::testing::Test {
protected:
    // One request from session n; returns the parsed reply.
    json send(int session, std::optional<json> state, std::optional<json> result = std::nullopt,
              std::optional<json> audibleTab = std::nullopt) {
        // Parts not given are left out of the request altogether, and that has an effect: without
        // a state the session's video is dropped, and without an audible tab its icon sample is
        // cleared. A test that wants to keep either must send it again each time.
        json request = {{"session", uuidText(session)}};
        if (state)
            request["state"] = *state;
        if (result)
            request["result"] = *result;
        if (audibleTab)
            request["audibleTab"] = *audibleTab;
        return json::parse(media->exchange(request.dump()));
    }

    std::string identity(int session, std::int64_t tab = 7,
                         const std::string& video = "dQw4w9WgXcQ") {
        // The session, tab and video together name an item, so a change in any of them makes a
        // different item.
        return "youtube:" + uuidText(session) + ":" + std::to_string(tab) + ":" + video;
    }

    MediaItem itemFor(int session, std::int64_t tab = 7, const std::string& video = "dQw4w9WgXcQ") {
        // Made by hand instead of taken from read(), so perform can be given an item whose session
        // is unknown, stale or not the one currently preferred.
        return MediaItem{.identity = identity(session, tab, video),
                         .bundle = "com.google.Chrome",
                         .playing = true,
                         .canControl = true};
    }

    // Sends requests from the session until one carries a command (perform runs on another
    // thread and may not have put it in place yet); gives up after a second.
    std::optional<json> pickUpCommand(int session, json state) {
        // The deadline uses the real clock because perform runs on a real thread. The fake clock
        // stands still, so the session does not age during the polling. A command returned here
        // has been handed out and will not be in a later reply.
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < giveUp) {
            json reply = send(session, state);
            if (reply.contains("command"))
                return reply["command"];
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }

    // Unlike pickUpCommand this sends no request, so the command is still undelivered when it
    // returns and the test can choose which request meets it first.
    bool waitForPendingCommand() {
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!media->commandPending()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    static std::string fixture(const char* name) {
        return readFile(std::filesystem::path(NOCTAVEL_FIXTURES_DIR) / "bridge" / name);
    }

    // The media object is not given the platform, yet it listens on this platform's ports and ages
    // by its clock. Declaring the platform first means it exists before the media object and is
    // destroyed after the fixture lets go of that object.
    platform::fake::FakePlatform platform;
    std::shared_ptr<ChromeMedia> media = std::make_shared<ChromeMedia>();
};

TEST_F(ChromeMediaTest, ConstructingStartsNothingAndASecondInstanceStaysSilent) {
    EXPECT_FALSE(platform.messagePorts.isListening(ChromeWire::port()));
    EXPECT_FALSE(media->listening());
    media->start();
    EXPECT_TRUE(media->listening());
    EXPECT_TRUE(platform.messagePorts.isListening(ChromeWire::port()));

    // The name is already taken by the first instance, so starting the second leaves it not
    // listening, without an error and without disturbing the first.
    auto second = std::make_shared<ChromeMedia>();
    second->start();
    EXPECT_FALSE(second->listening());

    auto port = platform.messagePorts.createRemote(ChromeWire::port());
    ASSERT_TRUE(port);
    json request = {{"session", uuidText(1)}, {"state", stateJSON()}};
    EXPECT_EQ(port->sendRequest(1, request.dump(), platform::Seconds(0.3), platform::Seconds(0.3)),
              "{}");
    // The request sent through the port reached the first instance, which shows that the second
    // did not take the name over.
    EXPECT_TRUE(media->read());

    media->stop();
    EXPECT_FALSE(platform.messagePorts.isListening(ChromeWire::port()));
    // Stopping also invalidates a remote end that was already open.
    EXPECT_FALSE(port->isValid());
}

TEST_F(ChromeMediaTest, RequestsOverTheLimitOrUndecodableChangeNothing) {
    // Spaces go in just before the closing brace, so the body stays valid JSON with the same
    // meaning and only its size can be the reason for a refusal.
    auto padded = [](json request, std::size_t size) {
        std::string body = request.dump();
        body.insert(body.size() - 1, size - body.size(), ' ');
        return body;
    };
    json first = {{"session", uuidText(1)}, {"state", stateJSON(1)}};
    json second = {{"session", uuidText(2)}, {"state", stateJSON(2)}};
    // The reply is "{}" whether a request is accepted or refused, so read() has to tell them
    // apart. 16384 bytes is still accepted and one more is not.
    EXPECT_EQ(media->exchange(padded(first, 16385)), "{}");
    EXPECT_FALSE(media->read());
    EXPECT_EQ(media->exchange(padded(first, 16384)), "{}");
    ASSERT_TRUE(media->read());
    EXPECT_EQ(media->read()->identity, identity(1, 1));

    // Undecodable from the same session: its state would have been replaced or removed.
    for (const std::string& bad : {std::string("{\"session\":\"") + uuidText(1) + "\",\"state\":1}",
                                   std::string("not json"), padded(second, 16385)}) {
        EXPECT_EQ(media->exchange(bad), "{}");
        ASSERT_TRUE(media->read()) << bad.substr(0, 40);
        EXPECT_EQ(media->read()->identity, identity(1, 1));
    }
}

TEST_F(ChromeMediaTest, ReadPrefersPlayingThenTheLaterStart) {
    // What counts is when the current playback began, not who sent last. Repeating the same state
    // keeps the start, while a new video, a new tab or going from paused to playing resets it.
    // Both sessions send again within three seconds throughout, so neither drops out for its age.
    send(1, stateJSON(1, "aaaaaaaaaaa", false)); // paused since 0
    platform.clock.advance(1);
    send(2, stateJSON(2, "bbbbbbbbbbb", true)); // playing since 1
    EXPECT_EQ(media->read()->identity, identity(2, 2, "bbbbbbbbbbb"));

    platform.clock.advance(1);
    send(1, stateJSON(1, "aaaaaaaaaaa", true)); // now playing since 2: began later
    EXPECT_EQ(media->read()->identity, identity(1, 1, "aaaaaaaaaaa"));

    platform.clock.advance(1);
    send(2, stateJSON(2, "bbbbbbbbbbb", true)); // keeps its start at 1
    send(1, stateJSON(1, "aaaaaaaaaaa", true)); // keeps its start at 2
    EXPECT_EQ(media->read()->identity, identity(1, 1, "aaaaaaaaaaa"));

    platform.clock.advance(1);
    send(2, stateJSON(2, "ccccccccccc", true)); // another video: starts afresh at 4
    EXPECT_EQ(media->read()->identity, identity(2, 2, "ccccccccccc"));

    platform.clock.advance(0.5);
    send(1, stateJSON(3, "aaaaaaaaaaa", true)); // another tab: starts afresh too
    EXPECT_EQ(media->read()->identity, identity(1, 3, "aaaaaaaaaaa"));
}

TEST_F(ChromeMediaTest, EqualStartsKeepTheFirstSessionInOrder) {
    // Session 2 sends first but session 1 is chosen, so a tie is settled by the order of the
    // session ids and not by arrival.
    send(2, stateJSON(2, "bbbbbbbbbbb"));
    send(1, stateJSON(1, "aaaaaaaaaaa"));
    EXPECT_EQ(media->read()->identity, identity(1, 1, "aaaaaaaaaaa"));
}

TEST_F(ChromeMediaTest, PositionMovesWithRateFromTheRequestTime) {
    struct Case {
        const char* what;
        bool playing;
        double time, duration, age, rate, delay, remaining;
    };
    // While playing, the position is time + (age + delay) · rate. The second case gives 10 + (0.5
    // + 1) · 2 = 13, leaving 187 of 200 seconds. The third reaches 199 + 2.5 = 201.5, past the
    // end, and remaining stops at 0 instead of going negative.
    const Case cases[] = {
        {"paused with rate 0", false, 30, 200, 0.5, 0, 2.5, 170},
        {"playing at rate 2 read a second later", true, 10, 200, 0.5, 2, 1, 200 - 13},
        {"position past the end", true, 199, 200, 0.5, 1, 2, 0},
        {"zero duration", true, 0, 0, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        // Every case reuses session 1 with the same tab and video, so this request must replace
        // the earlier time and age for the case to stand alone.
        send(1, stateJSON(7, "dQw4w9WgXcQ", c.playing, c.time, c.duration, c.age, c.rate));
        platform.clock.advance(c.delay);
        auto item = media->read();
        ASSERT_TRUE(item) << c.what;
        EXPECT_NEAR(item->remaining, c.remaining, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(item->duration, c.duration) << c.what;
        EXPECT_EQ(item->playing, c.playing) << c.what;
        EXPECT_DOUBLE_EQ(item->playbackRate, c.rate) << c.what;
    }
}

TEST_F(ChromeMediaTest, ItemDescribesTheVideo) {
    json state = stateJSON(12, "a_b-c_d-e_f");
    // Both flags are the opposite of what stateJSON sets, so values that were swapped or fixed
    // would be noticed.
    state["previous"] = true;
    state["next"] = false;
    send(1, state);
    auto item = media->read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "youtube:" + uuidText(1) + ":12:a_b-c_d-e_f");
    EXPECT_EQ(item->bundle, "com.google.Chrome");
    EXPECT_EQ(item->title, "A video");
    EXPECT_EQ(item->subtitle, "A channel");
    EXPECT_EQ(item->artworkURL, "https://i.ytimg.com/vi/a_b-c_d-e_f/mqdefault.jpg");
    EXPECT_TRUE(item->canControl);
    // The artwork is given only as a URL, and seeking is supported although the item has no
    // desktop controls.
    EXPECT_FALSE(item->artwork);
    EXPECT_FALSE(item->artworkResource);
    EXPECT_FALSE(item->desktop);
    EXPECT_FALSE(item->localArtworkURL);
    ASSERT_TRUE(item->youtube);
    EXPECT_TRUE(item->youtube->previous);
    EXPECT_FALSE(item->youtube->next);
    EXPECT_TRUE(item->supportsSeeking());

    // The constructor's argument replaces the host part of the artwork URL and leaves the path as
    // it was. exchange works here without start(), since no port is involved.
    ChromeMedia local("http://127.0.0.1:8080");
    local.exchange(json{{"session", uuidText(1)}, {"state", state}}.dump());
    EXPECT_EQ(local.read()->artworkURL, "http://127.0.0.1:8080/vi/a_b-c_d-e_f/mqdefault.jpg");
}

TEST_F(ChromeMediaTest, TitlesFallBackWhenEmptyAndAreShortened) {
    json state = stateJSON();
    state["title"] = "";
    state["channel"] = "";
    send(1, state);
    EXPECT_EQ(media->read()->title, "YouTube video");
    EXPECT_EQ(media->read()->subtitle, "YouTube");

    // The limits are 300 characters for the title and 180 for the channel. Each accented letter
    // takes three bytes, so the subtitle keeps 180 · 3 = 540 bytes; a limit in bytes or code
    // points would give another size.
    std::string accented;
    for (int i = 0; i < 500; ++i)
        accented += "e\xcc\x81"; // e + combining acute: one character, two code points
    state["title"] = std::string(500, 'x');
    state["channel"] = accented;
    send(1, state);
    EXPECT_EQ(media->read()->title, std::string(300, 'x'));
    EXPECT_EQ(media->read()->subtitle.size(), 180u * 3);
}

TEST_F(ChromeMediaTest, SessionsLastThreeSecondsAndLeaveWithoutAValidState) {
    send(1, stateJSON());
    // The three-second limit excludes its end: a session is still there at 2.9 s and gone at
    // exactly 3.
    platform.clock.advance(2.9);
    EXPECT_TRUE(media->read());
    platform.clock.advance(0.1);
    EXPECT_FALSE(media->read());

    send(1, stateJSON());
    send(2, stateJSON(8, "bbbbbbbbbbb", false));
    // A state that fails validation removes the session's earlier one instead of leaving it in
    // place. Session 2 then shows through, although it is paused.
    json invalid = stateJSON();
    invalid["rate"] = 5;
    send(1, invalid);
    EXPECT_EQ(media->read()->identity, identity(2, 8, "bbbbbbbbbbb"));
    send(2, std::nullopt);
    EXPECT_FALSE(media->read());
}

TEST_F(ChromeMediaTest, CommandRoundTripHandsTheCommandOutOnceAndWakesPerform) {
    json state = stateJSON();
    send(1, state);
    auto item = media->read();
    ASSERT_TRUE(item);
    // perform does not return until an answer arrives or its wait runs out, so it needs its own
    // thread while this one plays the browser.
    auto performed = std::async(std::launch::async,
                                [&] { return media->perform("pause", *item, std::nullopt); });

    auto command = pickUpCommand(1, state);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->at("action"), "pause");
    EXPECT_EQ(command->at("tab"), 7);
    EXPECT_EQ(command->at("video"), "dQw4w9WgXcQ");
    EXPECT_FALSE(command->contains("seconds"));
    EXPECT_EQ(send(1, state), json::object()) << "delivered at most once";

    // The answer, with the id's digits in the other case, wakes perform.
    std::string id = command->at("id");
    for (char& c : id)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // One request can carry both the new state and the result of the command.
    state["playing"] = false;
    json reply = send(1, state, json{{"id", id}, {"ok", true}, {"position", 31.5}});
    EXPECT_EQ(reply, json::object());
    auto result = performed.get();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->position, 31.5);
    // The id comes back in the command's own spelling although the answer used lower case, so ids
    // are compared by value and not as text.
    EXPECT_EQ(result->id.string(), command->at("id"));
}

TEST_F(ChromeMediaTest, CommandGoesOnlyToItsSessionTabAndVideo) {
    json state = stateJSON();
    send(1, state);
    send(2, stateJSON(7, "dQw4w9WgXcQ"));
    auto item = itemFor(1);
    auto performed =
        std::async(std::launch::async, [&] { return media->perform("seek", item, 42.0); });
    // The command must be in place before the mismatched requests go out; otherwise their empty
    // replies would prove nothing.
    ASSERT_TRUE(waitForPendingCommand());
    EXPECT_EQ(send(2, stateJSON(7, "dQw4w9WgXcQ")), json::object()); // another session
    EXPECT_EQ(send(1, stateJSON(7, "xxxxxxxxxxx")), json::object()); // another video
    EXPECT_EQ(send(1, stateJSON(9, "dQw4w9WgXcQ")), json::object()); // another tab
    // The two requests above changed session 1's video and tab. The command outlasted them and is
    // handed out once the state matches again.
    auto command = pickUpCommand(1, state);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->at("action"), "seek");
    EXPECT_EQ(command->at("seconds"), 42.0);

    // A result for another id is ignored; the matching one ends the wait.
    EXPECT_EQ(send(1, state, json{{"id", uuidText(99)}, {"ok", true}}), json::object());
    // The id is right but the session is wrong, and this answer says ok. The false result below
    // therefore shows that it was ignored and that session 1's answer ended the wait.
    send(2, stateJSON(7, "dQw4w9WgXcQ"), json{{"id", command->at("id")}, {"ok", true}});
    send(1, state, json{{"id", command->at("id")}, {"ok", false}});
    auto result = performed.get();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_FALSE(result->position);
}

TEST_F(ChromeMediaTest, BusySlotUnknownAndStaleSessionsAreRefusedAtOnce) {
    json state = stateJSON();
    send(1, state);
    send(2, stateJSON(8, "bbbbbbbbbbb"));
    // Session 1's command fills the only slot. Picking it up does not free the slot: that takes an
    // answer or the end of the wait, so session 2 is refused although it is fresh.
    auto performed = std::async(std::launch::async,
                                [&] { return media->perform("pause", itemFor(1), std::nullopt); });
    auto command = pickUpCommand(1, state);
    ASSERT_TRUE(command);

    // Each refusal returns at once: two that waited out the 1.4 s would take 2.8 s.
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(media->perform("pause", itemFor(2, 8, "bbbbbbbbbbb"), std::nullopt));
    EXPECT_FALSE(media->perform("pause", itemFor(5), std::nullopt)); // unknown
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(send(2, stateJSON(8, "bbbbbbbbbbb")), json::object())
        << "the refused one sent nothing";

    send(1, state, json{{"id", command->at("id")}, {"ok", true}});
    ASSERT_TRUE(performed.get());

    // The slot is free again by now, so these two refusals come from the sessions' age alone.
    platform.clock.advance(3);
    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(media->perform("pause", itemFor(2, 8, "bbbbbbbbbbb"), std::nullopt)); // stale
    EXPECT_FALSE(media->perform("pause", itemFor(1), std::nullopt));                   // stale
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_FALSE(media->commandPending());
}

TEST_F(ChromeMediaTest, UnansweredCommandExpiresAfterTheWaitAndItsLateResultIsIgnored) {
    json state = stateJSON();
    send(1, state);
    auto started = std::chrono::steady_clock::now();
    std::optional<json> command;
    auto performed = std::async(
        std::launch::async, [&] { return media->perform("forward", itemFor(1), std::nullopt); });
    command = pickUpCommand(1, state);
    ASSERT_TRUE(command);
    // The command was delivered but not answered, so perform gives up empty-handed. The lower
    // bound sits just under the 1.4 s wait, and the upper one is wide so that a slow machine does
    // not fail the test.
    EXPECT_FALSE(performed.get());
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(1390));
    EXPECT_LT(waited, std::chrono::seconds(5));

    // The late answer matches nothing; the slot is free for the next command.
    EXPECT_EQ(send(1, state, json{{"id", command->at("id")}, {"ok", true}}), json::object());
    // The session is still fresh after the real wait because the fake clock has not moved, so no
    // new state is needed before this command.
    auto next = std::async(std::launch::async,
                           [&] { return media->perform("back", itemFor(1), std::nullopt); });
    auto second = pickUpCommand(1, state);
    ASSERT_TRUE(second);
    // Each command here gets its own id, which is what keeps a late answer to the first from
    // completing the second.
    EXPECT_NE(second->at("id"), command->at("id"));
    EXPECT_EQ(second->at("action"), "back");
    send(1, state, json{{"id", second->at("id")}, {"ok", true}});
    EXPECT_TRUE(next.get());
}

TEST_F(ChromeMediaTest, FaviconsAreDecodedWithinTheLimits) {
    // No state is sent, so the audible tab is tracked without the session having a video.
    std::string png16 = makePNG(16, 16, {200, 100, 50, 128});
    send(1, std::nullopt, std::nullopt, json{{"tab", 4}, {"icon", base64(png16)}});
    auto tab = media->audibleTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->tab, 4);
    ASSERT_TRUE(tab->icon);
    EXPECT_EQ(tab->icon->width, 16);
    EXPECT_EQ(tab->icon->height, 16);
    // Premultiplied ARGB: 200·128/255 ≈ 100, 100·128/255 ≈ 50, 50·128/255 ≈ 25.
    EXPECT_EQ(tab->icon->pixel(3, 5), 0x80643219u);

    // 64 pixels is the largest side accepted; the refusals in the next test begin at 65.
    send(1, std::nullopt, std::nullopt,
         json{{"tab", 4}, {"icon", base64(fixture("favicon64.png"))}});
    ASSERT_TRUE(media->audibleTab());
    EXPECT_EQ(media->audibleTab()->icon->width, 64);

    // 6144 bytes divide evenly by three, so they become 6144 / 3 · 4 = 8192 characters without
    // padding, the longest icon text accepted.
    std::string exact = base64(padPNG(makePNG(8, 8), 6144));
    ASSERT_EQ(exact.size(), 8192u);
    send(1, std::nullopt, std::nullopt, json{{"tab", 4}, {"icon", exact}});
    ASSERT_TRUE(media->audibleTab());
    EXPECT_EQ(media->audibleTab()->icon->width, 8);
}

TEST_F(ChromeMediaTest, FaviconRefusalsClearTheSessionSample) {
    std::string good = base64(makePNG(16, 16));
    struct Case {
        const char* what;
        std::string icon;
    };
    // Most cases break one rule each. 6145 bytes need one more group of four than the limit
    // allows, giving 8196 characters. The 3 x 3 picture has 107 bytes, which leaves two over and
    // so ends in a "=" to cut off. Sixty bytes of the last picture stop inside its pixel data.
    const Case cases[] = {
        {"65 x 65 pixels", base64(fixture("favicon65.png"))},
        {"65 x 64 pixels", base64(fixture("favicon65x64.png"))},
        {"JPEG", base64(fixture("favicon16.jpg"))},
        {"8196 bytes of Base64", base64(padPNG(makePNG(8, 8), 6145))},
        {"a small file declaring a huge picture",
         base64(makePNG(4, 4, {1, 2, 3, 4}, 100000, 100000))},
        {"line breaks in the Base64", good.substr(0, 8) + "\n" + good.substr(8)},
        {"Base64 without padding",
         base64(makePNG(3, 3)).substr(0, base64(makePNG(3, 3)).find('='))},
        {"not Base64", "%%%%"},
        {"empty", ""},
        {"Base64 of text", base64("hello, world")},
        {"a truncated PNG", base64(makePNG(16, 16).substr(0, 60))},
    };
    for (const auto& c : cases) {
        // A good icon goes in first, so finding none afterwards proves that the refusal cleared
        // the old sample and not merely that nothing was stored.
        send(1, std::nullopt, std::nullopt, json{{"tab", 4}, {"icon", good}});
        ASSERT_TRUE(media->audibleTab()) << c.what;
        send(1, stateJSON(), std::nullopt, json{{"tab", 4}, {"icon", c.icon}});
        EXPECT_FALSE(media->audibleTab()) << c.what;
        EXPECT_TRUE(media->read()) << c.what << ": the rest of the request still applies";
    }
}

TEST_F(ChromeMediaTest, AudibleTabIsTheLatestFreshSampleAndEachSessionClearsOnlyItsOwn) {
    std::string icon = base64(makePNG(2, 2));
    send(1, std::nullopt, std::nullopt, json{{"tab", 3}, {"icon", icon}});
    platform.clock.advance(0.5);
    send(2, std::nullopt, std::nullopt, json{{"tab", 4}, {"icon", icon}});
    EXPECT_EQ(media->audibleTab()->tab, 4);

    send(2, std::nullopt); // no audible tab: clears session 2's sample only
    EXPECT_EQ(media->audibleTab()->tab, 3);
    // Session 2's sample is put back first, so that the negative tab number in the next request
    // has something to clear.
    send(2, std::nullopt, std::nullopt, json{{"tab", 4}, {"icon", icon}});
    send(2, std::nullopt, std::nullopt, json{{"tab", -1}, {"icon", icon}});
    EXPECT_EQ(media->audibleTab()->tab, 3);

    // Only session 1's sample from time 0 is left, and 0.5 + 2.5 brings it to exactly three
    // seconds, where it no longer counts.
    platform.clock.advance(2.5); // session 1's sample is 3 s old
    EXPECT_FALSE(media->audibleTab());
}

TEST_F(ChromeMediaTest, UnchangedFaviconIsNotDecodedAgain) {
    std::string icon = base64(makePNG(16, 16));
    send(1, std::nullopt, std::nullopt, json{{"tab", 3}, {"icon", icon}});
    auto first = media->audibleTab()->icon;
    // The tab number follows the new request while the icon stays the first one. The last request
    // keeps the tab and the size and changes only the colour, so it is the icon's content that
    // decides whether a new picture is made.
    send(1, std::nullopt, std::nullopt, json{{"tab", 5}, {"icon", icon}});
    EXPECT_EQ(media->audibleTab()->icon, first);
    EXPECT_EQ(media->audibleTab()->tab, 5);
    send(1, std::nullopt, std::nullopt,
         json{{"tab", 5}, {"icon", base64(makePNG(16, 16, {0, 0, 255, 255}))}});
    EXPECT_NE(media->audibleTab()->icon, first);
}

} // namespace
