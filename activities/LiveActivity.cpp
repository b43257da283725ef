#include "activities/LiveActivity.h"

#include "activities/ClockString.h"
#include "platform/JsonFields.h"
#include "platform/Services.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

namespace {

platform::WallTime currentTime() {
    return platform::services().clock->now();
}

// Seconds from now until the deadline, floored at 0; a deadline too far off to subtract
// (not a number) counts as reached.
double secondsLeft(platform::WallTime deadline, platform::WallTime now) {
    double left = (deadline - now).count();
    return left > 0 ? left : 0.0;
}

} // namespace

std::optional<double> LiveActivity::remaining() const {
    return remaining(currentTime());
}

std::optional<double> LiveActivity::remaining(platform::WallTime now) const {
    if (deadline)
        return secondsLeft(*deadline, now);
    return pausedRemaining;
}

bool LiveActivity::finished() const {
    return finished(currentTime());
}

bool LiveActivity::finished(platform::WallTime now) const {
    if (!isTimer())
        return false;
    if (deadline)
        return secondsLeft(*deadline, now) == 0;
    return pausedRemaining == 0.0;
}

std::optional<double> LiveActivity::progressNow() const {
    return progressNow(currentTime());
}

std::optional<double> LiveActivity::progressNow(platform::WallTime now) const {
    std::optional<double> left;
    if (isTimer() && deadline)
        left = secondsLeft(*deadline, now);
    else if (isTimer() && pausedRemaining)
        left = *pausedRemaining;
    if (!left)
        return progress;
    // Stored timers can carry any duration and the wall clock can step back, so the fraction
    // is kept to 0…1; a zero-length timer has no meaningful fraction.
    double fraction = 1.0 - *left / *duration;
    if (std::isnan(fraction))
        return std::nullopt;
    return std::clamp(fraction, 0.0, 1.0);
}

std::string LiveActivity::subtitle() const {
    return subtitle(currentTime());
}

std::string LiveActivity::subtitle(platform::WallTime now) const {
    if (!deadline && !pausedRemaining)
        return detail;
    double left = deadline ? (*deadline - now).count() : *pausedRemaining;
    if (deadline && !(left >= 0))
        return "Timer finished";
    if (left == 0)
        return "Timer finished";
    return clockString(std::ceil(left)) + (deadline ? " remaining" : " remaining \u00b7 Paused");
}

nlohmann::json LiveActivity::toJSON() const {
    // Built key by key: an initializer list would copy every string once more.
    nlohmann::json object(nlohmann::json::value_t::object);
    object.emplace("id", id);
    object.emplace("title", title);
    object.emplace("detail", detail);
    object.emplace("symbol", symbol);
    if (progress)
        object.emplace("progress", *progress);
    if (duration)
        object.emplace("duration", *duration);
    if (deadline)
        object.emplace("deadline", platform::secondsSinceReferenceDate(*deadline));
    if (pausedRemaining)
        object.emplace("pausedRemaining", *pausedRemaining);
    return object;
}

namespace {

// A number that may be missing or null; any other type makes the record undecodable.
std::optional<double> optionalNumber(const nlohmann::json& object, const char* key) {
    const auto* value = jsonfields::optional(object, key);
    return value ? std::optional(jsonfields::number(*value)) : std::nullopt;
}

} // namespace

std::optional<LiveActivity> LiveActivity::fromJSON(const nlohmann::json& object) {
    if (!object.is_object())
        return std::nullopt;
    using jsonfields::required;
    using jsonfields::text;
    LiveActivity activity;
    try {
        activity.id = text(required(object, "id"));
        activity.title = text(required(object, "title"));
        activity.detail = text(required(object, "detail"));
        activity.symbol = text(required(object, "symbol"));
        activity.progress = optionalNumber(object, "progress");
        activity.duration = optionalNumber(object, "duration");
        if (const auto deadlineSeconds = optionalNumber(object, "deadline"))
            activity.deadline = platform::dateFromReferenceSeconds(*deadlineSeconds);
        activity.pausedRemaining = optionalNumber(object, "pausedRemaining");
    } catch (const jsonfields::Undecodable&) {
        return std::nullopt;
    }
    return activity;
}
