#pragma once

#include "bridge/AppBundle.h"
#include "platform/posix/Uuid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Names, constants and JSON records shared by the browser extension, the native-messaging host
// and the application.
namespace ChromeWire {

// Native-messaging host name, manifest file stem and label of the application's bridge queue.
inline constexpr std::string_view host = "local.noctavel.youtube";
// Largest accepted request body, in both programs.
inline constexpr std::size_t maxBytes = 16384;
// Origin of the development build of the extension, whose manifest key fixes its identifier.
// The identifier is a build setting (NOCTAVEL_CHROME_DEVELOPMENT_ID).
extern const std::string_view developmentOrigin;

// The application's message-port name: host + "." + the real user id, so the application and
// the host meet only when they run as the same user. Computed once.
const std::string& port();
// The port name for a given user id (what port() uses).
std::string portName(unsigned userId);

// The published extension's identifier from the bundle's "NoctavelChromeStoreID": exactly 32
// letters from "a" to "p", else nothing.
std::optional<std::string> storeExtension(const AppBundle& bundle);
// The one extension origin allowed to use the bridge.
std::string extensionOrigin(const AppBundle& bundle);

// Sessions and commands are named by UUIDs.
using UUID = platform::posix::Uuid;

// The playback state of one YouTube video in one tab.
struct State {
    std::int64_t tab = 0;
    std::string id;
    std::string title;
    std::string channel;
    double time = 0;
    double duration = 0;
    double age = 0;
    double rate = 0;
    bool playing = false;
    bool previous = false;
    bool next = false;

    // Plausible enough to show: a real tab, an 11-character video id, bounded numbers.
    bool valid() const;
};

// The tab making sound and its favicon (Base64 of a PNG).
struct AudibleTab {
    std::int64_t tab = 0;
    std::string icon;
};

// The outcome of one command.
struct Result {
    Result(UUID id, bool ok, std::optional<double> position = std::nullopt)
        : id(id), ok(ok), position(position) {}
    UUID id;
    bool ok;
    std::optional<double> position;
};

// One message from the extension.
struct Request {
    Request(UUID session, std::optional<State> state = std::nullopt,
            std::optional<Result> result = std::nullopt,
            std::optional<AudibleTab> audibleTab = std::nullopt)
        : session(session), state(std::move(state)), result(result),
          audibleTab(std::move(audibleTab)) {}
    UUID session;
    std::optional<State> state;
    std::optional<Result> result;
    std::optional<AudibleTab> audibleTab;
};

// An action for the extension: "play", "pause", "back", "forward", "seek" (with seconds),
// "open".
struct Command {
    // Draws a fresh random id.
    Command(std::int64_t tab, std::string video, std::string action,
            std::optional<double> seconds = std::nullopt);
    UUID id;
    std::int64_t tab;
    std::string video;
    std::string action;
    std::optional<double> seconds;
};

// The application's answer to every request.
struct Reply {
    std::optional<Command> command;
};

// Decodes a request body; nothing when it is not JSON or breaks the record rules (a required
// key missing, a value of the wrong type). Absent and null optional members decode as absent.
std::optional<Request> decodeRequest(std::string_view body);
// Encodes a reply; keys of absent optional values are left out, so no command gives "{}".
std::string encodeReply(const Reply& reply);

} // namespace ChromeWire
