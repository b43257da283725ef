// Drives the activity store with arbitrary URLs: the input as a whole, then each of its lines in
// turn on the same store, so sequences (fill the list, update, end) are explored too. After each
// step the store's promises are checked; a broken one aborts.
#include "activities/Activities.h"
#include "platform/fake/FakePlatform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

platform::fake::FakePlatform& fakePlatform() {
    static platform::fake::FakePlatform installed;
    return installed;
}

void require(bool condition) {
    if (!condition)
        std::abort();
}

void checkItems(const Activities& store) {
    require(store.items.size() <= Activities::maximumCount);
    for (const LiveActivity& activity : store.items) {
        require(!activity.title.empty());
        if (activity.isTimer()) {
            require(*activity.duration >= 1 && *activity.duration <= 86400);
            require(activity.deadline.has_value() != activity.pausedRemaining.has_value());
        } else {
            require(activity.id.starts_with("external.") && activity.id.size() <= 89);
            require(!activity.deadline && !activity.pausedRemaining);
            require(!activity.progress || (*activity.progress >= 0 && *activity.progress <= 1));
        }
    }
}

// What was saved reads back as the same list, through text as the real defaults file does.
void checkStored(const Activities& store, platform::fake::MemoryDefaults& defaults) {
    auto stored = defaults.value(Activities::defaultsKey);
    if (!stored) {
        require(store.items.empty());
        return;
    }
    Activities reloaded(&defaults);
    auto reparsed = nlohmann::json::parse(stored->dump());
    require(reparsed == *stored);
    require(reloaded.items == store.items);
}

void apply(Activities& store, platform::fake::MemoryDefaults& defaults, std::string_view url) {
    int writes = defaults.writes();
    auto before = store.items;
    auto announcement = store.updateFromURL(url);
    // Every change is saved: a URL that saved nothing changed nothing.
    if (defaults.writes() == writes)
        require(store.items == before && !(announcement && *announcement == "Timer started"));
    else
        require(url.starts_with("mirelight://"));
    checkItems(store);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fakePlatform();
    platform::fake::MemoryDefaults defaults;
    Activities store(&defaults);
    std::string_view input(reinterpret_cast<const char*>(data), size);

    apply(store, defaults, input);
    while (!input.empty()) {
        size_t newline = input.find('\n');
        apply(store, defaults, input.substr(0, newline));
        if (newline == std::string_view::npos)
            break;
        input.remove_prefix(newline + 1);
    }
    checkStored(store, defaults);
    return 0;
}
