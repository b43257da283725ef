#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

// "--register-chrome-bridge" [directory]: register the browser host and exit.
struct BridgeRegistration {
    std::optional<std::string> directory;
    friend bool operator==(const BridgeRegistration&, const BridgeRegistration&) = default;
};

// "--check-media": print what is playing and exit.
struct MediaCheck {
    friend bool operator==(const MediaCheck&, const MediaCheck&) = default;
};

// The notch application itself, with the switches that shape it.
struct ApplicationRun {
    bool diagnostics = false;
    bool expanded = false;
    bool startAtLogin = false;
    friend bool operator==(const ApplicationRun&, const ApplicationRun&) = default;
};

// "--help" (or "-h"): print the usage and exit.
struct UsageRequest {
    friend bool operator==(const UsageRequest&, const UsageRequest&) = default;
};

using LaunchMode = std::variant<BridgeRegistration, MediaCheck, ApplicationRun, UsageRequest>;

// Switches match whole arguments exactly (argument 0 included); anything else is ignored.
bool hasSwitch(const std::vector<std::string>& arguments, const std::string& name);

LaunchMode chooseMode(const std::vector<std::string>& arguments);

// What `noctavel --help` prints.
extern const char* const usageText;
