#pragma once

#include "activities/LiveActivity.h"
#include "platform/Defaults.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The live activities shown in the notch, kept in the user's defaults so timers survive a
// restart. Timers come from the menu and from "mirelight://timer" URLs; external activities
// only from "mirelight://update" and "mirelight://end" URLs. Used on the main thread only.
class Activities {
public:
    static constexpr const char* defaultsKey = "liveActivities";
    static constexpr size_t maximumCount = 30;
    static constexpr double shortestTimer = 1;
    static constexpr double longestTimer = 86400;

    // Loads the stored list from `defaults` (the installed defaults when null). Timers that
    // already finished are taken as announced, so a restart does not announce them again.
    explicit Activities(platform::Defaults* defaults = nullptr);

    // Newest first. The owner may edit it; the next change saves it.
    std::vector<LiveActivity> items;
    // Ids whose finish has been announced.
    std::set<std::string> announced;

    // Adds a running timer at the front; false, changing nothing, when the list is full or the
    // length is not within 1…86400 seconds.
    bool startTimer(std::string_view title, double seconds);
    // Pauses a running timer or resumes a paused one; a finished timer stays as it is.
    void pauseOrResume(const std::string& id);
    void dismiss(const std::string& id);
    // Finished timers not announced yet, in list order; they count as announced from now on.
    std::vector<LiveActivity> newlyFinished();
    // Applies an activity URL. Returns the text to announce, or nothing when there is none or
    // the URL is rejected; a rejected URL changes nothing.
    std::optional<std::string> updateFromURL(std::string_view url);

private:
    // Replaces the activity with the same id in place, or adds it at the front when there is
    // room; false when the list is full.
    bool putExternal(LiveActivity activity);
    void save();

    platform::Defaults* defaults_;
};
