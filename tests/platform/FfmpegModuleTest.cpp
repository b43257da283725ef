// FFmpeg as the program reaches it: the module of the build bundle, loaded on the first file.
#include "platform/linux/FfmpegModule.h"

#include <gtest/gtest.h>

using platform::linux_impl::FfmpegModule;

namespace {

const std::string picture = NOCTAVEL_FIXTURES_DIR "/artwork/cover640.jpg";

TEST(FfmpegModule, TheBundledModuleReadsAFile) {
    FfmpegModule artwork(NOCTAVEL_BUNDLE_DIR "/Contents/Linux/" +
                         std::string(FfmpegModule::fileName));
    // A still picture is a one-frame video to FFmpeg.
    const auto asset = artwork.open(picture);
    ASSERT_TRUE(asset) << "the module did not load or did not open the file";
    ASSERT_TRUE(asset->hasVideo());
    const auto frame = asset->videoFrame(0, 64, 64);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 64);
    EXPECT_EQ(frame->height, 64);
    EXPECT_FALSE(artwork.open(NOCTAVEL_FIXTURES_DIR "/artwork/missing.mp3"));
}

TEST(FfmpegModule, WithoutTheModuleEveryFileOpensAsNothing) {
    FfmpegModule artwork(NOCTAVEL_BUNDLE_DIR "/Contents/Linux/no-such-module.so");
    EXPECT_FALSE(artwork.open(picture));
    EXPECT_FALSE(artwork.open(picture)) << "a second try must not load anything either";
}

} // namespace
