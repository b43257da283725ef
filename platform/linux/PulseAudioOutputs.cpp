/*
 * Answers questions about output devices from the server's latest snapshot and turns a device id
 * back into a sink name when the default is to change.
 */
#include "platform/linux/PulseAudioOutputs.h"

namespace platform::linux_impl {

PulseAudioOutputs::PulseAudioOutputs(PulseAudioServer& server) : server_(server) {}

std::optional<std::uint32_t> PulseAudioOutputs::defaultOutput() {
    const auto snapshot = server_.snapshot();
    if (!snapshot->connected)
        return std::nullopt;
    for (const auto& sink : snapshot->sinks)
        if (sink.name == snapshot->defaultSink)
            return sink.index + 1;
    // Reached when the default's name matches no listed sink, for instance when that sink has just
    // been removed.
    return std::nullopt;
}

std::optional<std::vector<AudioDevice>> PulseAudioOutputs::devices() {
    const auto snapshot = server_.snapshot();
    if (!snapshot->connected)
        return std::nullopt;
    std::vector<AudioDevice> devices;
    devices.reserve(snapshot->sinks.size());
    for (const auto& sink : snapshot->sinks)
        devices.push_back({sink.index + 1, sink.description, true});
    return devices;
}

bool PulseAudioOutputs::setDefaultOutput(std::uint32_t id) {
    if (id == 0)
        return false;
    // A snapshot taken while disconnected lists no sinks, so any id then falls through to false.
    const auto snapshot = server_.snapshot();
    for (const auto& sink : snapshot->sinks)
        if (sink.index + 1 == id)
            return server_.setDefaultSink(sink.name);
    return false;
}

} // namespace platform::linux_impl
