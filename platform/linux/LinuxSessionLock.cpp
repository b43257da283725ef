/*
 * Merges the lock state told by logind and by the screen savers into one verdict. The constructor
 * starts two asynchronous connections; each one that succeeds becomes a Bus, on which the names of
 * the sources are watched. A source that appears is asked for its state, and its signals keep that
 * state current. Both paths end in report(), which combines the flags and calls the observers.
 * Late replies are held off in two ways: the cancellable covers destruction of the object, and the
 * generation counter covers logind coming and going.
 */
#include "platform/linux/LinuxSessionLock.h"

#include "platform/linux/BusConnection.h"

#include <cstdlib>
#include <functional>
#include <gio/gio.h>
#include <unistd.h>

namespace platform::linux_impl {

namespace {

constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* logindManager = "org.freedesktop.login1.Manager";
constexpr const char* logindSession = "org.freedesktop.login1.Session";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

// One screen saver service. Signals are matched by signalPath, while readScreenSaver() tries
// objectPaths from first to last until one answers.
struct ScreenSaverKind {
    const char* name;
    const char* interface;
    const char* signalPath; // nullptr: every path
    std::vector<const char*> objectPaths;
};

// The position in this list is the index used by screenSaverActive_ and Watch, so its order and
// size must not change during the run.
const std::vector<ScreenSaverKind>& screenSaverKinds() {
    static const std::vector<ScreenSaverKind> kinds{
        {"org.gnome.ScreenSaver",
         "org.gnome.ScreenSaver",
         "/org/gnome/ScreenSaver",
         {"/org/gnome/ScreenSaver"}},
        // KDE serves both paths; older versions only the short one.
        {"org.freedesktop.ScreenSaver",
         "org.freedesktop.ScreenSaver",
         nullptr,
         {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}},
    };
    return kinds;
}

// The bus address without starting anything (see sessionBusAddress()).
std::string busAddress(bool system) {
    if (!system)
        return sessionBusAddress();
    // An empty variable counts as unset and leads to the standard socket.
    const char* named = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (named && *named)
        return named;
    return "unix:path=/var/run/dbus/system_bus_socket";
}

using Error = ErrorPtr;
using Variant = VariantPtr;

// The value inside a property reply "(v)"; absent without a reply.
Variant propertyValue(GVariant* reply) {
    if (!reply)
        return nullptr;
    // Two steps are needed: child 0 of the tuple is still the variant box, and only its content is
    // the property's value.
    Variant boxed(g_variant_get_child_value(reply, 0));
    return Variant(g_variant_get_variant(boxed.get()));
}

// A null error gives false, so a call that succeeded is never taken for a cancelled one.
bool cancelled(const Error& error) {
    return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Calls a method; `done` gets the reply, or nullptr when the call failed. Not called at all
// once the cancellable was cancelled (the caller is gone by then).
void callMethod(GDBusConnection* connection, GCancellable* cancellable, const char* name,
                const char* path, const char* interface, const char* method, GVariant* parameters,
                const char* replyType, std::function<void(GVariant* reply)> done) {
    using Done = std::function<void(GVariant*)>;
    auto finished = [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership back first, so the callback is freed on the cancelled path as well.
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* failure = nullptr;
        Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure));
        Error error(failure);
        if (!cancelled(error))
            (*done)(reply.get());
    };
    // A reply of another type than replyType fails the call, so `done` can unpack what it gets
    // without checking the outer type. The timeout of -1 is GDBus's default, and floating
    // parameters are consumed here.
    g_dbus_connection_call(connection, name, path, interface, method, parameters,
                           G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
                           finished, new Done(std::move(done)));
}

} // namespace

// One private bus connection and what we listen to on it; ends both when it goes.
struct LinuxSessionLock::Bus {
    // Owned: the destructor gives up the reference received when the connection was made.
    GDBusConnection* connection;
    gulong closedHandler = 0;
    std::vector<guint> signals;
    std::vector<guint> watches;

