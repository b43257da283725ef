#pragma once

#include "platform/Screens.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::linux_impl {

// The camera notch of an Apple laptop's built-in panel under Asahi Linux, in device pixels.
// The kernel hides the panel's notch rows unless booted with apple_dcp.show_notch=1; only then
// does the desktop reach up beside the notch, and only then is there a notch to sit in.
struct AppleNotch {
    int width = 0;  // device pixels
    int height = 0; // device rows
    friend bool operator==(const AppleNotch&, const AppleNotch&) = default;
};

// The notch as the system below `root` describes it ("/" on a running system): shown by the
// display driver (/sys/module/apple_dcp/parameters/show_notch reads "Y" or "1"), its height the
// "apple,notch-height" property (a big-endian 32-bit number) of the device-tree node that the
// "dcp" alias names, its width from the model table. Absent when the rows are hidden, on any
// other machine, and for a model the table does not know.
std::optional<AppleNotch> readAppleNotch(const std::filesystem::path& root = "/");

// The notch width of a device-tree model ("apple,j314s"); absent for a model without a notch or
// one the table lacks. The widths are approximate: the menu-bar gap of the panel, not a
// measured outline.
std::optional<int> appleNotchWidth(std::string_view model);

// Gives `screen` the notch, centred at its top: `scale` device pixels per point. The menu-bar
// areas run from each side of the frame to the notch, as tall as the notch.
void applyNotch(Screen& screen, const AppleNotch& notch, double scale);

} // namespace platform::linux_impl
