/*
 * Reads regular files up to a size limit and turns file URLs into local paths. readRegularFile()
 * gets its descriptor and starting size from openRegularFile(), then counts the bytes itself,
 * because the size can change meanwhile. Refusals and errors come back as an empty Fd or an empty
 * optional, without a reason.
 */
#include "platform/linux/BoundedFile.h"

#include "platform/Fd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::linux_impl {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // The length test comes first because a string_view has no terminator to stop the comparison.
    return text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// Decodes in one pass: "a%20b" gives 2 * 16 + 0 = 32, a space. A broken escape refuses the whole
// text, as does %00, which would end the path early once it is used as a C string.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            decoded += text[at];
            continue;
        }
        // Both digits must exist: in "%4" at 0, 0 + 2 reaches the size 2, so it is refused.
        if (at + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[at + 1]);
        const int low = hexValue(text[at + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return decoded;
}

} // namespace

Fd openRegularFile(const std::string& path, std::uint64_t* size) {
    // Non-blocking, so opening a FIFO does not wait for a writer.
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    // Checks the opened descriptor, not the path, so the file tested is the file read.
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
        // With a limit of 10 and a 10-byte file, the full buffer grows to 11; the next read gives
        // 0 and ends the loop, or 1 and the file is refused.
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

std::optional<std::string> pathOfFileURL(std::string_view url) {
    if (!startsWithIgnoringCase(url, "file://"))
        return std::nullopt;
    std::string_view rest = url.substr(7);
    const std::size_t pathStart = rest.find('/');
    if (pathStart == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, pathStart);
    if (!host.empty() && !(host.size() == 9 && startsWithIgnoringCase(host, "localhost")))
        return std::nullopt;
    std::string_view path = rest.substr(pathStart);
    // Cut before decoding, so an escaped %3F or %23 stays part of the file name.
    path = path.substr(0, path.find_first_of("?#"));
    return percentDecoded(path);
}

} // namespace platform::linux_impl