    explicit Bus(GDBusConnection* connection) : connection(connection) {}
    // Everything registered is removed while the connection is still held. The "closed" handler
    // goes before the close, otherwise our own closing would be reported to busClosed() as a lost
    // bus.
    ~Bus() {
        for (guint watch : watches)
            g_bus_unwatch_name(watch);
        for (guint signal : signals)
            g_dbus_connection_signal_unsubscribe(connection, signal);
        if (closedHandler)
            g_signal_handler_disconnect(connection, closedHandler);
        g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        g_object_unref(connection);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
};

// What a name watcher's callbacks need to find their source.
struct LinuxSessionLock::Watch {
    LinuxSessionLock* self;
    // Index into screenSaverKinds() and screenSaverActive_.
    size_t screenSaver;
};

// Each screen saver starts as inactive, so a source that has not answered yet counts as unlocked.
LinuxSessionLock::LinuxSessionLock()
    : cancellable_(g_cancellable_new()), screenSaverActive_(screenSaverKinds().size(), false) {
    connect(true);
    connect(false);
}

LinuxSessionLock::~LinuxSessionLock() {
    // Must come first: callbacks still pending run later with a cancelled error and return before
    // they touch this object.
    g_cancellable_cancel(cancellable_);
    // This subscription is kept outside Bus::signals, so ~Bus() would not remove it.
    if (system_ && sessionSignal_)
        g_dbus_connection_signal_unsubscribe(system_->connection, sessionSignal_);
    system_.reset();
    // Reset by hand because watches_ is declared after session_ and would be destroyed before it,
    // while the bus watchers still point at its entries.
    session_.reset();
    g_object_unref(cancellable_);
}

Subscription LinuxSessionLock::observe(std::function<void(bool locked)> changed) {
    return observers_.add(std::move(changed));
}

std::vector<std::string> LinuxSessionLock::limitations() const {
    std::vector<std::string> result;
    // Several can apply at once: a system bus without logind and a missing session bus give
    // "logind not reachable" and "no session bus".
    for (const auto* limitation : {&systemLimitation_, &logindLimitation_, &sessionLimitation_})
        if (!limitation->empty())
            result.push_back(*limitation);
    return result;
}

void LinuxSessionLock::connect(bool system) {
    std::string& limitation = system ? systemLimitation_ : sessionLimitation_;
    const std::string address = busAddress(system);
    // Only the session bus can end here, as busAddress(true) always has a fallback.
    if (address.empty()) {
        limitation = system ? "no system bus" : "no session bus";
        return;
    }
    struct Connecting {
        LinuxSessionLock* self;
        bool system;
    };
    auto finished = [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Connecting> connecting(static_cast<Connecting*>(data));
        GError* failure = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &failure);
        Error error(failure);
        // The object may already be destroyed, so this check comes before `self` is used.
        if (cancelled(error))
            return;
        LinuxSessionLock& self = *connecting->self;
        if (!connection) {
            (connecting->system ? self.systemLimitation_ : self.sessionLimitation_) =
                connecting->system ? "no system bus" : "no session bus";
            return;
        }
        auto bus = std::make_unique<Bus>(connection);
        // The handler's one data pointer is taken by the object, so which bus closed is fixed by
        // choosing between two functions.
        auto closed = connecting->system
                          ? G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer self) {
                                static_cast<LinuxSessionLock*>(self)->busClosed(true);
                            })
                          : G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer self) {
                                static_cast<LinuxSessionLock*>(self)->busClosed(false);
                            });
        bus->closedHandler = g_signal_connect(connection, "closed", closed, &self);
        if (connecting->system)
            self.systemBusReady(std::move(bus));
        else
            self.sessionBusReady(std::move(bus));
    };
    // Connecting by address gives a connection of our own. The shared one from g_bus_get() would
    // by default end the process when its bus closes.
    auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(address.c_str(), flags, nullptr, cancellable_, finished,
                                      new Connecting{this, system});
}

// The bus went away (its daemon ended): its sources can no longer tell.
void LinuxSessionLock::busClosed(bool system) {
    if (system) {
        // Needs system_ to drop the session subscription, so it runs before the reset. The
        // limitation it sets is cleared below, since "no system bus" already covers logind.
        logindVanished();
        system_.reset();
        systemLimitation_ = "no system bus";
        logindLimitation_.clear();
    } else {
        session_.reset();
        sessionLimitation_ = "no session bus";
        // Destroying the bus ends its name watchers without a "vanished" call, so an active flag
        // left here would keep the verdict locked.
        for (size_t i = 0; i < screenSaverActive_.size(); ++i)
            screenSaverActive_[i] = false;
    }
    report();
}

void LinuxSessionLock::systemBusReady(std::unique_ptr<Bus> bus) {
    system_ = std::move(bus);
    systemLimitation_.clear();
    // Stands until sessionFound() clears it, so a logind that never appears is listed.
    logindLimitation_ = "logind not reachable";
    auto appeared = [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<LinuxSessionLock*>(self)->logindAppeared();
    };
    auto vanished = [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<LinuxSessionLock*>(self)->logindVanished();
    };
    system_->watches.push_back(g_bus_watch_name_on_connection(system_->connection, logindName,
                                                              G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                              appeared, vanished, this, nullptr));
}

