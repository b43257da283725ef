// The artwork look-ups against a loopback server answering as Spotify's oEmbed service and the
// iTunes search would, and as hostile servers do.
#include "media/MediaSource.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/CurlURLLoading.h"
#include "tests/platform/LoopbackHttpServer.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using Found = std::optional<std::string>;

// Ids have 22 letters and digits; the tests shorten or alter this one to get ids that must be
// refused.
constexpr const char* trackId = "4uLU6hMCjMI75M1A2tKUQC";

// Turns "%3A" into ":" by reading two hex digits and stepping over them. A % with fewer than two
// characters after it is copied as it stands, and a + stays a +. std::stoi throws if no hex digit
// follows.
std::string percentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            decoded += text[at];
        }
    }
    return decoded;
}

// Gives well-formed JSON arrays inside each other: depth 3 is "[[[]]]".
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Answers by the first word of the query value (the Spotify id or the search term), as set up
// by the test before any request.
class ArtworkLookup : public testing::Test {
protected:
    // The fakes stay in place except for URL loading, which goes through the real loader. Both
    // hosts point at the loopback server, which is already built because members are initialised
    // before this body runs.
    ArtworkLookup() {
        auto services = fake.fakeServices();
        services.urlLoading = &loader;
        platform::install(services);
        hosts.spotifyWeb = server.origin();
        hosts.itunesSearch = server.origin();
    }

    // Server threads read the answers: the lock orders them after the test's setting them.
    void answer(std::string word, test_http::Reply reply) {
        std::lock_guard lock(answersMutex_);
        answers_.emplace_back(std::move(word), std::move(reply));
    }

    // Takes the first added entry whose word occurs anywhere in the target, so a word must not
    // turn up in another case's request. The target is still percent-encoded, and words have to be
    // written that way too: "term=%C3%9C" for a term starting with Ü. No match gives a 404.
    test_http::Reply route(const test_http::Request& request) {
        std::lock_guard lock(answersMutex_);
        for (const auto& [word, reply] : answers_)
            if (request.target.find(word) != std::string::npos)
                return reply;
        return {404, {}, ""};
    }

    // Labels the body as JSON whatever it holds, so malformed bodies arrive looking like ordinary
    // answers.
    static test_http::Reply json(std::string body, int status = 200) {
        return {status, {{"Content-Type", "application/json"}}, std::move(body)};
    }

    // wait() supplies the callback, which turns the asynchronous look-up into a plain return
    // value.
    Found spotify(const std::string& resource) {
        return wait([&](auto found) {
            MediaSource::findSpotifyArtwork(resource, cancellation, found, hosts);
        });
    }
    Found fallback(const std::string& term) {
        return wait([&](auto found) {
            MediaSource::findFallbackArtwork(term, cancellation, found, hosts);
        });
    }

    // The bound is a liveness check only.
    template <typename Start> Found wait(Start start) {
        // Shared with the callback because an answer may come after the wait has given up and this
        // frame is gone. It also lets the lambda be copied, which a promise held by value would
        // not.
        auto answered = std::make_shared<std::promise<Found>>();
        auto result = answered->get_future();
        // Setting the value a second time throws, so a look-up may answer only once.
        start([answered](Found url) { answered->set_value(std::move(url)); });
        if (result.wait_for(30s) != std::future_status::ready) {
            // ADD_FAILURE is used because the fatal macros return without a value, which does not
            // compile in a function that returns one.
            ADD_FAILURE() << "no answer";
            return std::nullopt;
        }
        return result.get();
    }

    std::mutex answersMutex_;
    std::vector<std::pair<std::string, test_http::Reply>> answers_;
    platform::fake::FakePlatform fake;
    platform::linux_impl::CurlURLLoading loader;
    // Declared after the answers and their mutex, which route() uses on server threads, so it is
    // built after them and destroyed before them.
    test_http::LoopbackHttpServer server{[this](const auto& request) { return route(request); }};
    MediaSource::ArtworkHosts hosts;
    // Passed to each look-up and never cancelled in these tests.
    platform::CancellationRef cancellation = std::make_shared<platform::Cancellation>();
};

