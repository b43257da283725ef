#include "bridge/ChromeWire.h"

namespace ChromeWire {

const std::string& port() {
    static const std::string name = portName(0);
    return name;
}

std::string portName(unsigned userId) {
    return std::string(host) + "." + std::to_string(userId);
}

std::optional<std::string> storeExtension(const AppBundle&) {
    return std::nullopt;
}

std::string extensionOrigin(const AppBundle&) {
    return std::string(developmentOrigin);
}

std::optional<UUID> UUID::parse(std::string_view) {
    return std::nullopt;
}

UUID UUID::random() {
    return {};
}

std::string UUID::string() const {
    return {};
}

bool State::valid() const {
    return false;
}

Command::Command(std::int64_t tab, std::string video, std::string action,
                 std::optional<double> seconds)
    : id(UUID::random()), tab(tab), video(std::move(video)), action(std::move(action)),
      seconds(seconds) {}

std::optional<Request> decodeRequest(std::string_view) {
    return std::nullopt;
}

std::string encodeReply(const Reply&) {
    return "{}";
}

} // namespace ChromeWire
