/*
 * Writes the new contents to a uniquely named temporary file and renames that over the target, so
 * a reader opening the path finds one complete version. The temporary prefix must lie on the
 * target's file system, or the rename fails.
 */
#include "platform/posix/AtomicFile.h"

#include "platform/Fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::optional<AtomicFile::Failure> AtomicFile::replace(const std::filesystem::path& path,
                                                       std::string_view bytes,
                                                       const Options& options) {
    std::string temporary = options.temporaryPrefix + "XXXXXX";
    Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        return Failure{Failure::Step::create, errno, temporary};
    // The order matters: mode, contents and flush are finished before the rename makes them
    // visible, and the close is checked because it can still report a write error. The first
    // failure skips the rest.
    const bool written = ::fchmod(fd.get(), options.mode) == 0 && writeAll(fd.get(), bytes) &&
                         (!options.flush || ::fsync(fd.get()) == 0) && fd.close() &&
                         ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        // Saved first, since unlink may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        return Failure{Failure::Step::write, error, temporary};
    }
    return std::nullopt;
}

} // namespace platform::posix