void LinuxSessionLock::logindAppeared() {
    // Outdates each earlier lookup: if logind appears as 1, vanishes as 2 and appears again as 3,
    // a reply that captured 1 is dropped.
    const unsigned generation = ++logindGeneration_;
    callMethod(system_->connection, cancellable_, logindName, logindPath, logindManager,
               "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(::getpid())), "(o)",
               [this, generation](GVariant* reply) {
                   if (generation != logindGeneration_)
                       return;
                   if (!reply) {
                       findDisplaySession(generation);
                       return;
                   }
                   const gchar* path = nullptr;
                   // "&o" borrows the string from the reply; sessionFound() copies it before the
                   // reply is freed.
                   g_variant_get(reply, "(&o)", &path);
                   sessionFound(generation, path);
               });
}

// A process outside any session (started by the user's service manager, as desktops do with
// applications now) follows the session logind calls "auto": the user's display session.
void LinuxSessionLock::findDisplaySession(unsigned generation) {
    // Used again in the first reply only after the generation check. busClosed() raises the
    // generation before it destroys the Bus, so a matching number means the connection is still
    // there.
    auto* connection = system_->connection;
    // Reads the session's Id and then asks GetSession for its own object path, because the signal
    // subscription matches on the path.
    callMethod(connection, cancellable_, logindName, "/org/freedesktop/login1/session/auto",
               propertiesInterface, "Get", g_variant_new("(ss)", logindSession, "Id"), "(v)",
               [this, generation, connection](GVariant* reply) {
                   if (generation != logindGeneration_)
                       return;
                   const Variant id = propertyValue(reply);
                   // A failed call arrives as a null value and shares this branch with an Id that
                   // is not a string.
                   if (!id || !g_variant_is_of_type(id.get(), G_VARIANT_TYPE_STRING)) {
                       logindLimitation_ = "logind has no session for this process";
                       return;
                   }
                   callMethod(connection, cancellable_, logindName, logindPath, logindManager,
                              "GetSession",
                              g_variant_new("(s)", g_variant_get_string(id.get(), nullptr)), "(o)",
                              [this, generation](GVariant* reply) {
                                  if (generation != logindGeneration_)
                                      return;
                                  if (!reply) {
                                      logindLimitation_ = "logind has no session for this process";
                                      return;
                                  }
                                  const gchar* path = nullptr;
                                  g_variant_get(reply, "(&o)", &path);
                                  sessionFound(generation, path);
                              });
               });
}

void LinuxSessionLock::sessionFound(unsigned generation, const std::string& path) {
    sessionPath_ = path;
    logindLimitation_.clear();
    // Listen first, then read, so a change between the two is not lost.
    auto changed = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, gpointer self) {
        static_cast<LinuxSessionLock*>(self)->sessionPropertiesChanged(parameters);
    };
    // The interface name is matched as the signal's first argument. The id is kept so that
    // logindVanished() can end this subscription while the bus stays connected.
    sessionSignal_ = g_dbus_connection_signal_subscribe(
        system_->connection, logindName, propertiesInterface, "PropertiesChanged",
        sessionPath_.c_str(), logindSession, G_DBUS_SIGNAL_FLAGS_NONE, changed, this, nullptr);
    readLockedHint(generation);
}

void LinuxSessionLock::readLockedHint(unsigned generation) {
    callMethod(system_->connection, cancellable_, logindName, sessionPath_.c_str(),
               propertiesInterface, "Get", g_variant_new("(ss)", logindSession, "LockedHint"),
               "(v)", [this, generation](GVariant* reply) {
                   // A failed read leaves the last known state as it was.
                   if (generation != logindGeneration_ || !reply)
                       return;
                   const Variant value = propertyValue(reply);
                   if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
                       setLogindLocked(g_variant_get_boolean(value.get()));
               });
}

void LinuxSessionLock::sessionPropertiesChanged(GVariant* parameters) {
    // The signal carries the interface, the changed values and the names of invalidated
    // properties. {"LockedHint": true} in the second part is applied directly; "LockedHint" in the
    // third brings no value, so it is read again.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
        return;
    Variant changed(g_variant_get_child_value(parameters, 1));
    Variant invalidated(g_variant_get_child_value(parameters, 2));
    gboolean locked = FALSE;
    if (g_variant_lookup(changed.get(), "LockedHint", "b", &locked)) {
        setLogindLocked(locked);
        return;
    }
    const gchar** names = g_variant_get_strv(invalidated.get(), nullptr);
    const bool hintInvalidated = names && g_strv_contains(names, "LockedHint");
    // Only the array is freed; its strings belong to `invalidated`.
    g_free(names);
    if (hintInvalidated)
        readLockedHint(logindGeneration_);
}

