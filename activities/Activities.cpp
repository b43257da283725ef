/*
 * Keeps a list of countdown timers and externally posted progress items and stores it as one JSON
 * array. A URL is first split by parseActivityURL into scheme, host and decoded query items;
 * updateFromURL then picks the action by host and passes it to startTimer, dismiss or putExternal.
 * Changes made by these methods end in save, which rewrites the whole list. The set of announced
 * ids is not stored: the constructor rebuilds it from the loaded timers, and newlyFinished adds to
 * it. Times come from the installed clock, so the platform services must be installed before the
 * methods that read it run.
 */
#include "activities/Activities.h"

#include "platform/Services.h"
#include "platform/Utf8Text.h"
#include "platform/posix/Uuid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <uriparser/Uri.h>
#include <utility>

namespace {

// The title and detail limits count code points, while externalIdLimit counts bytes; for ids the
// two agree, because isValidExternalId admits ASCII only.
constexpr size_t titleLimit = 70;
constexpr size_t detailLimit = 140;
constexpr size_t externalIdLimit = 80;
// Keeps ids from URLs apart from timer ids: a UUID cannot start with this text, so an "end" or
// "update" URL cannot reach a timer.
constexpr std::string_view externalPrefix = "external.";
// ---- Activity URLs.

// A number written as the whole text, independent of the locale: "90", "0.5", "1e3", "+2";
// "inf" and "nan" parse too, and the callers' range checks turn them away.
std::optional<double> parseNumber(std::string_view text) {
    bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    // std::from_chars takes a minus but no plus, so the plus was stripped above. This check then
    // refuses a lone "+" as well as "++2" and "+-2"; without it the last would read as -2.
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-'))
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring the parse to reach the end rejects trailing text such as "90s"; a value too large
    // for a double, such as "1e999", comes back as an error.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isValidExternalId(std::string_view id) {
    if (id.empty() || id.size() > externalIdLimit)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

// The view points into the text that was parsed, so it must not outlive that text. An absent part
// of the URL has null pointers and reads as empty.
std::string_view rangeText(const UriTextRangeA& range) {
    if (range.first == nullptr || range.afterLast == nullptr)
        return {};
    return std::string_view(range.first, static_cast<size_t>(range.afterLast - range.first));
}

// An activity URL taken apart: scheme, host and the query items in order, percent-decoded.
struct ActivityURL {
    struct Item {
        std::string name;
        // Absent for an item written without "=", and for a value that does not decode to
        // UTF-8.
        std::optional<std::string> value;
    };
    std::string scheme;
    std::string host;
    std::vector<Item> query;

    // The value of the first item with this name; an item without a value counts as missing.
    const std::optional<std::string>& value(std::string_view name) const {
        // Static because the method returns a reference, which must still refer to something after
        // the call.
        static const std::optional<std::string> missing;
        for (const Item& item : query)
            if (item.name == name)
                return item.value;
        return missing;
    }
};

// Frees only what uriparser allocated inside the struct; the struct itself lives on the stack of
// parseActivityURL.
struct UriDeleter {
    void operator()(UriUriA* uri) const { uriFreeUriMembersA(uri); }
};

// Percent-decodes one query name or value. uriparser decodes in place and returns the new end,
// so an encoded NUL stays part of the text instead of cutting it short.
std::string percentDecoded(std::string_view raw) {
    std::string text(raw);
    // The decoder writes over its input, hence the copy. Decoding can only shorten the text:
    // "%41%20b" goes from 7 bytes to the 3 of "A b", and the resize drops the leftover tail.
    const char* end = uriUnescapeInPlaceExA(text.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    text.resize(static_cast<size_t>(end - text.data()));
    return text;
}

// Query items in order: split at "&", name and value at the first "=". "+" stays a plus sign.
std::vector<ActivityURL::Item> queryItems(std::string_view query) {
    std::vector<ActivityURL::Item> items;
    while (true) {
        size_t ampersand = query.find('&');
        std::string_view piece = query.substr(0, ampersand);
        size_t equals = piece.find('=');
        // Decoding comes after splitting, so an encoded "%26" or "%3D" stays part of its name or
        // value. For example, "id=a&title=x=y&flag" gives id "a", title "x=y" and flag without a
        // value.
        ActivityURL::Item item{percentDecoded(piece.substr(0, equals)), std::nullopt};
        if (equals != std::string_view::npos) {
            std::string value = percentDecoded(piece.substr(equals + 1));
            if (utf8text::isValid(value))
                item.value = std::move(value);
        }
        items.push_back(std::move(item));
        if (ampersand == std::string_view::npos)
            return items;
        query.remove_prefix(ampersand + 1);
    }
}

std::optional<ActivityURL> parseActivityURL(std::string_view text) {
    UriUriA uri;
    const char* errorPosition = nullptr;
    if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPosition) !=
        URI_SUCCESS)
        return std::nullopt;
    // Takes charge only after a successful parse, since uriparser cleans up after a failed one
    // itself.
    std::unique_ptr<UriUriA, UriDeleter> ownedUri(&uri);

    ActivityURL url;
    url.scheme = rangeText(uri.scheme);
    url.host = rangeText(uri.hostText);
    // An absent query must skip queryItems, which returns one nameless item even for empty text.
    if (uri.query.first != nullptr)
        url.query = queryItems(rangeText(uri.query));
    return url;
}

std::string newTimerId() {
    return platform::posix::Uuid::random().string();
}

// One undecodable element rejects the whole list, so the constructor starts empty instead of with
// part of it.
std::optional<std::vector<LiveActivity>> decodeList(const nlohmann::json& stored) {
    if (!stored.is_array())
        return std::nullopt;
    std::vector<LiveActivity> list;
    list.reserve(stored.size());
    for (const nlohmann::json& element : stored) {
        auto activity = LiveActivity::fromJSON(element);
        if (!activity)
            return std::nullopt;
        list.push_back(std::move(*activity));
    }
    return list;
}

bool isStorable(const LiveActivity& activity) {
    return utf8text::isValid(activity.id) && utf8text::isValid(activity.title) &&
           utf8text::isValid(activity.detail) && utf8text::isValid(activity.symbol);
}

} // namespace

