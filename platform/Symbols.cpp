#include "platform/Symbols.h"

#include <array>

namespace platform {

namespace {

struct Entry {
    std::string_view name;
    SymbolGlyph glyph;
};

// Symbol names used by the panel, the alerts and the activities, with the closest glyph of
// Material Icons. Codepoints come from the font's own codepoint list.
constexpr std::array<Entry, 26> table{{
    {"waveform", {0xE1B8, "graphic_eq", ""}},
    {"play.fill", {0xE037, "play_arrow", ""}},
    {"pause.fill", {0xE034, "pause", ""}},
    {"backward.fill", {0xE020, "fast_rewind", ""}},
    {"forward.fill", {0xE01F, "fast_forward", ""}},
    // The font has 5/10/30-second skips only: the 15 is written into the plain replay arrow.
    {"gobackward.15", {0xE042, "replay", "15"}},
    {"goforward.30", {0xE057, "forward_30", ""}},
    {"gobackward.10", {0xE059, "replay_10", ""}},
    {"goforward.10", {0xE056, "forward_10", ""}},
    {"lock.fill", {0xE897, "lock", ""}},
    {"lock.open.fill", {0xE898, "lock_open", ""}},
    {"lock", {0xE899, "lock_outline", ""}},
    {"xmark", {0xE5CD, "close", ""}},
    {"chevron.left", {0xE5CB, "chevron_left", ""}},
    {"chevron.right", {0xE5CC, "chevron_right", ""}},
    {"bell.fill", {0xE7F4, "notifications", ""}},
    {"timer", {0xE425, "timer", ""}},
    // The font has only the filled bolt-in-circle; both variants use it.
    {"bolt.horizontal.circle", {0xE932, "offline_bolt", ""}},
    {"bolt.horizontal.circle.fill", {0xE932, "offline_bolt", ""}},
    {"headphones", {0xF01F, "headphones", ""}},
    {"speaker.slash", {0xE04F, "volume_off", ""}},
    {"battery.50percent", {0xEBDD, "battery_3_bar", ""}},
    {"bolt.fill", {0xEA0B, "bolt", ""}},
    {"exclamationmark.circle", {0xE001, "error_outline", ""}},
    {"arrow.up.right.square", {0xE89E, "open_in_new", ""}},
    {"laptopcomputer", {0xE31E, "laptop", ""}},
}};

} // namespace

namespace Symbols {

std::optional<SymbolGlyph> glyph(std::string_view name) {
    for (const Entry& entry : table) {
        if (entry.name == name) {
            return entry.glyph;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> names() {
    std::vector<std::string_view> all;
    all.reserve(table.size());
    for (const Entry& entry : table) {
        all.push_back(entry.name);
    }
    return all;
}

} // namespace Symbols

} // namespace platform
