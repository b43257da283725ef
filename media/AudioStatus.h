#pragma once

#include <set>
#include <string>

// Which application is making sound, and the audio outputs.
namespace AudioStatus {

// Browsers: their sound counts as browser audio.
const std::set<std::string, std::less<>>& browserBundles();
// Applications whose sound makes them the player to show: media players and the browsers.
const std::set<std::string, std::less<>>& playerBundles();

} // namespace AudioStatus