// The defaults object is not owned and must outlive this one. When nothing is stored or the list
// does not decode, the list starts empty and the stored value stays until the next save.
Activities::Activities(platform::Defaults* defaults)
    : defaults_(defaults ? defaults : platform::services().defaults) {
    auto stored = defaults_->value(defaultsKey);
    if (!stored)
        return;
    auto list = decodeList(*stored);
    if (!list)
        return;
    items = std::move(*list);
    platform::WallTime now = platform::services().clock->now();
    for (const LiveActivity& activity : items)
        if (activity.finished(now))
            announced.insert(activity.id);
}

bool Activities::startTimer(std::string_view title, double seconds) {
    // The finite check is needed for NaN, which would pass both range comparisons.
    if (items.size() >= maximumCount || !std::isfinite(seconds) || seconds < shortestTimer ||
        seconds > longestTimer)
        return false;
    // The trimmed and shortened views point into this string, so it has to live until the result
    // is copied.
    std::string clean = utf8text::valid(title);
    std::string cut(utf8text::prefixCodePoints(utf8text::trimmed(clean), titleLimit));
    if (cut.empty())
        cut = "Timer";
    platform::WallTime deadline = platform::services().clock->now() + platform::Seconds(seconds);
    items.insert(items.begin(), LiveActivity{.id = newTimerId(),
                                             .title = std::move(cut),
                                             .symbol = "timer",
                                             .duration = seconds,
                                             .deadline = deadline});
    save();
    return true;
}

void Activities::pauseOrResume(const std::string& id) {
    auto found = std::find_if(items.begin(), items.end(),
                              [&](const LiveActivity& activity) { return activity.id == id; });
    if (found == items.end())
        return;
    platform::WallTime now = platform::services().clock->now();
    std::optional<double> left = found->remaining(now);
    // Covers external activities, which have no remaining time, and finished timers, which have 0
    // left.
    if (!left || !(*left > 0))
        return;
    // Exactly one of the two fields is set after the switch. A timer paused 90 seconds before its
    // deadline stores 90, and resuming ten minutes later sets the deadline 90 seconds from that
    // moment.
    if (found->deadline) {
        found->pausedRemaining = *left;
        found->deadline.reset();
    } else {
        found->deadline = now + platform::Seconds(*left);
        found->pausedRemaining.reset();
    }
    save();
}

