#include "bridge/ChromeMedia.h"

#include "platform/MessagePort.h"

ChromeMedia::ChromeMedia() = default;

ChromeMedia::~ChromeMedia() {
    stop();
}

void ChromeMedia::start() {}

void ChromeMedia::stop() {
    port_.reset();
}

bool ChromeMedia::listening() const {
    return port_ != nullptr;
}

std::optional<MediaItem> ChromeMedia::read() {
    return std::nullopt;
}

std::optional<ChromeMedia::AudibleTab> ChromeMedia::audibleTab() {
    return std::nullopt;
}

std::optional<ChromeWire::Result> ChromeMedia::perform(const std::string&, const MediaItem&,
                                                       std::optional<double>) {
    return std::nullopt;
}

std::string ChromeMedia::exchange(std::string_view) {
    return "{}";
}
