/*
 * Answers questions about the default output and changes it, asking the platform's audio service
 * afresh on every call and keeping no state. Without that service the readers return nothing and a
 * selection fails. The listing filters the devices, pairs each with a sort key, sorts the pairs
 * and then drops the keys.
 */
#include "media/AudioStatus.h"
#include "platform/Services.h"

#include <algorithm>

namespace AudioStatus {

namespace {

std::optional<std::uint32_t> knownDefault(platform::AudioOutputs& outputs) {
    auto id = outputs.defaultOutput();
    // An id of 0 counts as no default, so callers need only test for absence.
    if (!id || *id == 0)
        return std::nullopt;
    return id;
}

} // namespace

std::optional<std::uint32_t> currentOutput() {
    auto* outputs = platform::services().audioOutputs;
    return outputs ? knownDefault(*outputs) : std::nullopt;
}

std::optional<std::string> outputName() {
    auto* outputs = platform::services().audioOutputs;
    if (!outputs)
        return std::nullopt;
    auto id = knownDefault(*outputs);
    auto devices = outputs->devices();
    if (!id || !devices)
        return std::nullopt;
    for (const auto& device : *devices)
        if (device.id == *id)
            return device.name;
    return std::nullopt;
}

std::vector<OutputDevice> availableOutputs() {
    auto& services = platform::services();
    if (!services.audioOutputs)
        return {};
    const auto defaultId = services.audioOutputs->defaultOutput();
    const auto devices = services.audioOutputs->devices();
    if (!devices || devices->empty())
        return {};

    struct Entry {
        OutputDevice device;
        std::string key;
    };
    std::vector<Entry> entries;
    for (const auto& device : *devices) {
        const bool isDefault = defaultId && *defaultId == device.id;
        // The default stays listed even when its canBeDefault is false or absent; other devices
        // need an explicit true.
        if (!isDefault && !device.canBeDefault.value_or(false))
            continue;
        if (!device.name)
            continue;
        // The key is made once per device, not in each comparison. Without the text service the
        // plain name serves, which puts "Speakers 10" before "Speakers 9".
        std::string key =
            services.textComparison ? services.textComparison->sortKey(*device.name) : *device.name;
        entries.push_back({{device.id, *device.name}, std::move(key)});
    }

    const std::uint32_t first = defaultId.value_or(0);
    // When exactly one of the two is the default, it wins; otherwise the keys decide. With default
    // 7 named "Zeta" and device 3 named "Alpha", "Zeta" comes first. Equal keys keep the service's
    // order.
    std::stable_sort(entries.begin(), entries.end(), [first](const Entry& a, const Entry& b) {
        if (first != 0 && (a.device.id == first) != (b.device.id == first))
            return a.device.id == first;
        return a.key < b.key;
    });

    std::vector<OutputDevice> sorted;
    sorted.reserve(entries.size());
    for (auto& entry : entries)
        sorted.push_back(std::move(entry.device));
    return sorted;
}

bool selectOutput(std::uint32_t id) {
    auto* outputs = platform::services().audioOutputs;
    if (!outputs)
        return false;
    // Choosing the current default again succeeds without asking the service to change anything.
    if (auto current = knownDefault(*outputs); current && *current == id)
        return true;
    return outputs->setDefaultOutput(id);
}

} // namespace AudioStatus
