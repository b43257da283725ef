// Feeds arbitrary bytes to the mpv reply reader as a socket would deliver them, in chunks whose
// size the first byte chooses, then builds the item a read would show from whatever replies
// were matched. Every stored reply must be an object carrying its own request id.
#include "players/IINAMedia.h"
#include "players/MpvReplies.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::size_t readQueries = 12;

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::size_t chunk = 1 + data[0] % 64;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    MpvReplies replies(readQueries);
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        if (!replies.append(bytes.substr(at, chunk)))
            break;
    for (const auto& [id, reply] : replies.replies()) {
        require(id < readQueries);
        require(reply.is_object());
        require(reply.at("request_id").is_number_integer());
    }

    if (auto item = IINAMedia::item(replies.replies())) {
        require(item->identity.rfind("iina:", 0) == 0);
        require(item->duration >= 0 && item->duration <= 10'000'000);
        require(item->remaining >= 0 && item->remaining <= item->duration);
        require(item->desktop.has_value());
        require(!item->desktop->seek || item->duration > 0);
    }
    return 0;
}
