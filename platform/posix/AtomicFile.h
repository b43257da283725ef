#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform::posix {

// Replaces a file so that a crash at any moment leaves either the old or the new contents: the
// bytes go to a temporary file beside it, which is renamed into place.
struct AtomicFile {
    struct Options {
        // The temporary file's path up to the random part ("…/defaults.json.tmp." makes
        // "…/defaults.json.tmp.a1B2c3"), so a caller can recognise what a writer that died left.
        std::string temporaryPrefix;
        // Flushed to the disk before the rename: needed where losing the new contents to a power
        // cut matters, wasted on a cache.
        bool flush = true;
        mode_t mode = 0600;
    };

    // Why a replacement failed: the temporary file could not be made, or not be written and moved
    // into place (it is removed again); `error` is the errno value.
    struct Failure {
        enum class Step { create, write } step;
        int error = 0;
        std::string temporary;
    };

    static std::optional<Failure> replace(const std::filesystem::path& path, std::string_view bytes,
                                          const Options& options);
};

} // namespace platform::posix
