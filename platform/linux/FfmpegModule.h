#pragma once

#include "platform/LocalArtwork.h"
#include "platform/linux/LazyModuleObject.h"

#include <filesystem>

namespace platform::linux_impl {

// Local media artwork through FFmpeg (FfmpegArtwork), loaded on the first file opened. FFmpeg
// and the sixty-odd codec libraries it pulls in cost some 11 MiB resident just by being mapped
// and relocated, so they live in a module of the program's own (noctavel-ffmpeg.so, beside the
// executable) that a panel which never shows a local picture never loads. Without the module
// every file opens as nothing. Any thread.
class FfmpegModule : public LocalArtwork {
public:
    static constexpr const char* fileName = "noctavel-ffmpeg.so";
    // The module's entry point: `LocalArtwork* entry()`, a new reader the caller owns.
    static constexpr const char* entryPoint = "noctavel_make_local_artwork";

    FfmpegModule() : FfmpegModule(ProgramModule::besideExecutable(fileName)) {}
    explicit FfmpegModule(std::filesystem::path file) : artwork_(std::move(file), entryPoint) {}

    std::unique_ptr<MediaAsset> open(const std::string& path) override;

private:
    LazyModuleObject<LocalArtwork> artwork_;
};

} // namespace platform::linux_impl
