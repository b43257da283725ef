// Artwork from local media files made by ffmpeg, through the FFmpeg implementation.
#include "platform/Fd.h"
#include "platform/Services.h"
#include "platform/linux/FfmpegArtwork.h"
#include "players/DesktopMedia.h"
#include "tests/players/PlayersTestSupport.h"
#include "tests/support/Files.h"

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sstream>
#include <sys/stat.h>

using players_test::TemporaryDirectory;
using testing_support::readFile;

namespace {

struct Rgb {
    int red, green, blue;
};

Rgb colour(const platform::Image& image, int x, int y) {
    auto pixel = image.pixel(x, y);
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

bool isRed(Rgb c) {
    return c.red > 180 && c.green < 80 && c.blue < 80;
}
bool isBlue(Rgb c) {
    return c.blue > 180 && c.red < 80 && c.green < 80;
}
bool isGreen(Rgb c) {
    return c.green > 100 && c.red < 80 && c.blue < 80;
}

class LocalArtwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!players_test::findProgram("ffmpeg"))
            return;
        folder = players_test::madeMedia(NOCTAVEL_BUNDLE_DIR "/../test-media", "artwork", recipe());
    }

    static std::string file(const std::string& name) { return *folder + "/" + name; }

    // Blue video with a red box between 40 and 50 s and a green one around 120 s (where an
    // uncapped 10 % of 20 minutes would land), at one frame a second so it is made at once.
    static players_test::MediaRecipe recipe() {
        const std::string blue = "color=c=blue:s=32x16:r=1:d=";
        players_test::MediaRecipe recipe;
        recipe.files = {
            // A picture over 8,000,000 bytes (uncompressed) before a valid JPEG.
            {"huge.bmp", {"-f", "lavfi", "-i", "color=c=red:s=1800x1700", "-frames:v", "1"}},
            {"cover.jpg", {"-f", "lavfi", "-i", "color=c=green:s=400x300", "-frames:v", "1"}},
            {"two pictures.mp3",
             {"-f",
              "lavfi",
              "-i",
              "sine=duration=1",
              "-i",
              "{}/huge.bmp",
              "-i",
              "{}/cover.jpg",
              "-map",
              "0",
              "-map",
              "1",
              "-map",
              "2",
              "-c:a",
              "libmp3lame",
              "-c:v",
              "copy",
              "-disposition:v",
              "attached_pic"}},
            {"plain.mp3", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame"}},
            {"large cover.jpg",
             {"-f", "lavfi", "-i", "color=c=green:s=1600x1200", "-frames:v", "1"}},
            {"large cover.flac",
             {"-f", "lavfi", "-i", "sine=duration=1", "-i", "{}/large cover.jpg", "-map", "0",
              "-map", "1", "-c:a", "flac", "-c:v", "copy", "-disposition:v", "attached_pic"}},
            {"twenty minutes.mp4",
             {"-f", "lavfi", "-i", blue + "1200", "-vf",
              "drawbox=c=red:t=fill:enable='between(t,40,50)',"
              "drawbox=c=green:t=fill:enable='between(t,115,125)'",
              "-c:v", "mpeg4", "-g", "10"}},
            {"five minutes.mp4",
             {"-f", "lavfi", "-i", blue + "300", "-vf",
              "drawbox=c=red:t=fill:enable='between(t,25,35)'", "-c:v", "mpeg4", "-g", "10"}},
            // A video with a cover whose bytes are broken afterwards.
            {"broken cover.mp4",
             {"-f", "lavfi", "-i", blue + "5", "-i", "{}/cover.jpg", "-map", "0", "-map", "1",
              "-c:v:0", "mpeg4", "-c:v:1", "copy", "-disposition:v:1", "attached_pic"}},
            // Landscape 720 × 360, left half red, stored with a quarter-turn display matrix.
            {"landscape.mp4",
             {"-f", "lavfi", "-i", "color=c=blue:s=720x360:r=1:d=2", "-vf",
              "drawbox=x=0:y=0:w=360:h=360:c=red:t=fill", "-c:v", "mpeg4"}},
            {"portrait.mp4",
             {"-i", "{}/landscape.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90"}},
        };
        // Covers just inside and just outside the largest picture side, as PNG and as JPEG
        // (which can shrink while it decodes, so its size must be checked before that).
        const std::pair<std::string, std::string> covers[] = {{"4096x8", "png"},
                                                              {"4097x8", "png"},
                                                              {"8x4097", "png"},
                                                              {"4096x16", "jpg"},
                                                              {"4104x16", "jpg"}};
        for (const auto& [size, kind] : covers) {
            const std::string picture = size + "." + kind;
            recipe.files.push_back(
                // In RGB: the source's default chroma subsampling would round odd sizes down.
                {picture,
                 {"-f", "lavfi", "-i", "color=c=green:s=" + size + ",format=rgb24", "-frames:v",
                  "1"}});
            recipe.files.push_back({picture + ".mp3",
                                    {"-f", "lavfi", "-i", "sine=duration=1", "-i", "{}/" + picture,
                                     "-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "copy",
                                     "-disposition:v", "attached_pic"}});
        }
        recipe.finishVersion = "break-cover-1";
        recipe.finish = [](const std::string& folder) {
            return breakCover(folder + "/broken cover.mp4", folder + "/cover.jpg");
        };
        return recipe;
    }

    static bool breakCover(const std::string& path, const std::string& cover) {
        std::string bytes = readFile(path);
        std::string picture = readFile(cover);
        auto at = bytes.find(picture);
        if (picture.empty() || at == std::string::npos)
            return false;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), picture.size(), '\x5a');
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return true;
    }

    void SetUp() override {
        previous = platform::services();
        if (!players_test::findProgram("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(folder) << "ffmpeg could not make the test media";
        platform::Services services = previous;
        services.localArtwork = &artwork;
        platform::install(services);
    }
    void TearDown() override { platform::install(previous); }

    static inline std::optional<std::string> folder;
    platform::linux_impl::FfmpegArtwork artwork;
    platform::Services previous;
};

TEST_F(LocalArtwork, SkipsAnOversizedPictureForTheNextOne) {
    auto image = DesktopMedia::localArtwork("file://" + *folder + "/two%20pictures.mp3", 1);
    ASSERT_TRUE(image);
    // The green 400 × 300 cover, not the red bitmap.
    EXPECT_EQ(image->width, 360);
    EXPECT_EQ(image->height, 270);
    EXPECT_TRUE(isGreen(colour(*image, 180, 135)));
    EXPECT_EQ(image->pixel(0, 0) >> 24, 0xFFu) << "opaque";
}

TEST_F(LocalArtwork, ALargeCoverComesOutWithinTheBox) {
    auto image = DesktopMedia::localArtwork(file("large cover.flac"), 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 360);
    EXPECT_EQ(image->height, 270);
    EXPECT_TRUE(isGreen(colour(*image, 0, 0)));
    EXPECT_TRUE(isGreen(colour(*image, 359, 269)));
}

TEST_F(LocalArtwork, AnUndecodablePictureFallsBackToTheVideo) {
    auto image = DesktopMedia::localArtwork(file("broken cover.mp4"), 5);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 16);
    EXPECT_TRUE(isBlue(colour(*image, 16, 8)));
}

