// The application's side of the browser bridge for the extension's browser test: the real
// ChromeMedia on the real message port, driven line by line on standard input, answering in
// JSON lines on standard output.
//
//   read                     the item the panel would show now
//   perform ACTION [SECONDS] a command for that item and its result
//   wait-paused SECONDS      the item once it shows paused (or after the wait, whatever it is)
//   audible                  the audible tab and the size of its favicon
//   requests                 every request received so far: when, from whom, what it said
//
// Starts with {"listening": true|false}.
#include "bridge/ChromeMedia.h"
#include "bridge/ChromeWire.h"
#include "platform/Services.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/UnixMessagePort.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

double epochMilliseconds() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The real ports, keeping a note of each request that reaches the application.
class RecordingPorts : public platform::MessagePorts {
public:
    std::unique_ptr<platform::LocalPort> createLocal(const std::string& name,
                                                     platform::PortHandler handler) override {
        return ports_.createLocal(
            name, [this, handler = std::move(handler)](std::int32_t id, std::string_view body) {
                note(body);
                return handler(id, body);
            });
    }
    std::unique_ptr<platform::RemotePort> createRemote(const std::string& name) override {
        return ports_.createRemote(name);
    }

    json requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }

private:
    void note(std::string_view body) {
        json entry = {{"at", epochMilliseconds()}};
        if (auto request = ChromeWire::decodeRequest(body)) {
            entry["session"] = request->session.string();
            if (request->state) {
                entry["playing"] = request->state->playing;
                entry["time"] = request->state->time;
                entry["age"] = request->state->age;
            }
            entry["result"] = request->result.has_value();
            entry["audibleTab"] = request->audibleTab.has_value();
        } else {
            entry["undecodable"] = true;
        }
        std::lock_guard guard(lock_);
        requests_.push_back(std::move(entry));
    }

    platform::linux_impl::UnixMessagePorts ports_;
    std::mutex lock_;
    json requests_ = json::array();
};

json itemJSON(const std::optional<MediaItem>& item) {
    if (!item)
        return nullptr;
    json shown = {{"identity", item->identity},   {"title", item->title},
                  {"subtitle", item->subtitle},   {"duration", item->duration},
                  {"remaining", item->remaining}, {"playing", item->playing},
                  {"rate", item->playbackRate}};
    if (item->artworkURL)
        shown["artworkURL"] = *item->artworkURL;
    if (item->youtube) {
        shown["previous"] = item->youtube->previous;
        shown["next"] = item->youtube->next;
    }
    return shown;
}

json perform(ChromeMedia& media, const std::string& action, std::optional<double> seconds) {
    auto item = media.read();
    if (!item)
        return {{"error", "no item"}};
    auto result = media.perform(action, *item, seconds);
    if (!result)
        return {{"result", nullptr}};
    json answer = {{"ok", result->ok}};
    if (result->position)
        answer["position"] = *result->position;
    return {{"result", answer}};
}

json waitPaused(ChromeMedia& media, double seconds) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        auto item = media.read();
        bool paused = item && !item->playing;
        if (paused || std::chrono::steady_clock::now() > giveUp)
            return {{"paused", paused}, {"at", epochMilliseconds()}, {"item", itemJSON(item)}};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

json answer(ChromeMedia& media, RecordingPorts& ports, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "read")
        return {{"item", itemJSON(media.read())}};
    if (command == "perform") {
        std::string action;
        double seconds = NAN;
        words >> action >> seconds;
        return perform(media, action,
                       std::isnan(seconds) ? std::nullopt : std::optional<double>(seconds));
    }
    if (command == "wait-paused") {
        double seconds = 10;
        words >> seconds;
        return waitPaused(media, seconds);
    }
    if (command == "requests")
        return {{"requests", ports.requests()}};
    if (command == "audible") {
        auto tab = media.audibleTab();
        if (!tab)
            return {{"audible", nullptr}};
        return {{"audible",
                 {{"tab", tab->tab}, {"width", tab->icon->width}, {"height", tab->icon->height}}}};
    }
    return {{"error", "unknown command: " + command}};
}

} // namespace

int main() {
    platform::linux_impl::LinuxClock clock;
    RecordingPorts ports;
    platform::Services services;
    services.clock = &clock;
    services.messagePorts = &ports;
    platform::install(services);

    auto media = std::make_shared<ChromeMedia>();
    media->start();
    std::cout << json{{"listening", media->listening()}}.dump() << std::endl;
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << answer(*media, ports, line).dump() << std::endl;
    media->stop();
    platform::install(platform::Services{});
    return 0;
}
