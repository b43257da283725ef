#include "platform/FileNameOrder.h"

#include <glib.h>
#include <memory>

namespace platform {

std::string FileNameOrder::sortKey(std::string_view text) {
    std::unique_ptr<char, decltype(&g_free)> valid(
        g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), &g_free);
    // Folded first, so that case never decides the order, whatever the locale.
    std::unique_ptr<char, decltype(&g_free)> folded(g_utf8_casefold(valid.get(), -1), &g_free);
    std::unique_ptr<char, decltype(&g_free)> key(g_utf8_collate_key_for_filename(folded.get(), -1),
                                                 &g_free);
    return key ? std::string(key.get()) : std::string();
}

} // namespace platform
