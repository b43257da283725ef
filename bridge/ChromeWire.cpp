/*
 * Turns the extension's JSON requests into typed records and replies back into JSON, and derives
 * the port name and the allowed extension origin. Decoding runs in two stages: decodeRequest()
 * checks only shape and types, with the helpers throwing Undecodable up to its single handler,
 * while State::valid() is a separate range check that callers must make themselves. Encoding falls
 * back to an empty object whenever a command cannot be expressed in JSON.
 */
#include "bridge/ChromeWire.h"

#include "platform/JsonFields.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace ChromeWire {

// Adjacent string literals are joined at compile time, so the build setting must expand to a
// quoted string.
const std::string_view developmentOrigin = "chrome-extension://" NOCTAVEL_CHROME_DEVELOPMENT_ID "/";

namespace {

using Json = nlohmann::json;

constexpr double maxSeconds = 10'000'000;
constexpr double maxRate = 4;
constexpr std::size_t storeIdentifierLength = 32;
constexpr std::size_t videoIdentifierLength = 11;

using namespace jsonfields;

// Converts a parse failure into Undecodable, so a malformed identifier rejects the request just as
// a wrong type does.
UUID uuid(const Json& value) {
    auto parsed = UUID::parse(text(value));
    if (!parsed)
        throw Undecodable{};
    return *parsed;
}

// Each field is required, but values are not range-checked: a tab of -1 decodes here and is turned
// down only by State::valid().
State decodeState(const Json& value) {
    requireObject(value);
    State state;
    state.tab = integer(required(value, "tab"));
    state.id = text(required(value, "id"));
    state.title = text(required(value, "title"));
    state.channel = text(required(value, "channel"));
    state.time = number(required(value, "time"));
    state.duration = number(required(value, "duration"));
    state.age = number(required(value, "age"));
    state.rate = number(required(value, "rate"));
    state.playing = boolean(required(value, "playing"));
    state.previous = boolean(required(value, "previous"));
    state.next = boolean(required(value, "next"));
    return state;
}

AudibleTab decodeAudibleTab(const Json& value) {
    requireObject(value);
    return AudibleTab{integer(required(value, "tab")), text(required(value, "icon"))};
}

Result decodeResult(const Json& value) {
    requireObject(value);
    Result result(uuid(required(value, "id")), boolean(required(value, "ok")));
    if (const Json* position = optional(value, "position"))
        result.position = number(*position);
    return result;
}

bool isVideoCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// Both bounds are inclusive: for a rate with limits 0 and 4, 4 passes and 4.5 does not.
bool within(double value, double low, double high) {
    return value >= low && value <= high; // false for NaN
}

} // namespace

// User id 1000 gives "local.noctavel.youtube.1000".
std::string portName(unsigned userId) {
    return std::string(host) + "." + std::to_string(userId);
}

const std::string& port() {
    static const std::string name = portName(static_cast<unsigned>(getuid()));
    return name;
}

// A missing, non-string or malformed entry yields nothing, which extensionOrigin() answers with
// the development origin.
std::optional<std::string> storeExtension(const AppBundle& bundle) {
    auto info = bundle.infoDictionary();
    auto found = info.find("NoctavelChromeStoreID");
    if (found == info.end() || !found->is_string())
        return std::nullopt;
    const auto& identifier = found->get_ref<const std::string&>();
    if (identifier.size() != storeIdentifierLength)
        return std::nullopt;
    for (char c : identifier) {
        if (c < 'a' || c > 'p')
            return std::nullopt;
    }
    return identifier;
}

std::string extensionOrigin(const AppBundle& bundle) {
    if (auto identifier = storeExtension(bundle))
        return "chrome-extension://" + *identifier + "/";
    return std::string(developmentOrigin);
}

bool State::valid() const {
    if (tab < 0)
        return false;
    if (id.size() != videoIdentifierLength)
        return false;
    for (char c : id) {
        if (!isVideoCharacter(c))
            return false;
    }
    // Age has no upper limit, so it needs its own finiteness test: infinity would pass age >= 0.
    // The other numbers are already bounded by within().
    return within(time, 0, maxSeconds) && within(duration, 0, maxSeconds) &&
           within(rate, 0, maxRate) && age >= 0 && std::isfinite(age);
}

// In the initialisers a bare name in parentheses means the parameter, not the member, so
// std::move(video) takes from the argument.
Command::Command(std::int64_t tab, std::string video, std::string action,
                 std::optional<double> seconds)
    : id(UUID::random()), tab(tab), video(std::move(video)), action(std::move(action)),
      seconds(seconds) {}

std::optional<Request> decodeRequest(std::string_view body) {
    // The last argument turns parse exceptions off; bad JSON then comes back as a discarded value,
    // which the next test catches.
    auto json = Json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    // The parts stand or fall together: a malformed "result" discards a well-formed "state" in the
    // same request.
    try {
        Request request(uuid(required(json, "session")));
        if (const Json* state = optional(json, "state"))
            request.state = decodeState(*state);
        if (const Json* result = optional(json, "result"))
            request.result = decodeResult(*result);
        if (const Json* audibleTab = optional(json, "audibleTab"))
            request.audibleTab = decodeAudibleTab(*audibleTab);
        return request;
    } catch (const Undecodable&) {
        return std::nullopt;
    }
}

std::string encodeReply(const Reply& reply) {
    // Starting from an explicit object matters, since a default Json is null and would dump as
    // "null" when there is no command.
    Json object = Json::object();
    if (const auto& command = reply.command) {
        // JSON has no spelling for NaN or infinity; such a command cannot be sent.
        if (command->seconds && !std::isfinite(*command->seconds))
            return "{}";
        // The library builds an object from this list because each element is a pair whose first
        // item is a string; any other element would turn the whole into an array.
        Json encoded = {{"id", command->id.string()},
                        {"tab", command->tab},
                        {"video", command->video},
                        {"action", command->action}};
        if (command->seconds)
            encoded["seconds"] = *command->seconds;
        object["command"] = std::move(encoded);
    }
    try {
        return object.dump();
    } catch (const Json::exception&) {
        return "{}"; // text that is not UTF-8
    }
}

} // namespace ChromeWire
