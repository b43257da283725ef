// Artwork for items whose players give no picture: Spotify's oEmbed service for Spotify items,
// the iTunes search for Podcasts episodes. Both only find a URL; the controller loads it.
#include "media/MediaSource.h"
#include "platform/JsonFields.h"
#include "platform/OutsideText.h"
#include "platform/Services.h"
#include "platform/Utf8Text.h"

#include <algorithm>
#include <cstdlib>
#include <locale>
#include <nlohmann/json.hpp>
#include <uriparser/Uri.h>

using json = nlohmann::json;

namespace {

constexpr auto oEmbedTimeout = platform::Seconds(8);
constexpr auto searchTimeout = platform::Seconds(60);
// Both answers are a few kilobytes; anything far larger is not one of them.
constexpr std::size_t largestAnswer = 1'000'000;
constexpr std::size_t spotifyIdLength = 22;

std::vector<std::string_view> partsBetweenColons(std::string_view text) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const std::size_t colon = text.find(':');
        if (colon != 0)
            parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    return parts;
}

bool isASCIIAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Every byte but the unreserved ones escaped, so a value cannot end its query item early.
std::string percentEncoded(std::string_view value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        if (isASCIIAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        encoded += '%';
        encoded += digits[byte >> 4];
        encoded += digits[byte & 0xF];
    }
    return encoded;
}

// Real answers nest a few levels; deeper ones are refused as they are read, before they cost
// memory.
constexpr int deepestNesting = 32;
struct TooDeep {};

// A JSON answer; discarded when the body is not JSON (invalid UTF-8 included) or nests deeper
// than any real answer.
json parseAnswer(const std::vector<std::uint8_t>& body) {
    try {
        return json::parse(
            body.begin(), body.end(),
            [](int depth, json::parse_event_t, json&) {
                if (depth > deepestNesting)
                    throw TooDeep{};
                return true;
            },
            false);
    } catch (const TooDeep&) {
        return json::value_t::discarded;
    }
}

// The scheme of an absolute URL, or nothing when the text is not a URL.
std::optional<std::string> schemeOf(const std::string& text) {
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriA(&uri, text.c_str(), &error) != URI_SUCCESS)
        return std::nullopt;
    std::optional<std::string> scheme;
    if (uri.scheme.first && uri.scheme.afterLast > uri.scheme.first && uri.hostText.first &&
        uri.hostText.afterLast > uri.hostText.first)
        scheme.emplace(uri.scheme.first, uri.scheme.afterLast);
    uriFreeUriMembersA(&uri);
    return scheme;
}

// A record field read the way a strict decoder reads an optional URL or text: absent (or null)
// is fine, any other type fails the whole record.
struct Field {
    bool valid = true;
    std::optional<std::string> value;
};

Field stringField(const json& record, const char* key) {
    try {
        const json* value = jsonfields::optional(record, key);
        return value ? Field{true, jsonfields::text(*value)} : Field{};
    } catch (const jsonfields::Undecodable&) {
        return {false, std::nullopt};
    }
}

Field textField(const json& record, const char* key) {
    Field field = stringField(record, key);
    if (field.value)
        field.value = outside::text(*field.value);
    return field;
}

Field urlField(const json& record, const char* key) {
    Field field = stringField(record, key);
    if (field.value && !schemeOf(*field.value))
        return {false, std::nullopt};
    // A URL too long to keep is left out, as if the answer had none.
    if (field.value && outside::url(*field.value).empty())
        return {};
    return field;
}

std::optional<std::string> thumbnailOf(const platform::URLResponse& response) {
    if (response.httpStatus != 200)
        return std::nullopt;
    const json answer = parseAnswer(response.body);
    if (!answer.is_object())
        return std::nullopt;
    const Field thumbnail = urlField(answer, "thumbnail_url");
    if (!thumbnail.value || schemeOf(*thumbnail.value) != "https")
        return std::nullopt;
    return thumbnail.value;
}

// Unicode letter case through the C library's UTF-8 tables, ASCII where those are missing.
char32_t lowercased(char32_t point) {
    static const std::locale unicode = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    static const auto& folding = std::use_facet<std::ctype<wchar_t>>(unicode);
    return static_cast<char32_t>(folding.tolower(static_cast<wchar_t>(point)));
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    const auto left = utf8text::codePoints(a);
    const auto right = utf8text::codePoints(b);
    if (!left || !right)
        return a == b;
    return std::equal(left->begin(), left->end(), right->begin(), right->end(),
                      [](char32_t x, char32_t y) { return lowercased(x) == lowercased(y); });
}

struct SearchResult {
    std::optional<std::string> trackName;
    std::optional<std::string> artwork; // the largest of the sizes offered
};

