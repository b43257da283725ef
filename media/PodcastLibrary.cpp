/*
 * Turns a set of episode identifiers into a title, show and artwork link with one SQLite query.
 * The identifier table picks the column to search, the query returns at most one row, and the
 * helpers turn its columns into strings and the first usable https artwork link. A successful
 * answer is cached under the identifier's value, so asking again for the same episode does not
 * open the database. A failure at any step gives no episode and leaves the cache as it was.
 */
#include "media/PodcastLibrary.h"

#include <memory>
#include <sqlite3.h>
#include <uriparser/Uri.h>

namespace {

constexpr const char* libraryFile = "/Documents/MTLibrary.sqlite";
// A library that Podcasts is writing to is waited for only this long.
constexpr int busyTimeoutMilliseconds = 100;

// The widget's identifier keys in order of preference, with the episode column each names.
// The column is always one of these fixed names; the value is bound as a parameter.
struct EpisodeKey {
    const char* key;
    const char* column;
};
constexpr EpisodeKey episodeKeys[] = {
    {"adamId", "ZSTORETRACKID"},
    {"uuid", "ZUUID"},
    {"episodeUuid", "ZUUID"},
    {"guid", "ZGUID"},
};

// Ends in mid-condition; the chosen column and its placeholder are appended later. The left join
// keeps an episode whose show is missing. Columns 2 to 4 are artwork in order of preference, the
// episode's own first.
constexpr const char* episodeQuery = "SELECT COALESCE(e.ZTITLE, e.ZITUNESTITLE), p.ZTITLE,\n"
                                     "       e.ZARTWORKTEMPLATEURL, p.ZARTWORKTEMPLATEURL, "
                                     "p.ZIMAGEURL\n"
                                     "FROM ZMTEPISODE e LEFT JOIN ZMTPODCAST p ON p.Z_PK = "
                                     "e.ZPODCAST\n"
                                     "WHERE e.";

using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Searching resumes behind the inserted text, so a value that contains the placeholder cannot
// cause an endless loop.
void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

bool isHTTPS(const std::string& url) {
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriA(&uri, url.c_str(), &error) != URI_SUCCESS)
        return false;
    // The parser marks the scheme by a start and an end pointer, which are null for a relative
    // reference; that gives an empty string and so false.
    const std::string scheme =
        uri.scheme.first ? std::string(uri.scheme.first, uri.scheme.afterLast) : std::string();
    uriFreeUriMembersA(&uri);
    return scheme == "https";
}

// SQL NULL gives nothing, unlike an empty string. The text is copied because SQLite's buffer lasts
// only until the statement is stepped or finalized.
std::optional<std::string> columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    if (!text)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// An artwork template ("…/{w}x{h}{c}.{f}") filled in for a 384-point square JPEG.
std::optional<std::string> artworkURL(sqlite3_stmt* statement, int column) {
    auto url = columnText(statement, column);
    if (!url || url->empty())
        return std::nullopt;
    replaceAll(*url, "{w}", "384");
    replaceAll(*url, "{h}", "384");
    replaceAll(*url, "{f}", "jpg");
    replaceAll(*url, "{c}", "bb");
    if (!isHTTPS(*url))
        return std::nullopt;
    return url;
}

} // namespace

std::optional<PodcastLibrary::Episode>
PodcastLibrary::episode(const std::map<std::string, std::string>& ids) {
    const EpisodeKey* chosen = nullptr;
    std::string value;
    // The first key present decides, even if its value then matches no row; later keys are not
    // tried.
    for (const auto& candidate : episodeKeys) {
        if (const auto found = ids.find(candidate.key); found != ids.end()) {
            chosen = &candidate;
            value = found->second;
            break;
        }
    }
    if (!chosen)
        return std::nullopt;
    if (cache_ && cache_->first == value)
        return cache_->second;

    sqlite3* opened = nullptr;
    const std::string path = container_ + libraryFile;
    const int status = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // Takes ownership before the status is checked, since SQLite usually hands back a handle that
    // must be closed even when opening fails.
    const Database database(opened, &sqlite3_close);
    if (status != SQLITE_OK)
        return std::nullopt;
    sqlite3_busy_timeout(database.get(), busyTimeoutMilliseconds);

    const std::string query = std::string(episodeQuery) + chosen->column + " = ? LIMIT 1";
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(database.get(), query.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return std::nullopt;
    }
    // Declared after the database so that it is destroyed first: sqlite3_close refuses to close a
    // connection with unfinalized statements.
    const Statement statement(prepared, &sqlite3_finalize);
    if (sqlite3_bind_text(statement.get(), 1, value.c_str(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        return std::nullopt;
    // No match and a library still locked after the timeout both end here, uncached, so the next
    // call tries again.
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;

    const auto title = columnText(statement.get(), 0);
    if (!title || title->empty())
        return std::nullopt;
    Episode episode{*title, columnText(statement.get(), 1).value_or("Apple Podcasts"),
                    std::nullopt};
    // Stops at the first column that yields an https link; if none does, the episode is still
    // returned without artwork.
    for (int column = 2; column <= 4 && !episode.artwork; ++column)
        episode.artwork = artworkURL(statement.get(), column);
    cache_.emplace(value, episode);
    return episode;
}
