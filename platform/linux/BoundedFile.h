#pragma once

#include "platform/Fd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_impl {

// A regular file another program named, opened for reading without waiting: a FIFO or a device
// is refused before anything reads from it (opening a FIFO would wait for a writer, reading a
// device may never end). An invalid descriptor when it cannot be opened or is not a regular
// file; the size is what fstat reported on the opened descriptor.
Fd openRegularFile(const std::string& path, std::uint64_t* size = nullptr);

// The whole content of a regular file, or nothing when it cannot be read, is not a regular
// file (a FIFO or a device could block or never end) or holds more than maxBytes.
std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path,
                                                         std::size_t maxBytes);

// The local path a "file" URL names ("file:///a%20b" → "/a b"; the host may be empty or
// "localhost"). Nothing for other URLs, bad escapes and escaped NUL characters.
std::optional<std::string> pathOfFileURL(std::string_view url);

} // namespace platform::linux_impl