TEST_F(LocalArtwork, TakesTheFrameAtATenthOfTheDurationButNoLaterThan45Seconds) {
    struct Case {
        const char* file;
        double duration;
        bool (*expected)(Rgb);
    };
    const Case cases[] = {
        {"twenty minutes.mp4", 1200, isRed}, // 45 s, not 120 s (green)
        {"five minutes.mp4", 300, isRed},    // 30 s
        {"five minutes.mp4", 0, isBlue},     // the first frame
        {"five minutes.mp4", -5, isBlue},
        {"five minutes.mp4", std::numeric_limits<double>::quiet_NaN(), isBlue},
        {"five minutes.mp4", 1000, isBlue}, // 45 s is past the red box
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.duration));
        auto image = DesktopMedia::localArtwork(file(c.file), c.duration);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 32);
        EXPECT_EQ(image->height, 16);
        EXPECT_TRUE(c.expected(colour(*image, 16, 8)));
    }
}

TEST_F(LocalArtwork, TurnsARotatedVideoUprightWithinTheBox) {
    auto image = DesktopMedia::localArtwork(file("portrait.mp4"), 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 180);
    EXPECT_EQ(image->height, 360);
    // The red left half of the stored picture ends up at the bottom, as ffmpeg shows it.
    EXPECT_TRUE(isBlue(colour(*image, 90, 40)));
    EXPECT_TRUE(isRed(colour(*image, 90, 320)));

    auto unrotated = DesktopMedia::localArtwork(file("landscape.mp4"), 2);
    ASSERT_TRUE(unrotated);
    EXPECT_EQ(unrotated->width, 360);
    EXPECT_EQ(unrotated->height, 180);
    EXPECT_TRUE(isRed(colour(*unrotated, 40, 90)));
}

