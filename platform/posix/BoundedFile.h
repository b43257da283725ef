#pragma once

#include "platform/Fd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::posix {

// A regular file another program named, opened for reading without waiting: a FIFO or a device
// is refused before anything reads from it (opening a FIFO would wait for a writer, reading a
// device may never end). An invalid descriptor when it cannot be opened or is not a regular
// file; the size is what fstat reported on the opened descriptor.
Fd openRegularFile(const std::string& path, std::uint64_t* size = nullptr);

// The whole content of a regular file, or nothing when it cannot be read, is not a regular
// file (a FIFO or a device could block or never end) or holds more than maxBytes.
std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path,
                                                         std::size_t maxBytes);

} // namespace platform::posix
