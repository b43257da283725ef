#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the user typed into the custom-timer dialog, made safe to keep.
namespace TimerInput {

// The minutes text as a finite number (fractions allowed, spaces around ignored); nothing when
// the whole text is not a number.
std::optional<double> minutes(std::string_view text);

// The name with each control character (a line break, a bell, …) made a space: the notch shows
// titles on one line. The activity store trims and shortens it further.
std::string title(std::string_view text);

} // namespace TimerInput
