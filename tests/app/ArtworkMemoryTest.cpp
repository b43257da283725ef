// The artwork kept in memory: what a picture costs, which go first when the budget is full, and
// that the picture on screen stays whatever happens.
#include "app/ArtworkMemory.h"

#include <gtest/gtest.h>
#include <set>

namespace {

platform::ImageRef picture(int side) {
    auto image = std::make_shared<platform::Image>();
    image->width = side;
    image->height = side;
    image->pixels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    return image;
}

// Ten-pixel squares, so a budget reads as a number of pictures.
const std::size_t small = ArtworkMemory::byteSize(*picture(10));

std::set<std::string> kept(const ArtworkMemory& memory, const std::vector<std::string>& keys) {
    std::set<std::string> found;
    for (const auto& key : keys)
        if (memory.contains(key))
            found.insert(key);
    return found;
}

// Shown and kept the way the controller does it: a picture is loaded for the key on screen.
void showNew(ArtworkMemory& memory, const std::string& key,
             platform::ImageRef image = picture(10)) {
    memory.show(key);
    memory.keep(key, std::move(image));
}

const std::vector<std::string> keys = {"a", "b", "c", "d", "e"};

TEST(ArtworkMemory, APictureCostsThePixelBufferItHolds) {
    EXPECT_EQ(ArtworkMemory::byteSize(*picture(640)), sizeof(platform::Image) + 640u * 640u * 4u);
    // Room reserved beyond the pixels is memory all the same.
    auto padded = std::make_shared<platform::Image>(*picture(10));
    padded->pixels.reserve(1000);
    EXPECT_GE(ArtworkMemory::byteSize(*padded), sizeof(platform::Image) + 1000u * 4u);
}

TEST(ArtworkMemory, TheLeastRecentlyShownGoFirst) {
    ArtworkMemory memory(3 * small);
    showNew(memory, "a");
    showNew(memory, "b");
    showNew(memory, "c");
    memory.show("a"); // "a" comes back: now "b" was shown longest ago
    showNew(memory, "d");
    EXPECT_EQ(kept(memory, keys), (std::set<std::string>{"a", "c", "d"}));
    showNew(memory, "e");
    EXPECT_EQ(kept(memory, keys), (std::set<std::string>{"a", "d", "e"}));
    EXPECT_EQ(memory.bytes(), 3 * small);
    EXPECT_LE(memory.bytes(), memory.budget());
}

TEST(ArtworkMemory, AReplacedPictureCountsOnce) {
    ArtworkMemory memory(3 * small);
    showNew(memory, "a");
    showNew(memory, "a", picture(12));
    EXPECT_EQ(memory.count(), 1u);
    EXPECT_EQ(memory.bytes(), ArtworkMemory::byteSize(*picture(12)));
    EXPECT_EQ(memory.find("a")->width, 12);
}

TEST(ArtworkMemory, ThePictureOnScreenIsNeverLetGo) {
    ArtworkMemory memory(2 * small);
    showNew(memory, "a");
    // Pictures kept for keys not on screen (a load that finished late) push out the others, never
    // the one shown, although it is the oldest.
    memory.keep("b", picture(10));
    memory.keep("c", picture(10));
    EXPECT_EQ(kept(memory, keys), (std::set<std::string>{"a", "c"}));

    // A shown picture larger than the whole budget stays, alone.
    const auto huge = picture(40);
    showNew(memory, "d", huge);
    EXPECT_EQ(kept(memory, keys), (std::set<std::string>{"d"}));
    EXPECT_EQ(memory.find("d"), huge);
    // Once another is on screen, it goes at the next change.
    showNew(memory, "e");
    EXPECT_EQ(kept(memory, keys), (std::set<std::string>{"e"}));
}

TEST(ArtworkMemory, MemoryPressureLetsGoOfAllButThePictureOnScreen) {
    ArtworkMemory memory;
    for (const auto& key : keys)
        showNew(memory, key);
    memory.show("c");
    memory.dropUnshown();
    EXPECT_EQ(kept(memory, keys), (std::set<std::string>{"c"}));
    EXPECT_EQ(memory.bytes(), small);

    memory.show(std::nullopt); // nothing on screen any more
    memory.dropUnshown();
    EXPECT_TRUE(memory.empty());
    EXPECT_EQ(memory.bytes(), 0u);
}

} // namespace
