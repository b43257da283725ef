#include "activities/LiveActivity.h"

#include "activities/ClockString.h"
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

// A text field that must be present and a string.
bool readString(const nlohmann::json& object, const char* key, std::string& out) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

// A number field that may be missing or null; any other type makes the record undecodable.
bool readNumber(const nlohmann::json& object, const char* key, std::optional<double>& out) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return true;
    if (!found->is_number())
        return false;
    out = found->get<double>();
    return true;
}

} // namespace

std::optional<LiveActivity> LiveActivity::fromJSON(const nlohmann::json& object) {
    if (!object.is_object())
        return std::nullopt;
    LiveActivity activity;
    std::optional<double> deadlineSeconds;
    if (!readString(object, "id", activity.id) || !readString(object, "title", activity.title) ||
        !readString(object, "detail", activity.detail) ||
        !readString(object, "symbol", activity.symbol) ||
        !readNumber(object, "progress", activity.progress) ||
        !readNumber(object, "duration", activity.duration) ||
        !readNumber(object, "deadline", deadlineSeconds) ||
        !readNumber(object, "pausedRemaining", activity.pausedRemaining))
        return std::nullopt;
    if (deadlineSeconds)
        activity.deadline = platform::dateFromReferenceSeconds(*deadlineSeconds);
    return activity;
}
