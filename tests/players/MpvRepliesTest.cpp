/*
 * Feeds hand-written JSON lines to MpvReplies and checks which ones become replies, how bytes are
 * buffered between appends, and when input is refused. Each reader is built with the number of
 * replies expected, and request ids count from 0 up to one less than that. Bytes go in through
 * append, which cuts them at line feeds; results come out through replies() and complete(). The
 * later tests pin bufferLimit from both sides, since the outcome must depend on line length and
 * not on how receives happen to split the stream.
 */
#include "players/MpvReplies.h"

#include <gtest/gtest.h>

namespace {

TEST(MpvReplies, MatchesRepliesByRequestIdInAnyOrderAndIgnoresEverythingElse) {
    MpvReplies replies(3);
    // With three replies expected, only ids 0, 1 and 2 count. Id 3 is just out of range, and -1,
    // 1.5 and the string "1" must not be rounded or converted into a slot. None of these lines
    // makes append fail, so one bad line doesn't end the exchange.
    EXPECT_TRUE(replies.append(R"({"event":"playback-restart"})"
                               "\n"
                               R"({"data":2,"request_id":2,"error":"success"})"
                               "\n"
                               "not json at all\n"
                               R"({"data":"x","request_id":3,"error":"success"})"
                               "\n"
                               R"({"data":"x","request_id":-1,"error":"success"})"
                               "\n"
                               R"({"data":"x","request_id":1.5,"error":"success"})"
                               "\n"
                               R"({"data":"x","request_id":"1","error":"success"})"
                               "\n"
                               R"([{"request_id":1}])"
                               "\n"
                               "\n"
                               R"({"data":0,"request_id":0,"error":"success"})"
                               "\n"));
    EXPECT_FALSE(replies.complete());
    ASSERT_EQ(replies.replies().size(), 2u);
    EXPECT_EQ(replies.replies().at(0)["data"], 0);
    EXPECT_EQ(replies.replies().at(2)["data"], 2);

    EXPECT_TRUE(replies.append(R"({"data":1,"request_id":1,"error":"success"})"
                               "\n"));
    EXPECT_TRUE(replies.complete());
}

TEST(MpvReplies, ReassemblesALineSplitAcrossReceivesAndKeepsTheLaterOfTwoReplies) {
    MpvReplies replies(1);
    std::string line = R"({"data":"first","request_id":0,"error":"success"})"
                       "\n"
                       R"({"data":"second","request_id":0,"error":"success"})"
                       "\n";
    // One byte per append is the worst split possible. The final line feed is held back to show
    // that a line counts only once it is terminated, even if its JSON is already whole.
    for (char c : line.substr(0, line.size() - 1))
        ASSERT_TRUE(replies.append(std::string(1, c)));
    EXPECT_EQ(replies.replies().at(0)["data"], "first"); // the second line is not finished
    EXPECT_TRUE(replies.append("\n"));
    EXPECT_EQ(replies.replies().at(0)["data"], "second");
}

TEST(MpvReplies, KeepsTheKeysOfAnObjectInTheOrderTheySent) {
    // A JSON object that sorts its keys would give Artist, TITLE, artist, so this input tells sent
    // order from sorted order. It also has two keys differing only in case, which must both
    // survive.
    auto reply = MpvReplies::parseLine(
        R"({"data":{"TITLE":"t","Artist":"first","artist":"second"},"request_id":0})", 1);
    ASSERT_TRUE(reply);
    std::vector<std::string> keys;
    for (const auto& item : reply->second["data"].items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"TITLE", "Artist", "artist"}));
}

TEST(MpvReplies, StopsWhenAnUnfinishedLineOutgrowsTheLimit) {
    MpvReplies replies(1);
    std::string chunk(4096, 'x');
    std::size_t sent = 0;
    bool accepted = true;
    // The second condition ends the loop if append never refuses, so a missing limit fails the
    // test instead of running on.
    while (accepted && sent < 2 * MpvReplies::bufferLimit) {
        accepted = replies.append(chunk);
        sent += chunk.size();
    }
    EXPECT_FALSE(accepted);
    EXPECT_GT(sent, MpvReplies::bufferLimit);
    // Refusal has to come with the first chunk that crosses the limit, so the overshoot is at most
    // one chunk.
    EXPECT_LE(sent, MpvReplies::bufferLimit + chunk.size());

    // Complete lines never pile up, however much arrives.
    MpvReplies events(1);
    std::string event = R"({"event":"seek"})"
                        "\n";
    for (std::size_t total = 0; total < 2 * MpvReplies::bufferLimit; total += event.size())
        ASSERT_TRUE(events.append(event));
}

TEST(MpvReplies, TheLimitAppliesToTheUnfinishedRestHoweverTheBytesAreSplit) {
    // A reply just under the limit, then a second one.
    const std::string large =
        R"({"request_id":0,"data":")" + std::string(MpvReplies::bufferLimit - 40, 'x') + "\"}\n";
    const std::string small = R"({"request_id":1,"data":1})"
                              "\n";
    ASSERT_LE(large.size(), MpvReplies::bufferLimit);
    for (bool oneReceive : {true, false}) {
        SCOPED_TRACE(oneReceive ? "one receive" : "two receives");
        MpvReplies replies(2);
        if (oneReceive) {
            EXPECT_TRUE(replies.append(large + small));
        } else {
            EXPECT_TRUE(replies.append(large));
            EXPECT_TRUE(replies.append(small));
        }
        EXPECT_TRUE(replies.complete());
    }
}

TEST(MpvReplies, AWholeLineLongerThanTheLimitStopsTheReadHoweverItIsSplit) {
    // 262,147 bytes with the line feed: four over the limit.
    const std::string header = R"({"request_id":0,"data":")";
    const std::string line =
        header + std::string(MpvReplies::bufferLimit + 4 - header.size() - 3, 'x') + "\"}\n";
    ASSERT_EQ(line.size(), MpvReplies::bufferLimit + 4);
    struct Split {
        const char* name;
        // Bytes given to the first append; the remainder, if there is any, goes in a second one.
        std::size_t first;
    };
    for (const Split& split : {Split{"one receive", line.size()}, Split{"260,000 + rest", 260'000},
                               Split{"all but the line feed", line.size() - 1}}) {
        SCOPED_TRACE(split.name);
        MpvReplies replies(1);
        bool accepted = replies.append(std::string_view(line).substr(0, split.first));
        // A refusal ends the exchange, so the rest is sent only if the first part was accepted.
        // With all but the line feed, the unfinished part is already three bytes over.
        if (accepted && split.first < line.size())
            accepted = replies.append(std::string_view(line).substr(split.first));
        EXPECT_FALSE(accepted);
        EXPECT_FALSE(replies.complete());
    }

    // Exactly at the limit it is a reply like any other.
    const std::string fits = line.substr(0, header.size()) +
                             std::string(MpvReplies::bufferLimit - header.size() - 3, 'x') +
                             "\"}\n";
    // The line feed counts towards the limit: 24 bytes of header, the filling, then three closing
    // bytes.
    ASSERT_EQ(fits.size(), MpvReplies::bufferLimit);
    MpvReplies replies(1);
    EXPECT_TRUE(replies.append(fits.substr(0, 260'000)));
    EXPECT_TRUE(replies.append(fits.substr(260'000)));
    EXPECT_TRUE(replies.complete());
}

} // namespace
