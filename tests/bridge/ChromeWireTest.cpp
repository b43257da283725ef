/*
 * Pins down the message format shared by the extension, the host and the application, without
 * starting a process or opening a port. Tables of cases cover which store identifiers a bundle may
 * carry, which playback states count as valid and which request bodies decode. Further tests
 * follow single values through decodeRequest and encodeReply. Decoding and validity are separate
 * steps: decodeRequest is tested for keys and types, State::valid for ranges. Bundles are built in
 * temporary directories, apart from one test that opens the bundle of the build.
 */
#include "bridge/ChromeWire.h"

#include "tests/bridge/BridgeFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace bridge_test;
using nlohmann::json;

TEST(ChromeWire, PortNameIsHostDotDecimalUserId) {
    // User id 0 must appear as a digit and not be treated as missing.
    EXPECT_EQ(ChromeWire::portName(0), "local.noctavel.youtube.0");
    EXPECT_EQ(ChromeWire::portName(501), "local.noctavel.youtube.501");
    // Without an argument the name is built from the real user id of the calling process, so
    // different users get different ports.
    EXPECT_EQ(ChromeWire::port(), ChromeWire::portName(getuid()));
}

TEST(ChromeWire, StoreIdentifierNeedsThirtyTwoLettersFromAToP) {
    struct Case {
        // An absent value leaves the key out of the dictionary, which is a different case from an
        // empty string.
        std::optional<json> value;
        bool accepted;
    };
    // The parentheses matter: they give 32 copies of the letter, where braces would make a
    // two-character string.
    const std::string valid(32, 'a');
    const Case cases[] = {
        {json(valid), true},
        {json("abcdefghijklmnopabcdefghijklmnop"), true},
        {json(std::string(31, 'a')), false},
        {json(std::string(33, 'a')), false},
        {json(std::string(31, 'a') + "q"), false},
        {json(std::string(31, 'a') + "A"), false},
        {json(""), false},
        {json(42), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        TemporaryDirectory directory;
        std::filesystem::create_directories(directory.path() / "Contents");
        json info = {{"CFBundleName", "Noctavel"}};
        if (c.value)
            info["NoctavelChromeStoreID"] = *c.value;
        writeFile(directory.path() / "Contents" / "Info.json", info.dump());
        auto bundle = AppBundle::open(directory.path());
        ASSERT_TRUE(bundle);
        // The value as JSON text, so a failure message tells the number 42 from a string.
        std::string shown = c.value ? c.value->dump() : "absent";
        if (c.accepted) {
            EXPECT_EQ(ChromeWire::storeExtension(*bundle), c.value->get<std::string>()) << shown;
            EXPECT_EQ(ChromeWire::extensionOrigin(*bundle),
                      "chrome-extension://" + c.value->get<std::string>() + "/")
                << shown;
        } else {
            // A refused identifier is not an error for the caller: storeExtension gives nothing
            // and extensionOrigin falls back to the development origin.
            EXPECT_FALSE(ChromeWire::storeExtension(*bundle)) << shown;
            EXPECT_EQ(ChromeWire::extensionOrigin(*bundle), ChromeWire::developmentOrigin) << shown;
        }
    }
}

TEST(ChromeWire, MissingOrBrokenInfoDictionaryGivesDevelopmentOrigin) {
    TemporaryDirectory directory;
    // A directory without a Contents folder still opens as a bundle, whereas a path that does not
    // exist, as at the end of this test, does not.
    auto bundle = AppBundle::open(directory.path());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(ChromeWire::extensionOrigin(*bundle), ChromeWire::developmentOrigin);
    std::filesystem::create_directories(directory.path() / "Contents");
    writeFile(directory.path() / "Contents" / "Info.json", "{\"NoctavelChromeStoreID\": ");
    EXPECT_EQ(ChromeWire::extensionOrigin(*bundle), ChromeWire::developmentOrigin);
    EXPECT_FALSE(AppBundle::open(directory.path() / "missing"));
}

TEST(ChromeWire, BuildBundleAdmitsTheDevelopmentExtension) {
    auto bundle = AppBundle::open(NOCTAVEL_BUNDLE_DIR);
    ASSERT_TRUE(bundle);
    // The key is present in the build's dictionary, yet the development origin comes out, so its
    // value must be one that storeExtension refuses.
    EXPECT_TRUE(bundle->infoDictionary().contains("NoctavelChromeStoreID"));
    EXPECT_EQ(ChromeWire::extensionOrigin(*bundle), ChromeWire::developmentOrigin);
}

TEST(ChromeWire, StateValidity) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(ChromeWire::State&);
        bool valid;
    };
    // The limits are inclusive: rate runs from 0 to 4 and time from 0 to 10,000,000. Age has no
    // such upper bound, as 1e9 passes, but it must be finite and not negative. Time is not
    // compared with duration: 10,000,000 is accepted while the duration is 100. NaN needs its own
    // cases because comparisons such as less-than are false for it, so a check written as "refuse
    // if below or above" would let it through.
    const Case cases[] = {
        {"as reported", [](ChromeWire::State&) {}, true},
        {"tab 0", [](ChromeWire::State& s) { s.tab = 0; }, true},
        {"tab -1", [](ChromeWire::State& s) { s.tab = -1; }, false},
        {"id of 10", [](ChromeWire::State& s) { s.id = "dQw4w9WgXc"; }, false},
        {"id of 12", [](ChromeWire::State& s) { s.id = "dQw4w9WgXcQQ"; }, false},
        {"id with a point", [](ChromeWire::State& s) { s.id = "dQw4w9WgX.Q"; }, false},
        {"id with a non-ASCII letter", [](ChromeWire::State& s) { s.id = "dQw4w9Wg\xc3\xa9"; },
         false},
        {"id with _ and -", [](ChromeWire::State& s) { s.id = "a_b-c_d-e_f"; }, true},
        {"rate 4", [](ChromeWire::State& s) { s.rate = 4; }, true},
        {"rate 4.01", [](ChromeWire::State& s) { s.rate = 4.01; }, false},
        {"rate 0", [](ChromeWire::State& s) { s.rate = 0; }, true},
        {"rate -0.5", [](ChromeWire::State& s) { s.rate = -0.5; }, false},
        {"time 10,000,000", [](ChromeWire::State& s) { s.time = 10'000'000; }, true},
        {"time -0.001", [](ChromeWire::State& s) { s.time = -0.001; }, false},
        {"time over the bound", [](ChromeWire::State& s) { s.time = 10'000'000.5; }, false},
        {"duration over the bound", [](ChromeWire::State& s) { s.duration = 1e8; }, false},
        {"age +infinity",
         [](ChromeWire::State& s) { s.age = std::numeric_limits<double>::infinity(); }, false},
        {"age -1", [](ChromeWire::State& s) { s.age = -1; }, false},
        {"age 1e9", [](ChromeWire::State& s) { s.age = 1e9; }, true},
        {"NaN time",
         [](ChromeWire::State& s) { s.time = std::numeric_limits<double>::quiet_NaN(); }, false},
        {"NaN duration",
         [](ChromeWire::State& s) { s.duration = std::numeric_limits<double>::quiet_NaN(); },
         false},
        {"NaN rate",
         [](ChromeWire::State& s) { s.rate = std::numeric_limits<double>::quiet_NaN(); }, false},
        {"NaN age", [](ChromeWire::State& s) { s.age = std::numeric_limits<double>::quiet_NaN(); },
         false},
        {"empty title and channel",
         [](ChromeWire::State& s) {
             // Title and channel are display text and may be empty, unlike the id, which needs its
             // eleven characters.
             s.title.clear();
             s.channel.clear();
         },
         true},
    };
    for (const auto& c : cases) {
        // A fresh valid state for each case, so a refusal can come only from the one change
        // applied to it.
        ChromeWire::State state;
        state.tab = 3;
        state.id = "dQw4w9WgXcQ";
        state.time = 10;
        state.duration = 100;
        state.age = 0.2;
        state.rate = 1;
        c.change(state);
        EXPECT_EQ(state.valid(), c.valid) << c.what;
    }
}