void Activities::dismiss(const std::string& id) {
    std::erase_if(items, [&](const LiveActivity& activity) { return activity.id == id; });
    // Drops the mark along with the activity, so the set does not collect ids that are gone.
    announced.erase(id);
    save();
}

std::vector<LiveActivity> Activities::newlyFinished() {
    platform::WallTime now = platform::services().clock->now();
    std::vector<LiveActivity> finished;
    for (const LiveActivity& activity : items) {
        if (activity.finished(now) && !announced.contains(activity.id)) {
            finished.push_back(activity);
            announced.insert(activity.id);
        }
    }
    return finished;
}

std::optional<std::string> Activities::updateFromURL(std::string_view text) {
    auto url = parseActivityURL(text);
    if (!url || url->scheme != "mirelight")
        return std::nullopt;

    if (url->host == "timer") {
        const auto& secondsText = url->value("seconds");
        std::optional<double> seconds = secondsText ? parseNumber(*secondsText) : std::nullopt;
        if (!seconds)
            return std::nullopt;
        const auto& title = url->value("title");
        if (!startTimer(title ? *title : std::string_view(), *seconds))
            return std::nullopt;
        return "Timer started";
    }

    const auto& id = url->value("id");
    if (!id || !isValidExternalId(*id))
        return std::nullopt;
    std::string fullId = std::string(externalPrefix) + *id;
    // An id that matches nothing is accepted too and gets the same answer.
    if (url->host == "end") {
        dismiss(fullId);
        return "Activity ended";
    }
    if (url->host != "update")
        return std::nullopt;

    const auto& title = url->value("title");
    if (!title || title->empty())
        return std::nullopt;
    const auto& progressText = url->value("progress");
    std::optional<double> progress = progressText ? parseNumber(*progressText) : std::nullopt;
    // A number outside the range is clamped, so "1.7" becomes 1, but "inf" and "nan" are dropped.
    // A bad progress value does not reject the URL.
    if (progress && std::isfinite(*progress))
        progress = std::clamp(*progress, 0.0, 1.0);
    else
        progress.reset();
    const auto& detail = url->value("detail");

    // Built afresh, so an update without detail or progress clears the earlier values. With no
    // duration it is not a timer and never counts as finished.
    LiveActivity activity{
        .id = std::move(fullId),
        .title = std::string(utf8text::prefixCodePoints(*title, titleLimit)),
        .detail = detail ? std::string(utf8text::prefixCodePoints(*detail, detailLimit)) : "",
        .symbol = "bolt.horizontal.circle",
        .progress = progress};
    // Copied now because the activity is moved away in the next step.
    std::string announcement = activity.title;
    if (!putExternal(std::move(activity)))
        return std::nullopt;
    const auto& alert = url->value("alert");
    if (alert && *alert == "1")
        return announcement;
    return std::nullopt;
}

bool Activities::putExternal(LiveActivity activity) {
    auto found = std::find_if(items.begin(), items.end(), [&](const LiveActivity& existing) {
        return existing.id == activity.id;
    });
    // Looking for the id before checking the count lets a full list still take updates to its
    // existing activities.
    if (found != items.end())
        *found = std::move(activity);
    else if (items.size() >= maximumCount)
        return false;
    else
        items.insert(items.begin(), std::move(activity));
    save();
    return true;
}

void Activities::save() {
    // Text that cannot be written as JSON would make the whole list unreadable: keep the last
    // good stored list instead.
    if (!std::all_of(items.begin(), items.end(), isStorable))
        return;
    nlohmann::json list = nlohmann::json::array();
    list.get_ref<nlohmann::json::array_t&>().reserve(items.size());
    for (const LiveActivity& activity : items)
        list.push_back(activity.toJSON());
    defaults_->setValue(defaultsKey, std::move(list));
}
