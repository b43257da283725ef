#pragma once

#include "platform/Image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Decoded artwork kept in memory by artwork key, so a track that comes back shows its picture
// at once. It keeps at most `budget` bytes of pixels and lets go of the least recently shown
// picture first. The picture on screen is never let go: the view holds it anyway, so dropping
// it would free nothing and only cost a decode when it is asked for again. Main thread only.
class ArtworkMemory {
public:
    // About fifteen 640 × 640 covers.
    static constexpr std::size_t defaultBudget = 24 * 1024 * 1024;

    explicit ArtworkMemory(std::size_t budget = defaultBudget) : budget_(budget) {}

    // What an image holds in memory: its pixel buffer as allocated, and the image itself.
    static std::size_t byteSize(const platform::Image& image);

    // The picture kept under `key`, if any; asking does not count as showing it.
    platform::ImageRef find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The artwork key now on screen (none: nothing is): it becomes the most recently shown and
    // is kept whatever the budget.
    void show(std::optional<std::string> key);
    // Keeps `image` under `key` (replacing what was there) as the most recently shown, then lets
    // go of the least recently shown others until the whole fits the budget again.
    void keep(const std::string& key, platform::ImageRef image);
    // Lets go of everything but the picture on screen: memory runs short.
    void dropUnshown();
    void clear();

    std::size_t bytes() const { return bytes_; }
    std::size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::size_t budget() const { return budget_; }

private:
    struct Entry {
        std::string key;
        platform::ImageRef image;
        std::size_t bytes = 0;
        std::uint64_t lastShown = 0; // a tick of this memory's own, higher is more recent
    };

    Entry* entry(std::string_view key);
    void touch(Entry& entry) { entry.lastShown = ++tick_; }
    bool onScreen(const Entry& entry) const { return shown_ && entry.key == *shown_; }
    // The least recently shown entry that is not on screen; end() when there is none.
    std::vector<Entry>::iterator oldestUnshown();
    void erase(std::vector<Entry>::iterator position);
    void fitBudget();

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::uint64_t tick_ = 0;
    std::optional<std::string> shown_;
    // A few dozen entries at most, so a list scanned in full is the simplest fast structure.
    std::vector<Entry> entries_;
};