TEST(ChromeWire, RequestDecodingFollowsTheKeyRules) {
    const std::string session = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    // Wraps a state in an otherwise correct request, so the outcome depends on the state alone.
    auto withState = [&](json state) { return json{{"session", session}, {"state", state}}; };
    // Removes a key altogether. A missing key and a null value are separate cases: a null state is
    // accepted as no state, while a missing title and a null title are both refused.
    auto stateWithout = [](const char* key) {
        json state = stateJSON();
        state.erase(key);
        return state;
    };
    auto stateWith = [](const char* key, json value) {
        json state = stateJSON();
        state[key] = value;
        return state;
    };
    struct Case {
        const char* what;
        std::string body;
        bool decodes;
    };
    // Optional parts, namely state, audible tab and a result's position, may be null or left out,
    // but a part that is present must be complete and well typed. Numbers convert in one
    // direction: an integer serves as a time, but 1.5 does not serve as a tab.
    // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit tab. Unknown keys are
    // ignored, yet bad UTF-8 inside one still makes the whole body unreadable.
    const Case cases[] = {
        {"session only", json{{"session", session}}.dump(), true},
        {"upper-case session", json{{"session", uuidText(3)}}.dump(), true},
        {"no session", json{{"state", stateJSON()}}.dump(), false},
        {"null session", json{{"session", nullptr}}.dump(), false},
        {"session not a UUID", json{{"session", "tab-7"}}.dump(), false},
        {"full state", withState(stateJSON()).dump(), true},
        {"state without age", withState(stateWithout("age")).dump(), false},
        {"state without title", withState(stateWithout("title")).dump(), false},
        {"state without next", withState(stateWithout("next")).dump(), false},
        {"null state", withState(nullptr).dump(), true},
        {"state not an object", withState("playing").dump(), false},
        {"tab as fraction", withState(stateWith("tab", 1.5)).dump(), false},
        {"tab as text", withState(stateWith("tab", "7")).dump(), false},
        {"tab beyond 64 bits", withState(stateWith("tab", 18446744073709551615ull)).dump(), false},
        {"time as integer", withState(stateWith("time", 12)).dump(), true},
        {"time as text", withState(stateWith("time", "12")).dump(), false},
        {"playing as number", withState(stateWith("playing", 1)).dump(), false},
        {"title null", withState(stateWith("title", nullptr)).dump(), false},
        {"unknown keys", json{{"session", session}, {"extra", {1, 2}}}.dump(), true},
        {"result with null position",
         json{{"session", session},
              {"result", {{"id", uuidText(1)}, {"ok", true}, {"position", nullptr}}}}
             .dump(),
         true},
        {"result without ok", json{{"session", session}, {"result", {{"id", uuidText(1)}}}}.dump(),
         false},
        {"result with text position",
         json{{"session", session},
              {"result", {{"id", uuidText(1)}, {"ok", true}, {"position", "3"}}}}
             .dump(),
         false},
        {"audible tab without icon",
         json{{"session", session}, {"audibleTab", {{"tab", 3}}}}.dump(), false},
        {"null audible tab", json{{"session", session}, {"audibleTab", nullptr}}.dump(), true},
        {"top-level array", "[]", false},
        {"not JSON", "{\"session\":", false},
        {"empty", "", false},
        {"invalid UTF-8", "{\"session\":\"" + session + "\",\"x\":\"\xff\"}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChromeWire::decodeRequest(c.body).has_value(), c.decodes) << c.what;
}

TEST(ChromeWire, DecodedRequestCarriesItsValues) {
    // The values differ from one another and from the fixture's usual ones, so a field filled from
    // the wrong key shows up.
    json body = {{"session", "1b4e28ba-2fa1-41d2-883f-0016d3cca427"},
                 {"state", stateJSON(9, "abcdefghijk", false, 12.5, 99, 0.25, 1.5)},
                 {"result", {{"id", uuidText(5)}, {"ok", false}, {"position", 41.5}}},
                 {"audibleTab", {{"tab", 9}, {"icon", "AAAA"}}}};
    auto request = ChromeWire::decodeRequest(body.dump());
    ASSERT_TRUE(request);
    // The session was sent in lower case and comes back in upper case, so text built from a
    // session does not depend on how the sender wrote it.
    EXPECT_EQ(request->session.string(), "1B4E28BA-2FA1-41D2-883F-0016D3CCA427");
    ASSERT_TRUE(request->state);
    EXPECT_EQ(request->state->tab, 9);
    EXPECT_EQ(request->state->id, "abcdefghijk");
    EXPECT_EQ(request->state->title, "A video");
    EXPECT_EQ(request->state->channel, "A channel");
    EXPECT_DOUBLE_EQ(request->state->time, 12.5);
    EXPECT_DOUBLE_EQ(request->state->duration, 99);
    EXPECT_DOUBLE_EQ(request->state->age, 0.25);
    EXPECT_DOUBLE_EQ(request->state->rate, 1.5);
    EXPECT_FALSE(request->state->playing);
    // Previous and next differ in the fixture's state, so swapping them would fail here.
    EXPECT_FALSE(request->state->previous);
    EXPECT_TRUE(request->state->next);
    ASSERT_TRUE(request->result);
    EXPECT_EQ(request->result->id, *ChromeWire::UUID::parse(uuidText(5)));
    EXPECT_FALSE(request->result->ok);
    EXPECT_EQ(request->result->position, 41.5);
    ASSERT_TRUE(request->audibleTab);
    EXPECT_EQ(request->audibleTab->tab, 9);
    EXPECT_EQ(request->audibleTab->icon, "AAAA");

    auto bare = ChromeWire::decodeRequest(
        json{{"session", "1b4e28ba-2fa1-41d2-883f-0016d3cca427"},
             {"result", {{"id", uuidText(5)}, {"ok", true}, {"position", nullptr}}}}
            .dump());
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->state);
    EXPECT_FALSE(bare->audibleTab);
    ASSERT_TRUE(bare->result);
    // A null position decodes like an absent one, so the result itself survives without it.
    EXPECT_FALSE(bare->result->position);
}

TEST(ChromeWire, ReplyEncodingLeavesAbsentValuesOut) {
    // A reply without a command is an empty object, not null or empty text, so the receiver still
    // gets a JSON object.
    EXPECT_EQ(ChromeWire::encodeReply(ChromeWire::Reply{}), "{}");

    ChromeWire::Command pause(7, "dQw4w9WgXcQ", "pause");
    json plain = json::parse(ChromeWire::encodeReply(ChromeWire::Reply{pause}));
    ASSERT_EQ(plain.size(), 1u);
    const json& command = plain.at("command");
    // Exactly id, tab, video and action. A seconds key holding null would raise the count to 5.
    EXPECT_EQ(command.size(), 4u);
    EXPECT_EQ(command.at("id"), pause.id.string());
    EXPECT_EQ(command.at("tab"), 7);
    EXPECT_EQ(command.at("video"), "dQw4w9WgXcQ");
    EXPECT_EQ(command.at("action"), "pause");
    EXPECT_FALSE(command.contains("seconds"));
    std::string id = command.at("id");
    EXPECT_EQ(id, pause.id.string());
    // Identifiers go out with upper-case hexadecimal digits, the same form that decoding gives a
    // session.
    for (char c : id)
        EXPECT_FALSE(c >= 'a' && c <= 'f') << id;

    // 83.25 has an exact binary form, so it can be compared for equality after the trip through
    // text.
    ChromeWire::Command seek(7, "dQw4w9WgXcQ", "seek", 83.25);
    json withSeconds = json::parse(ChromeWire::encodeReply(ChromeWire::Reply{seek}));
    EXPECT_EQ(withSeconds.at("command").size(), 5u);
    EXPECT_EQ(withSeconds.at("command").at("seconds"), 83.25);
    // The constructor is given no id, so each command has to obtain its own; a result could not be
    // matched to its command otherwise.
    EXPECT_NE(seek.id, pause.id);
}

TEST(ChromeWire, ReplyThatCannotBeEncodedIsEmpty) {
    // JSON has no NaN, and the library would write null in its place. The encoder has to notice
    // this and drop the command rather than send a seek without a usable target.
    ChromeWire::Command notANumber(7, "dQw4w9WgXcQ", "seek", std::nan(""));
    EXPECT_EQ(ChromeWire::encodeReply(ChromeWire::Reply{notANumber}), "{}");
    // The byte 0xFF cannot occur in UTF-8, and the library throws on it by default. The caller
    // still has to receive a well-formed reply, here the same text as for no command.
    ChromeWire::Command badText(7, "dQw4w9WgXcQ", "pa\xffuse");
    EXPECT_EQ(ChromeWire::encodeReply(ChromeWire::Reply{badText}), "{}");
}
