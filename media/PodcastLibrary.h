#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

// Episode titles, shows and artwork from Podcasts' own library database, opened read-only for
// each look-up; the last episode found is remembered.
class PodcastLibrary {
public:
    // A Podcasts episode as its library knows it.
    struct Episode {
        std::string title;
        std::string show;
        std::optional<std::string> artwork; // an https URL
    };

    // The library inside Podcasts' shared container.
    explicit PodcastLibrary(std::string container) : container_(std::move(container)) {}

    // The episode named by the widget's identifiers; nothing when the library cannot tell.
    std::optional<Episode> episode(const std::map<std::string, std::string>& ids);

private:
    std::string container_;
    std::optional<std::pair<std::string, Episode>> cache_; // by the identifier's value
};