TEST_F(ArtworkLookup, SpotifyAsksOEmbedForTheItemsWebPage) {
    answer(trackId, json(R"({"thumbnail_url":"https://i.scdn.co/image/ab67"})"));
    EXPECT_EQ(spotify("spotify:track:" + std::string(trackId)), "https://i.scdn.co/image/ab67");
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string target = server.requests()[0].target;
    const std::string prefix = "/oembed?url=";
    ASSERT_EQ(target.substr(0, prefix.size()), prefix);
    // The page's address is built on hosts.spotifyWeb, so here it names the loopback server, with
    // "spotify:track:ID" turned into "/track/ID".
    EXPECT_EQ(percentDecoded(target.substr(prefix.size())),
              server.origin() + "/track/" + std::string(trackId));
}

TEST_F(ArtworkLookup, SpotifyResourcesThatAreNotAnItemMakeNoRequest) {
    const std::string id = trackId;
    // In turn: an id one short, a kind that is not looked up, another scheme, a part too many, and
    // a 22-character id with a "-". Then 20 characters and "é", which is two bytes in UTF-8 and so
    // passes a bare length check of 22, and last no id at all.
    for (const std::string& resource :
         {"spotify:track:" + id.substr(1), "spotify:playlist:" + id, "spotify-player:track:" + id,
          "spotify:track:" + id + ":more", "spotify:track:" + id.substr(1) + "-",
          "spotify:track:" + id.substr(2) + "é", std::string("spotify:track")}) {
        SCOPED_TRACE(resource);
        EXPECT_FALSE(spotify(resource));
    }
    // Checked once after the loop, so a request made for any of the resources would show.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ArtworkLookup, OnlyAnOKAnswerWithAnHTTPSThumbnailCounts) {
    struct Case {
        const char* name;
        test_http::Reply reply;
        Found expected;
    };
    // The refused replies mostly carry one defect each in an otherwise good answer. The nesting
    // cases show a depth limit: 8 levels are accepted, while 100,000 are refused even though that
    // JSON is well formed.
    const std::vector<Case> cases = {
        {"episode", json(R"({"thumbnail_url":"https://i.scdn.co/e","title":"x"})"),
         "https://i.scdn.co/e"},
        {"no content", json(R"({"thumbnail_url":"https://i.scdn.co/e"})", 204), {}},
        {"server error", json(R"({"thumbnail_url":"https://i.scdn.co/e"})", 500), {}},
        {"http thumbnail", json(R"({"thumbnail_url":"http://i.scdn.co/e"})"), {}},
        {"file thumbnail", json(R"({"thumbnail_url":"file:///etc/passwd"})"), {}},
        {"no thumbnail", json(R"({"title":"x"})"), {}},
        {"thumbnail not text", json(R"({"thumbnail_url":7})"), {}},
        {"not JSON", json("<html></html>"), {}},
        {"invalid UTF-8", json("{\"thumbnail_url\":\"https://i.scdn.co/\xff\xfe\"}"), {}},
        {"nested 100000 deep",
         json(R"({"thumbnail_url":"https://i.scdn.co/e","x":)" + nested(100'000) + "}"),
         {}},
        {"nested like real answers",
         json(R"({"thumbnail_url":"https://i.scdn.co/e","x":)" + nested(8) + "}"),
         "https://i.scdn.co/e"},
        {"truncated nesting",
         json(R"({"thumbnail_url":"https://i.scdn.co/e","x":)" + std::string(100'000, '[')),
         {}},
    };
    // One 22-character id per case selects the answer.
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Keeps 20 characters and adds two that count the cases: case 0 ends in "Aa", case 11 in
        // "Bb". The ids stay valid, and being equally long and different, none can match inside
        // another's request.
        ids.push_back(std::string(trackId).substr(0, 20) + char('A' + i / 10) + char('a' + i % 10));
        answer(ids.back(), cases[i].reply);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(spotify("spotify:episode:" + ids[i]), cases[i].expected);
    }
}

TEST_F(ArtworkLookup, TheSearchAsksForEpisodesInTheLocalesCountry) {
    // The country comes from the locale in the environment, so this must be set before the
    // look-up. The variable is process-wide and is removed again before the assertions that could
    // leave the test early.
    setenv("LC_ALL", "fr_CA.UTF-8", 1);
    // "term=" occurs in every search request, so this one answer serves whatever the term; the
    // test is about the request.
    answer("term=", json(R"({"results":[]})"));
    EXPECT_FALSE(fallback("Épisode 12 & more"));
    unsetenv("LC_ALL");
    ASSERT_EQ(server.requests().size(), 1u);
    // É is sent as its UTF-8 bytes C3 89, a space as %20, and the & as %26, since a bare & would
    // end the term.
    EXPECT_EQ(server.requests()[0].target, "/search?term=%C3%89pisode%2012%20%26%20more&country=CA&"
                                           "entity=podcastEpisode&limit=6");
}

TEST_F(ArtworkLookup, TheSearchTakesTheFirstResultTitledLikeTheTermInAnyCase) {
    struct Case {
        const char* term;
        const char* key; // in the request, selects the answer
        // Only the JSON array; the loop below wraps it in an object under "results".
        std::string results;
        Found expected;
    };
    // The first case has two matching titles, and the earlier wins with its largest picture, 600
    // over 100. A title must match whole, so an added "!" is enough to miss, and case is ignored
    // beyond ASCII too. Smaller pictures stand in when larger ones are absent, but a link that is
    // not HTTPS or not text gives nothing.
    const std::vector<Case> cases = {
        {"Case One", "term=Case",
         R"([{"trackName":"Other","artworkUrl600":"https://a/600"},
             {"trackName":"CASE one","artworkUrl600":"https://b/600","artworkUrl100":"https://b/100"},
             {"trackName":"case one","artworkUrl600":"https://c/600"}])",
         "https://b/600"},
        {"Only Different",
         "term=Only",
         R"([{"trackName":"Only Different!","artworkUrl600":"https://a/600"}])",
         {}},
        {"Smallest Only", "term=Smallest",
         R"([{"trackName":"smallest only","artworkUrl100":"https://a/100"}])", "https://a/100"},
        {"Middle Size", "term=Middle",
         R"([{"trackName":"Middle Size","artworkUrl160":"https://a/160","artworkUrl100":"https://a/100"}])",
         "https://a/160"},
        {"No Artwork", "term=No%20", R"([{"trackName":"No Artwork"}])", {}},
        {"Ünïcode Title", "term=%C3%9C",
         R"([{"trackName":"üNÏCODE TITLE","artworkUrl600":"https://u/600"}])", "https://u/600"},
        {"Local File",
         "term=Local",
         R"([{"trackName":"Local File","artworkUrl600":"file:///etc/passwd"}])",
         {}},
        {"Wrong Type", "term=Wrong", R"([{"trackName":"Wrong Type","artworkUrl600":600}])", {}},
    };
    for (const auto& c : cases)
        answer(c.key, json(R"({"results":)" + c.results + "}"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].term);
        EXPECT_EQ(fallback(cases[i].term), cases[i].expected);
    }
}

TEST_F(ArtworkLookup, SearchAnswersThatDoNotDecodeFindNothing) {
    // No "results" at all; a title broken by C3 followed by 28, which is not a continuation byte;
    // nesting far too deep; and a plain string where a result object belongs.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Missing", R"({"resultCount":1})"},
        {"Invalid", "{\"results\":[{\"trackName\":\"Invalid\xc3\x28\",\"artworkUrl600\":"
                    "\"https://a/600\"}]}"},
        {"Nested",
         R"({"results":[{"trackName":"Nested","artworkUrl600":)" + nested(100'000) + "}]}"},
        {"Scalar", R"({"results":["Scalar"]})"},
    };
    for (const auto& [term, body] : cases)
        answer("term=" + term, json(body));
    for (const auto& [term, body] : cases) {
        SCOPED_TRACE(term);
        EXPECT_FALSE(fallback(term));
    }
}

TEST(SearchCountry, IsTheRegionOfTheLocaleOrUS) {
    // The region follows the underscore, ends at "." or "@" and is upper-cased:
    // "sr_RS.UTF-8@latin" gives RS and "pt_br" gives BR. A numeric region such as 419 is not a
    // country code and falls back to US, as do locales without a region.
    const std::pair<const char*, const char*> cases[] = {
        {"en_GB.UTF-8", "GB"}, {"de_DE@euro", "DE"}, {"pt_br", "BR"}, {"sr_RS.UTF-8@latin", "RS"},
        {"C", "US"},           {"POSIX", "US"},      {"", "US"},      {"es_419.UTF-8", "US"},
    };
    for (const auto& [locale, country] : cases)
        EXPECT_EQ(MediaSource::searchCountry(locale), country) << locale;
}

} // namespace
