#include "activities/Activities.h"

#include "platform/Services.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <uriparser/Uri.h>
#include <utility>
#include <uuid/uuid.h>

namespace {

constexpr size_t titleLimit = 70;
constexpr size_t detailLimit = 140;
constexpr size_t externalIdLimit = 80;
constexpr std::string_view externalPrefix = "external.";
constexpr const char* replacementCharacter = "\xEF\xBF\xBD";

// ---- UTF-8 text: limits count Unicode characters, and a cut never splits one.

// Decodes the character starting at text[at]; returns its length in bytes, or 0 when the bytes
// there are not well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF
// included).
size_t decodeCharacter(std::string_view text, size_t at, char32_t& character) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size())
        return 0;
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    character = value;
    return length;
}

bool isValidUTF8(std::string_view text) {
    char32_t character;
    for (size_t at = 0; at < text.size();) {
        size_t length = decodeCharacter(text, at, character);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// Text from outside that is not UTF-8 gets U+FFFD for each bad byte, so it can be stored.
std::string validUTF8(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    char32_t character;
    for (size_t at = 0; at < text.size();) {
        size_t length = decodeCharacter(text, at, character);
        if (length == 0) {
            clean += replacementCharacter;
            at += 1;
        } else {
            clean.append(text.substr(at, length));
            at += length;
        }
    }
    return clean;
}

// The first `limit` characters of valid UTF-8 text.
std::string_view prefixCharacters(std::string_view text, size_t limit) {
    char32_t character;
    size_t at = 0;
    for (size_t count = 0; count < limit && at < text.size(); ++count)
        at += std::max<size_t>(decodeCharacter(text, at, character), 1);
    return text.substr(0, at);
}

// Unicode white space and line breaks (categories Zs, Zl, Zp, the C0 breaks and NEL).
bool isWhiteSpaceOrLineBreak(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trimmed(std::string_view text) {
    char32_t character;
    size_t start = 0;
    while (start < text.size()) {
        size_t length = decodeCharacter(text, start, character);
        if (length == 0 || !isWhiteSpaceOrLineBreak(character))
            break;
        start += length;
    }
    size_t end = text.size();
    while (end > start) {
        // Step back to the lead byte of the last character.
        size_t lead = end - 1;
        while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
            --lead;
        size_t length = decodeCharacter(text, lead, character);
        if (length != end - lead || !isWhiteSpaceOrLineBreak(character))
            break;
        end = lead;
    }
    return text.substr(start, end - start);
}

// ---- Activity URLs.

// A number written as the whole text, independent of the locale: "90", "0.5", "1e3", "+2";
// "inf" and "nan" parse too, and the callers' range checks turn them away.
std::optional<double> parseNumber(std::string_view text) {
    bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-'))
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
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
        static const std::optional<std::string> missing;
        for (const Item& item : query)
            if (item.name == name)
                return item.value;
        return missing;
    }
};

struct UriDeleter {
    void operator()(UriUriA* uri) const { uriFreeUriMembersA(uri); }
};

// Percent-decodes one query name or value. uriparser decodes in place and returns the new end,
// so an encoded NUL stays part of the text instead of cutting it short.
std::string percentDecoded(std::string_view raw) {
    std::string text(raw);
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
        ActivityURL::Item item{percentDecoded(piece.substr(0, equals)), std::nullopt};
        if (equals != std::string_view::npos) {
            std::string value = percentDecoded(piece.substr(equals + 1));
            if (isValidUTF8(value))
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
    std::unique_ptr<UriUriA, UriDeleter> ownedUri(&uri);

    ActivityURL url;
    url.scheme = rangeText(uri.scheme);
    url.host = rangeText(uri.hostText);
    if (uri.query.first != nullptr)
        url.query = queryItems(rangeText(uri.query));
    return url;
}

std::string newTimerId() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    return text;
}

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
    return isValidUTF8(activity.id) && isValidUTF8(activity.title) &&
           isValidUTF8(activity.detail) && isValidUTF8(activity.symbol);
}

} // namespace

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
    if (items.size() >= maximumCount || !std::isfinite(seconds) || seconds < shortestTimer ||
        seconds > longestTimer)
        return false;
    std::string clean = validUTF8(title);
    std::string cut(prefixCharacters(trimmed(clean), titleLimit));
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
    if (!left || !(*left > 0))
        return;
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
    if (progress && std::isfinite(*progress))
        progress = std::clamp(*progress, 0.0, 1.0);
    else
        progress.reset();
    const auto& detail = url->value("detail");

    LiveActivity activity{.id = std::move(fullId),
                          .title = std::string(prefixCharacters(*title, titleLimit)),
                          .detail =
                              detail ? std::string(prefixCharacters(*detail, detailLimit)) : "",
                          .symbol = "bolt.horizontal.circle",
                          .progress = progress};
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
