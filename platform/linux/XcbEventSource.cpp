/*
 * Hooks an xcb connection into the GLib main loop as a custom source. GLib calls prepare before it
 * waits and check after; if either finds events, dispatch drains the connection into the queue and
 * hands the whole batch to the owner. Both the descriptor and the queue have to be looked at,
 * since an event xcb has already read no longer makes the descriptor readable. Once the connection
 * has failed, dispatch lets go of the source and makes its last call, to `gone`.
 */
#include "platform/linux/XcbEventSource.h"

#include <glib.h>
#include <utility>

namespace platform::linux_impl {

struct XcbEventSource::Callbacks {
    // Has to stay the first member: GLib allocates the whole block but passes it around as a
    // GSource*, which is cast back to Callbacks.
    GSource base;
    XcbEventSource* owner;

    static XcbEventSource& owner_of(GSource* source) {
        return *reinterpret_cast<Callbacks*>(source)->owner;
    }
    // A timeout of -1 means this source sets no limit on the wait.
    static gboolean prepare(GSource* source, gint* timeout) {
        *timeout = -1;
        return owner_of(source).prepare();
    }
    // The query is nonzero for hang-up and error as well as input, so a lost server also leads to
    // dispatch.
    static gboolean check(GSource* source) {
        XcbEventSource& owner = owner_of(source);
        return owner.pending(g_source_query_unix_fd(source, owner.descriptor_) != 0);
    }
    static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
        return owner_of(source).dispatch() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
    static GSourceFuncs functions;
};

GSourceFuncs XcbEventSource::Callbacks::functions = {
    Callbacks::prepare, Callbacks::check, Callbacks::dispatch, nullptr, nullptr, nullptr};

XcbEventSource::XcbEventSource(XcbConnection& connection, const char* name,
                               std::function<void(const Events&)> deliver,
                               std::function<void()> gone)
    : connection_(connection), deliver_(std::move(deliver)), gone_(std::move(gone)) {
    source_ = g_source_new(&Callbacks::functions, sizeof(Callbacks));
    reinterpret_cast<Callbacks*>(source_)->owner = this;
    descriptor_ = g_source_add_unix_fd(source_, xcb_get_file_descriptor(connection_.get()),
                                       GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_name(source_, name);
    g_source_attach(source_, g_main_context_default());
}

XcbEventSource::~XcbEventSource() {
    if (source_) {
        // Destroying detaches the source from the main context; the unref then drops our own
        // reference. After dispatch has seen the connection fail, source_ is null and both are
        // skipped.
        g_source_destroy(source_);
        g_source_unref(source_);
    }
}

// Requests written since the last wake-up go out before the wait, and events a reply wait read
// past count as ready.
bool XcbEventSource::prepare() {
    xcb_flush(connection_.get());
    if (auto* event = xcb_poll_for_queued_event(connection_.get()))
        queued_.emplace_back(event);
    return !queued_.empty();
}

bool XcbEventSource::dispatch() {
    while (auto* event = xcb_poll_for_event(connection_.get()))
        queued_.emplace_back(event);
    // The queue is emptied before the owner runs, and the batch is freed when dispatch returns.
    // connection_ is read after deliver_, so deliver_ must not destroy this object.
    const Events events = std::exchange(queued_, {});
    if (!events.empty())
        deliver_(events);
    if (!connection_.failed())
        return true;
    // GLib keeps the source alive through this dispatch, so `gone` may destroy us: nothing of
    // ours is touched after it.
    g_source_unref(std::exchange(source_, nullptr));
    // Moved to a local so that the function being run outlives the member if it destroys this
    // object.
    auto gone = std::move(gone_);
    gone();
    return false;
}

} // namespace platform::linux_impl
