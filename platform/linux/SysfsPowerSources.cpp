/*
 * Reads batteries and external supplies from a directory tree with one subdirectory per device and
 * one small text file per attribute. A first pass over the sorted names collects battery paths and
 * notes whether an external supply exists and is online. The second pass describes each battery,
 * so the supply state is complete before it is used, whatever the name order.
 */
#include "platform/linux/SysfsPowerSources.h"

#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <fstream>
#include <memory>

namespace platform::linux_impl {

namespace {

// Gives the first line without trailing blanks, so callers can compare it with plain words. An
// unopenable or empty file gives nullopt; a lone newline gives an empty string.
std::optional<std::string> attribute(const std::string& directory, const char* name) {
    std::ifstream file(directory + "/" + name);
    std::string line;
    if (!file || !std::getline(file, line))
        return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::optional<std::int64_t> number(const std::string& directory, const char* name) {
    auto text = attribute(directory, name);
    if (!text)
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be a number: "57" passes, while "57%" or an empty line gives nullopt.
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

// Energy (µWh) when the battery reports it, else charge (µAh), else the kernel's percentage.
std::optional<std::pair<std::int64_t, std::int64_t>> capacities(const std::string& directory) {
    // Both values must come from the same pair, since mixing energy with charge would make their
    // ratio meaningless.
    for (auto [now, full] :
         {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
        auto current = number(directory, now);
        auto maximum = number(directory, full);
        if (current && maximum)
            return std::pair{*current, *maximum};
    }
    if (auto percent = number(directory, "capacity"))
        return std::pair{*percent, std::int64_t{100}};
    return std::nullopt;
}

} // namespace

SysfsPowerSources::SysfsPowerSources(std::string root) : root_(std::move(root)) {}

std::optional<std::vector<PowerSourceDescription>> SysfsPowerSources::sources() {
    std::unique_ptr<DIR, decltype(&closedir)> directory(opendir(root_.c_str()), &closedir);
    // An unreadable root gives nullopt, whereas a readable one without batteries gives an empty
    // list.
    if (!directory)
        return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    // readdir promises no order; sorting keeps the result stable between calls.
    std::sort(names.begin(), names.end());

    bool anySupply = false;
    bool supplyOnline = false;
    std::vector<std::string> batteries;
    for (const auto& name : names) {
        const std::string path = root_ + "/" + name;
        auto type = attribute(path, "type");
        if (!type)
            continue;
        if (*type == "Battery") {
            // An empty optional differs from any value, so a battery lacking "scope" or "present"
            // still counts.
            if (attribute(path, "scope") != "Device" && number(path, "present") != 0)
                batteries.push_back(path);
        } else if (*type == "Mains" || type->starts_with("USB") || *type == "Wireless") {
            // Set even for an offline supply, which keeps the battery's own status from being
            // consulted below.
            anySupply = true;
            supplyOnline = supplyOnline || number(path, "online").value_or(0) == 1;
        }
    }

    std::vector<PowerSourceDescription> sources;
    for (const auto& path : batteries) {
        PowerSourceDescription description;
        description["Type"] = std::string("InternalBattery");
        bool pluggedIn = supplyOnline;
        if (!anySupply) {
            auto status = attribute(path, "status");
            // "Full" and "Not charging" therefore count as plugged in; a missing status does not.
            pluggedIn = status && *status != "Discharging" && *status != "Unknown";
        }
        description["Power Source State"] = std::string(pluggedIn ? "AC Power" : "Battery Power");
        if (auto pair = capacities(path)) {
            description["Current Capacity"] = pair->first;
            description["Max Capacity"] = pair->second;
        }
        sources.push_back(std::move(description));
    }
    return sources;
}

} // namespace platform::linux_impl