TEST_F(LocalArtwork, NothingForFilesWithoutPictures) {
    TemporaryDirectory scratch;
    const std::string junk = scratch.file("junk.mp4");
    std::ofstream(junk, std::ios::binary) << std::string("\x00\x00\x00\x18"
                                                         "ftypmp42garbage",
                                                         19);
    const std::string cases[] = {
        file("plain.mp3"), // audio without artwork
        junk,
        file("missing.mp4"),
        "https://example.com/video.mp4",
        "relative/video.mp4",
        "",
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(DesktopMedia::localArtwork(url, 10));
    }
}

// A player can name a FIFO (or a device) as what it plays: opening a FIFO for reading waits
// for a writer, so the artwork read would hang for good. It must come back at once with nothing.
TEST_F(LocalArtwork, NothingAndNoWaitForAFifoOrADevice) {
    TemporaryDirectory scratch;
    const std::string fifo = scratch.file("stream.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string cases[] = {"file://" + fifo, fifo, "file:///dev/zero"};
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        auto read = std::async(std::launch::async,
                               [&] { return DesktopMedia::localArtwork(url, 10) != nullptr; });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Free the stuck reader so the test ends and reports instead of hanging.
            platform::Fd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the read waited on " << url;
            read.wait();
            continue;
        }
        EXPECT_FALSE(read.get());
    }
}

// Bytes this process has read from files so far.
std::uint64_t bytesRead() {
    std::istringstream io(readFile("/proc/self/io"));
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// An incomplete download: a large .mp3 of zeros. FFmpeg would scan all of it for a frame,
// holding what it scanned; the work must stop at the budget whatever the size.
TEST_F(LocalArtwork, AHugeFileOfZerosIsReadOnlyUpToTheBudget) {
    TemporaryDirectory scratch;
    const std::string path = scratch.file("incomplete download.mp3");
    {
        platform::Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(file);
        ASSERT_EQ(::ftruncate(file.get(), std::int64_t{1} << 30), 0);
    }
    const std::uint64_t before = bytesRead();
    EXPECT_FALSE(DesktopMedia::localArtwork(path, 10));
    const std::uint64_t read = bytesRead() - before;
    RecordProperty("bytes_read", std::to_string(read));
    EXPECT_LE(read, platform::linux_impl::FfmpegArtwork::byteBudget + (1u << 20));
}

// A few bytes can declare a picture of gigabytes: covers wider or taller than the largest side
// are refused as the image decoder refuses them, and the audio has no video to fall back to.
TEST_F(LocalArtwork, RefusesCoversBeyondTheLargestSide) {
    struct Case {
        const char* file;
        bool shown;
    };
    const Case cases[] = {
        {"4096x8.png.mp3", true},  {"4097x8.png.mp3", false},  {"8x4097.png.mp3", false},
        {"4096x16.jpg.mp3", true}, {"4104x16.jpg.mp3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto image = DesktopMedia::localArtwork(file(c.file), 1);
        EXPECT_EQ(image != nullptr, c.shown);
        if (image)
            EXPECT_EQ(image->width, 360);
    }
}

TEST(LocalArtworkService, NothingWithoutTheService) {
    platform::Services previous = platform::services();
    platform::Services none = previous;
    none.localArtwork = nullptr;
    platform::install(none);
    EXPECT_FALSE(DesktopMedia::localArtwork("/tmp/any.mp4", 10));
    platform::install(previous);
}

} // namespace