// The results of a search answer, or nothing when the answer does not decode.
std::optional<std::vector<SearchResult>> resultsOf(const platform::URLResponse& response) {
    const json answer = parseAnswer(response.body);
    if (!answer.is_object())
        return std::nullopt;
    const auto list = answer.find("results");
    if (list == answer.end() || !list->is_array())
        return std::nullopt;
    std::vector<SearchResult> results;
    for (const json& entry : *list) {
        if (!entry.is_object())
            return std::nullopt;
        const Field name = textField(entry, "trackName");
        const Field sizes[] = {urlField(entry, "artworkUrl600"), urlField(entry, "artworkUrl160"),
                               urlField(entry, "artworkUrl100")};
        if (!name.valid || std::any_of(std::begin(sizes), std::end(sizes),
                                       [](const Field& field) { return !field.valid; }))
            return std::nullopt;
        SearchResult result{name.value, std::nullopt};
        for (const Field& size : sizes)
            if (!result.artwork && size.value)
                result.artwork = size.value;
        results.push_back(std::move(result));
    }
    return results;
}

std::optional<std::string> episodeArtworkOf(const platform::URLResponse& response,
                                            const std::string& term) {
    const auto results = resultsOf(response);
    if (!results)
        return std::nullopt;
    const auto match = std::find_if(results->begin(), results->end(), [&](const auto& result) {
        return result.trackName && equalIgnoringCase(*result.trackName, term);
    });
    if (match == results->end() || !match->artwork)
        return std::nullopt;
    // Only web addresses: an answer from the web must not make the program read local files.
    const auto scheme = schemeOf(*match->artwork);
    if (scheme != "https" && scheme != "http")
        return std::nullopt;
    return match->artwork;
}

const char* localeName() {
    for (const char* variable : {"LC_ALL", "LC_MONETARY", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return value;
    return "";
}

// Sends the request and hands the answer, read by `read`, to `found`.
template <typename Read>
void ask(platform::URLRequest request, platform::CancellationRef cancellation,
         MediaSource::ArtworkFound found, Read read) {
    auto* loading = platform::services().urlLoading;
    if (!loading) {
        found(std::nullopt);
        return;
    }
    request.maxBodyBytes = largestAnswer;
    loading->load(std::move(request), std::move(cancellation),
                  [found = std::move(found), read](std::optional<platform::URLResponse> response) {
                      found(response ? read(*response) : std::nullopt);
                  });
}

} // namespace

void MediaSource::findSpotifyArtwork(const std::string& resource,
                                     platform::CancellationRef cancellation, ArtworkFound found,
                                     const ArtworkHosts& hosts) {
    const auto parts = partsBetweenColons(resource);
    const bool valid =
        parts.size() == 3 && parts[0] == "spotify" &&
        std::find(SpotifyReader::artworkKinds.begin(), SpotifyReader::artworkKinds.end(),
                  parts[1]) != SpotifyReader::artworkKinds.end() &&
        parts[2].size() == spotifyIdLength &&
        std::all_of(parts[2].begin(), parts[2].end(), isASCIIAlphanumeric);
    if (!valid) {
        found(std::nullopt);
        return;
    }
    const std::string page =
        hosts.spotifyWeb + "/" + std::string(parts[1]) + "/" + std::string(parts[2]);
    platform::URLRequest request;
    request.url = hosts.spotifyWeb + "/oembed?url=" + percentEncoded(page);
    request.timeout = oEmbedTimeout;
    ask(std::move(request), std::move(cancellation), std::move(found), thumbnailOf);
}

void MediaSource::findFallbackArtwork(const std::string& term,
                                      platform::CancellationRef cancellation, ArtworkFound found,
                                      const ArtworkHosts& hosts) {
    platform::URLRequest request;
    request.url = hosts.itunesSearch + "/search?term=" + percentEncoded(term) +
                  "&country=" + percentEncoded(searchCountry(localeName())) +
                  "&entity=podcastEpisode&limit=6";
    request.timeout = searchTimeout;
    ask(std::move(request), std::move(cancellation), std::move(found),
        [term](const platform::URLResponse& response) { return episodeArtworkOf(response, term); });
}

std::string MediaSource::searchCountry(std::string_view name) {
    const std::size_t underscore = name.find('_');
    if (underscore == std::string_view::npos)
        return "US";
    std::string_view region = name.substr(underscore + 1);
    region = region.substr(0, region.find_first_of(".@"));
    if (region.size() != 2 || !std::all_of(region.begin(), region.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }))
        return "US";
    std::string country(region);
    std::transform(country.begin(), country.end(), country.begin(),
                   [](char c) { return static_cast<char>(c & ~0x20); });
    return country;
}
