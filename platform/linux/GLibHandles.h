#pragma once

#include <gio/gio.h>
#include <memory>

namespace platform::linux_impl {

// Owners for the GLib values the D-Bus services pass around.
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Takes a floating or new variant; null stays null.
inline VariantPtr ownVariant(GVariant* variant) {
    return VariantPtr(variant ? g_variant_ref_sink(variant) : nullptr);
}

} // namespace platform::linux_impl
