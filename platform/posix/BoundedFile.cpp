#include "platform/posix/BoundedFile.h"

#include "platform/Fd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

Fd openRegularFile(const std::string& path, std::uint64_t* size) {
    // Non-blocking, so opening a FIFO does not wait for a writer.
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return Fd();
    // Reads of a regular file never wait for a writer; blocking reads are simpler to loop on.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Fd();
    if (size)
        *size = static_cast<std::uint64_t>(status.st_size);
    return file;
}

std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path,
                                                         std::size_t maxBytes) {
    std::uint64_t size = 0;
    Fd file = openRegularFile(path, &size);
    if (!file || size > maxBytes)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    // The file may grow while it is read: one byte past the limit is enough to refuse it.
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(std::min(maxBytes + 1, filled + 64 * 1024));
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
        if (filled > maxBytes)
            return std::nullopt;
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace platform::posix
