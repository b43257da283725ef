#pragma once

#include "platform/Clock.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// One row of the notch's activity list, built with designated initializers: a countdown timer (it
// has a duration) or an external progress item posted by another program. A running timer has a
// deadline, a paused one the seconds it had left; an external activity has neither.
//
// The derived values depend on the current time. Each has an overload that reads it from the
// installed clock and one that takes it, so callers can evaluate a whole frame at one instant.
struct LiveActivity {
    // Never changed after creation; kept assignable so lists of activities can be edited.
    std::string id;
    std::string title;
    std::string detail;
    std::string symbol;
    std::optional<double> progress;
    std::optional<double> duration;
    std::optional<platform::WallTime> deadline;
    std::optional<double> pausedRemaining;

    bool isTimer() const { return duration.has_value(); }

    // Seconds left: until the deadline (never below 0) when running, else the paused seconds.
    std::optional<double> remaining() const;
    std::optional<double> remaining(platform::WallTime now) const;

    bool finished() const;
    bool finished(platform::WallTime now) const;

    // The fraction done, 0…1, or absent when there is nothing to show.
    std::optional<double> progressNow() const;
    std::optional<double> progressNow(platform::WallTime now) const;

    // The second line the notch shows under the title.
    std::string subtitle() const;
    std::string subtitle(platform::WallTime now) const;

    // The stored form: "id", "title", "detail", "symbol" always; the optional numbers only when
    // present, "deadline" as seconds since 2001-01-01 UTC.
    nlohmann::json toJSON() const;
    // Absent when a string is missing or any field has the wrong type; missing or null numbers
    // read as absent.
    static std::optional<LiveActivity> fromJSON(const nlohmann::json& object);

    bool operator==(const LiveActivity&) const = default;
};
