#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::posix {

// The local path a "file" URL names ("file:///a%20b" → "/a b"; the host may be empty or
// "localhost"). Nothing for other URLs, bad escapes and escaped NUL characters.
std::optional<std::string> pathOfFileURL(std::string_view url);

} // namespace platform::posix
