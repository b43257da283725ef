// Reads arbitrary bytes as what a player sends over the bus: a properties dictionary "a{sv}" (a
// GetAll answer) or a PropertiesChanged signal "(sa{sv}as)", in the bus's serialised form, and
// applies it to a player's snapshot, then a pause some time later, which carries the running
// position over. Whatever arrives, the snapshot keeps its texts and lists within their bounds
// and its numbers finite and in range.
#include "platform/OutsideText.h"
#include "platform/linux/MprisPlayerSnapshot.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <glib.h>
#include <memory>

using platform::linux_impl::fastestRate;
using platform::linux_impl::longestMicroseconds;
using platform::linux_impl::MprisPlayerSnapshot;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The bytes as a value of the type, checked as the bus checks what it receives.
Variant untrusted(const char* type, const std::uint8_t* data, std::size_t size) {
    GBytes* bytes = g_bytes_new(data, size); // copied: aligned as GVariant needs
    Variant value(g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(type), bytes, FALSE)));
    g_bytes_unref(bytes);
    return value;
}

// The properties the input carries: the first byte chooses the form.
Variant propertiesOf(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return nullptr;
    if (data[0] % 2 == 0)
        return untrusted("a{sv}", data + 1, size - 1);
    const Variant signal = untrusted("(sa{sv}as)", data + 1, size - 1);
    return Variant(g_variant_get_child_value(signal.get(), 1));
}

// At most that many code points: four bytes each at the most.
bool withinText(const std::string& text, std::size_t codePoints) {
    return text.size() <= 4 * codePoints;
}

void requireBounded(const MprisPlayerSnapshot& player) {
    const auto& metadata = player.metadata;
    require(withinText(metadata.title, outside::textCodePoints));
    require(withinText(metadata.album, outside::textCodePoints));
    require(withinText(metadata.trackId, outside::identifierCodePoints));
    require(withinText(player.identity, outside::textCodePoints));
    require(withinText(player.desktopEntry, outside::identifierCodePoints));
    require(withinText(player.playbackStatus, outside::identifierCodePoints));
    require(metadata.url.size() <= outside::urlBytes);
    require(metadata.artUrl.size() <= outside::urlBytes);
    for (const auto* list : {&metadata.artists, &metadata.albumArtists}) {
        require(list->size() <= outside::listEntries);
        for (const auto& entry : *list)
            require(withinText(entry, outside::textCodePoints));
    }
    if (metadata.lengthMicroseconds)
        require(*metadata.lengthMicroseconds >= 0 &&
                *metadata.lengthMicroseconds <= longestMicroseconds);
    if (player.positionMicroseconds)
        require(*player.positionMicroseconds >= 0 &&
                *player.positionMicroseconds <= longestMicroseconds);
    require(std::isfinite(player.rate) && std::abs(player.rate) <= fastestRate);
    if (const auto seconds = player.positionAt(1e9))
        require(std::isfinite(*seconds) && *seconds >= 0);
}

Variant pausedStatus() {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "PlaybackStatus", g_variant_new_string("Paused"));
    return Variant(g_variant_ref_sink(g_variant_builder_end(&builder)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Variant properties = propertiesOf(data, size);
    if (!properties)
        return 0;
    MprisPlayerSnapshot player;
    player.applyProperties(properties.get(), 100);
    requireBounded(player);
    player.applyProperties(pausedStatus().get(), 1e6);
    requireBounded(player);
    // The same again on a player that already has a state, as a second reading of it.
    player.applyProperties(properties.get(), 2e6);
    requireBounded(player);
    return 0;
}
