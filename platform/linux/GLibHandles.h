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

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

// Text GLib hands over with g_free as its owner's duty.
struct TextFree {
    void operator()(char* text) const { g_free(text); }
};
using OwnedText = std::unique_ptr<char, TextFree>;

// Removes a source of the default main context when it goes.
class SourceGuard {
public:
    explicit SourceGuard(guint id) : id_(id) {}
    ~SourceGuard() {
        if (id_)
            g_source_remove(id_);
    }
    SourceGuard(const SourceGuard&) = delete;
    SourceGuard& operator=(const SourceGuard&) = delete;

private:
    guint id_;
};

// Takes a floating or new variant; null stays null.
inline VariantPtr ownVariant(GVariant* variant) {
    return VariantPtr(variant ? g_variant_ref_sink(variant) : nullptr);
}

} // namespace platform::linux_impl