void LinuxSessionLock::logindVanished() {
    // Comes before anything is torn down, so replies about the old session no longer match.
    ++logindGeneration_;
    if (sessionSignal_ && system_)
        g_dbus_connection_signal_unsubscribe(system_->connection, sessionSignal_);
    // Zero tells the destructor that nothing is left to unsubscribe.
    sessionSignal_ = 0;
    sessionPath_.clear();
    logindLimitation_ = "logind not reachable";
    // Without logind no signal could withdraw its last hint, so a locked state must not outlive
    // it.
    setLogindLocked(false);
}

void LinuxSessionLock::setLogindLocked(bool locked) {
    logindLocked_ = locked;
    report();
}

void LinuxSessionLock::sessionBusReady(std::unique_ptr<Bus> bus) {
    session_ = std::move(bus);
    sessionLimitation_.clear();
    watchScreenSavers();
}

void LinuxSessionLock::watchScreenSavers() {
    const auto& kinds = screenSaverKinds();
    for (size_t index = 0; index < kinds.size(); ++index) {
        // Each Watch has its own allocation, so the pointer given to the callbacks stays valid
        // when the vector grows.
        watches_.push_back(std::make_unique<Watch>(Watch{this, index}));
        Watch* watch = watches_.back().get();
        auto activeChanged = [](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            gboolean active = FALSE;
            // Subscriptions do not check argument types, so a signal of another shape is ignored
            // here.
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
                return;
            g_variant_get(parameters, "(b)", &active);
            watch->self->setScreenSaverActive(watch->screenSaver, active);
        };
        // Subscribed before the name watch that leads to GetActive, so a change around that read
        // is still heard.
        session_->signals.push_back(g_dbus_connection_signal_subscribe(
            session_->connection, kinds[index].name, kinds[index].interface, "ActiveChanged",
            kinds[index].signalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, activeChanged, watch,
            nullptr));
        auto appeared = [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            watch->self->readScreenSaver(watch->screenSaver, 0);
        };
        auto vanished = [](GDBusConnection*, const gchar*, gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            // A screen saver that ended while active sends no further signal, so its flag is
            // cleared for it.
            watch->self->setScreenSaverActive(watch->screenSaver, false);
        };
        session_->watches.push_back(g_bus_watch_name_on_connection(
            session_->connection, kinds[index].name, G_BUS_NAME_WATCHER_FLAGS_NONE, appeared,
            vanished, watch, nullptr));
    }
}

// Asks a screen saver that just appeared whether it is active, trying its paths in turn.
void LinuxSessionLock::readScreenSaver(size_t index, size_t path) {
    const auto& kind = screenSaverKinds()[index];
    // Ends the recursion: with two paths, failures at 0 and 1 lead to 2, and the flag stays
    // unchanged. The session_ check matters because a call can fail when its bus closes, which
    // brings its callback here after the reset.
    if (path >= kind.objectPaths.size() || !session_)
        return;
    callMethod(session_->connection, cancellable_, kind.name, kind.objectPaths[path],
               kind.interface, "GetActive", nullptr, "(b)", [this, index, path](GVariant* reply) {
                   if (!reply) {
                       readScreenSaver(index, path + 1);
                       return;
                   }
                   gboolean active = FALSE;
                   g_variant_get(reply, "(b)", &active);
                   setScreenSaverActive(index, active);
               });
}

void LinuxSessionLock::setScreenSaverActive(size_t index, bool active) {
    screenSaverActive_[index] = active;
    report();
}

// Tells the observers when the verdict changed, never for a repeat.
void LinuxSessionLock::report() {
    // One true flag is enough. If logind and then a screen saver lock, observers hear it once;
    // when logind unlocks nothing is sent, and only the screen saver's end reports false.
    bool now = logindLocked_;
    for (bool active : screenSaverActive_)
        now = now || active;
    if (now == reported_)
        return;
    // Stored before the call, so an observer that asks locked() gets the new verdict and a nested
    // report() compares against it.
    reported_ = now;
    observers_.call(now);
}

} // namespace platform::linux_impl
