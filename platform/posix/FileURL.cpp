/*
 * Turns a file URL into a local path by checking the scheme and host, cutting off the query and
 * fragment, and decoding the percent escapes last. A failed check gives nothing rather than a
 * partial path.
 */
#include "platform/posix/FileURL.h"

#include <strings.h>

namespace platform::posix {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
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

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            decoded += text[at];
            continue;
        }
        if (at + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[at + 1]);
        const int low = hexValue(text[at + 2]);
        // A NUL would end the path early wherever it is passed on as a C string. Otherwise two
        // digits make one byte: "%2F" gives 2 * 16 + 15 = 47, a slash.
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return decoded;
}

} // namespace

std::optional<std::string> pathOfFileURL(std::string_view url) {
    if (!startsWithIgnoringCase(url, "file://"))
        return std::nullopt;
    std::string_view rest = url.substr(7);
    const std::size_t pathStart = rest.find('/');
    if (pathStart == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, pathStart);
    // The length test turns the prefix comparison into a whole match, so "localhost.example" is
    // refused.
    if (!host.empty() && !(host.size() == 9 && startsWithIgnoringCase(host, "localhost")))
        return std::nullopt;
    std::string_view path = rest.substr(pathStart);
    // Cut before decoding, so an escaped mark stays part of the name: "/a%3Fb?x" becomes "/a?b".
    path = path.substr(0, path.find_first_of("?#"));
    return percentDecoded(path);
}

} // namespace platform::posix
