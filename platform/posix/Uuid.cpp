/*
 * Converts UUIDs between text and their 16 bytes through libuuid, which also supplies the random
 * ones.
 */
#include "platform/posix/Uuid.h"

#include <uuid/uuid.h>

namespace platform::posix {

std::optional<Uuid> Uuid::parse(std::string_view text) {
    constexpr std::size_t canonicalLength = 36;
    if (text.size() != canonicalLength)
        return std::nullopt;
    // uuid_parse expects a terminated string, which a string_view does not promise; the extra
    // zeroed byte ends the copy.
    char buffer[canonicalLength + 1] = {};
    text.copy(buffer, canonicalLength);
    Uuid value;
    if (uuid_parse(buffer, value.bytes.data()) != 0)
        return std::nullopt;
    return value;
}

Uuid Uuid::random() {
    Uuid value;
    uuid_generate_random(value.bytes.data());
    return value;
}

std::string Uuid::string() const {
    // Room for 36 characters and the NUL.
    char buffer[37] = {};
    uuid_unparse_upper(bytes.data(), buffer);
    return buffer;
}

} // namespace platform::posix
