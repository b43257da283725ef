#include "players/ShortPath.h"

#include "platform/Utf8Text.h"

#include <algorithm>

namespace {

// Code points of well-formed text: every byte that does not continue a sequence starts one.
std::size_t codePointCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

} // namespace

std::string shortPath(std::string_view path, std::size_t limit) {
    if (codePointCount(path) <= limit)
        return std::string(path);
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash);
    // "…" and the last component with its slash; the rest of the room goes to the start.
    const std::size_t kept = codePointCount(last) + 1;
    const std::size_t room = limit > kept ? limit - kept : 0;
    return std::string(utf8text::prefixCodePoints(path, room)) + "…" + std::string(last);
}
