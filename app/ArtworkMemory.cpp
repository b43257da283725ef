/*
 * Holds decoded pictures in a flat list beside a running byte total that is measured against the
 * budget. Keeping a picture, or showing one already held, stamps it with a fresh tick; fitBudget()
 * then erases the lowest tick first, passing over the key on screen. Eviction reads only bytes_,
 * so every change to the list has to change that total with it.
 */
#include "app/ArtworkMemory.h"

#include <algorithm>

std::size_t ArtworkMemory::byteSize(const platform::Image& image) {
    // A 640 × 640 picture has 409,600 pixels of 4 bytes, about 1.6 MB, so the default budget holds
    // fifteen.
    return sizeof(platform::Image) + image.pixels.capacity() * sizeof(std::uint32_t);
}

platform::ImageRef ArtworkMemory::find(std::string_view key) const {
    const auto found = std::ranges::find(entries_, key, &Entry::key);
    return found == entries_.end() ? nullptr : found->image;
}

void ArtworkMemory::show(std::optional<std::string> key) {
    shown_ = std::move(key);
    if (!shown_)
        return;
    // The key may be shown before its picture is kept; shown_ alone then protects the picture once
    // it arrives.
    if (Entry* shownEntry = entry(*shown_))
        touch(*shownEntry);
    // What was on screen before may be all that kept the total over the budget.
    fitBudget();
}

void ArtworkMemory::keep(const std::string& key, platform::ImageRef image) {
    if (!image)
        return;
    const std::size_t size = byteSize(*image);
    if (Entry* existing = entry(key)) {
        // The old size leaves before the new one is added below, so replacing 1000 bytes with 400
        // lowers the total by 600.
        bytes_ -= existing->bytes;
        existing->image = std::move(image);
        existing->bytes = size;
        touch(*existing);
    } else {
        entries_.push_back({key, std::move(image), size, 0});
        touch(entries_.back());
    }
    bytes_ += size;
    fitBudget();
}

void ArtworkMemory::dropUnshown() {
    std::erase_if(entries_, [this](const Entry& candidate) { return !onScreen(candidate); });
    bytes_ = 0;
    for (const Entry& kept : entries_)
        bytes_ += kept.bytes;
}

void ArtworkMemory::clear() {
    entries_.clear();
    bytes_ = 0;
}

ArtworkMemory::Entry* ArtworkMemory::entry(std::string_view key) {
    const auto found = std::ranges::find(entries_, key, &Entry::key);
    return found == entries_.end() ? nullptr : &*found;
}

std::vector<ArtworkMemory::Entry>::iterator ArtworkMemory::oldestUnshown() {
    auto oldest = entries_.end();
    for (auto candidate = entries_.begin(); candidate != entries_.end(); ++candidate)
        if (!onScreen(*candidate) &&
            (oldest == entries_.end() || candidate->lastShown < oldest->lastShown))
            oldest = candidate;
    return oldest;
}

void ArtworkMemory::erase(std::vector<Entry>::iterator position) {
    bytes_ -= position->bytes;
    entries_.erase(position);
}

void ArtworkMemory::fitBudget() {
    while (bytes_ > budget_) {
        const auto oldest = oldestUnshown();
        // Without this exit, a shown picture larger than the budget would keep the loop running
        // forever.
        if (oldest == entries_.end())
            return; // only the picture on screen is left
        erase(oldest);
    }
}
