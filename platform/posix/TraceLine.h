#pragma once

#include <string_view>

namespace platform::posix {

// Writes the text and a line feed to the descriptor in one unbuffered write, so lines from
// different threads never interleave. Failures are ignored: tracing must not stop the program,
// not even when the reader went away (no SIGPIPE ends it).
void writeTraceLine(std::string_view text, int fd = 1);

} // namespace platform::posix
