/*
 * Watches the media players on D-Bus and keeps a snapshot of each. One private thread runs a GLib
 * main loop: it connects, subscribes to signals, lists the existing names, then reads each player
 * through asynchronous calls whose replies return to the same loop. Changes are made to a shared
 * map under mutex_, and observers are told after that lock is released. Other threads read copies
 * from the map, after a bounded wait for the first listing, and send commands as blocking calls of
 * their own. The read queue, the counters and namesByOwner_ belong to the watcher thread and have
 * no lock.
 */
#include "platform/linux/MprisWatcher.h"

#include "platform/linux/BusConnection.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/LinuxClock.h"

#include <algorithm>
#include <cmath>

namespace platform::linux_impl {

namespace {

constexpr const char* busDaemon = "org.freedesktop.DBus";
constexpr const char* busDaemonPath = "/org/freedesktop/DBus";
constexpr const char* playerPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
constexpr const char* rootInterface = "org.mpris.MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

// The signal filter also lets through the bare "org.mpris.MediaPlayer2", which this refuses, as it
// does a name that ends at the prefix's dot.
bool isPlayerName(std::string_view name) {
    return name.starts_with(playerPrefix) && name.size() > std::string_view(playerPrefix).size();
}

// GDBus takes whole milliseconds and reads -1 as its default timeout, so zero, negative and
// non-finite input becomes 1. Rounding up keeps a tiny timeout from becoming 0: 0.0004 s gives 1
// and 0.25 s gives 250. The cap is one hour, well within int.
int milliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return 1;
    return static_cast<int>(std::min(std::ceil(seconds * 1000), 3'600'000.0));
}

// The position in a Get reply "(v)"; absent for no reply, another type or a negative value.
std::optional<std::int64_t> positionOf(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)")))
        return std::nullopt;
    const VariantPtr boxed(g_variant_get_child_value(reply, 0));
    const VariantPtr value(g_variant_get_variant(boxed.get()));
    return mprisMicroseconds(value.get());
}

struct AsyncCall {
    std::function<void(GVariant*)> done;
};

void asyncCallFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<AsyncCall> call(static_cast<AsyncCall*>(data));
    GError* error = nullptr;
    // A failed, timed-out or cancelled call gives a null reply and sets error, which ErrorPtr then
    // takes over; done therefore has to cope with null.
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    ErrorPtr failure(error);
    call->done(reply.get());
}

} // namespace

// The registered callbacks, shared with the subscriptions so that either may go first.
struct MprisWatcher::ObserverList {
    // Recursive because a handler may itself subscribe or drop a subscription on the same thread.
    std::recursive_mutex mutex; // held while delivering
    std::map<int, ChangeHandler> handlers;
    int next = 1;
};

class MprisWatcher::Observation : public SubscriptionToken {
public:
    Observation(std::weak_ptr<ObserverList> list, int id) : list_(std::move(list)), id_(id) {}
    ~Observation() override {
        if (const auto list = list_.lock()) {
            // Waits for a delivery under way on another thread, so once the destructor returns
            // there, the handler is not running and will not be called again.
            std::lock_guard lock(list->mutex);
            list->handlers.erase(id_);
        }
    }

private:
    std::weak_ptr<ObserverList> list_;
    int id_;
};

MprisWatcher::MprisWatcher() : MprisWatcher(Options{}) {}

MprisWatcher::MprisWatcher(Options options)
    : options_(std::move(options)), clock_(options_.clock ? options_.clock : &systemClock_),
      observers_(std::make_shared<ObserverList>()) {
    // An absolute deadline, so that waiting callers share one allowance instead of each starting a
    // new one.
    firstListingDeadline_ = monotonicSeconds() + options_.initialWait;
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    cancellable_ = g_cancellable_new();
    // Started last, because run() at once uses the context, loop and cancellable made above.
    thread_ = std::thread([this] { run(); });
}

// Cancelling first aborts a connection attempt or pending calls that would hold the thread up. The
// GLib objects may be released only after the join, since run() uses them to its end.
MprisWatcher::~MprisWatcher() {
    g_cancellable_cancel(cancellable_);
    // Quits from inside the loop, so a quit before the loop has started is not lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    thread_.join();
    if (connection_)
        g_object_unref(connection_);
    g_object_unref(cancellable_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

// ---- The watcher thread ----

void MprisWatcher::run() {
    // Must precede connect and subscribe: GDBus delivers signals and asynchronous replies to the
    // context that was the thread's default when the call was made.
    g_main_context_push_thread_default(context_);
    connect();
    if (connection_) {
        // Subscribing before listing leaves no gap in which a new player could go unnoticed; a
        // second report of the same owner is dropped in nameOwnerChanged.
        subscribe();
        callAsync(busDaemon, busDaemonPath, busDaemon, "ListNames", nullptr,
                  [this](GVariant* reply) { listNames(reply); });
    } else {
        // With no connection nothing will be listed, so callers are let go now instead of at the
        // deadline. The loop still runs, waiting for the destructor's quit.
        markInitialListingDone();
    }
    g_main_loop_run(loop_);
    shutDown();
    g_main_context_pop_thread_default(context_);
}

void MprisWatcher::connect() {
    const std::string address = options_.address.empty() ? sessionBusAddress() : options_.address;
    GDBusConnection* connection = connectToBus(address, cancellable_).release();
    if (!connection)
        return;
    // The lock is for readers on other threads; the watcher thread, the only one that writes
    // connection_ while running, reads it without.
    std::lock_guard lock(mutex_);
    connection_ = connection;
    connected_ = true;
}

void MprisWatcher::subscribe() {
    const auto onNameOwnerChanged = [](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar*, GVariant* parameters, gpointer self) {
        const gchar* name = nullptr;
        const gchar* oldOwner = nullptr;
        const gchar* newOwner = nullptr;
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)")))
            return;
        g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
        static_cast<MprisWatcher*>(self)->nameOwnerChanged(name, newOwner);
    };
    const auto onPropertiesChanged = [](GDBusConnection*, const gchar* sender, const gchar*,
                                        const gchar*, const gchar*, GVariant* parameters,
                                        gpointer self) {
        if (sender)
            static_cast<MprisWatcher*>(self)->propertiesChanged(sender, parameters);
    };
    const auto onSeeked = [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer self) {
        if (sender)
            static_cast<MprisWatcher*>(self)->seeked(sender, parameters);
    };
    // The namespace match covers the names below the given one. The other two subscriptions accept
    // any sender, since players are not known in advance; their handlers look the sender up in
    // namesByOwner_ and drop strangers. All three hold this as a raw pointer, so shutDown has to
    // unsubscribe them before the watcher goes.
    signalSubscriptions_ = {
        g_dbus_connection_signal_subscribe(connection_, busDaemon, busDaemon, "NameOwnerChanged",
                                           busDaemonPath, "org.mpris.MediaPlayer2",
                                           G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
                                           onNameOwnerChanged, this, nullptr),
        g_dbus_connection_signal_subscribe(
            connection_, nullptr, propertiesInterface, "PropertiesChanged", objectPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, onPropertiesChanged, this, nullptr),
        g_dbus_connection_signal_subscribe(connection_, nullptr, playerInterface, "Seeked",
                                           objectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSeeked,
                                           this, nullptr),
    };
}

void MprisWatcher::shutDown() {
    // Cancelled calls still report back through this context: let them, so none is left
    // holding memory.
    while (callsInFlight_ > 0)
        g_main_context_iteration(context_, TRUE);
    for (const unsigned id : signalSubscriptions_)
        g_dbus_connection_signal_unsubscribe(connection_, id);
    if (connection_)
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
}

// Replies come back on the watcher thread, which is why callsInFlight_ needs no lock. A failure
// reaches done as null, so callers that count replies must count those too. After cancellation
// only the counter is lowered: running done could start further calls during shutdown.
void MprisWatcher::callAsync(const std::string& destination, const char* path,
                             const char* interface, const char* method, GVariant* parameters,
                             std::function<void(GVariant*)> done) {
    ++callsInFlight_;
    auto call = std::make_unique<AsyncCall>();
    call->done = [this, done = std::move(done)](GVariant* reply) {
        --callsInFlight_;
        if (!g_cancellable_is_cancelled(cancellable_))
            done(reply);
    };
    // NO_AUTO_START keeps a query from launching the service it is addressed to. GDBus consumes
    // the floating parameters, and release() hands the AsyncCall to asyncCallFinished.
    g_dbus_connection_call(connection_, destination.c_str(), path, interface, method, parameters,
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           milliseconds(options_.callTimeout), cancellable_, asyncCallFinished,
                           call.release());
}

void MprisWatcher::listNames(GVariant* reply) {
    if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(as)"))) {
        VariantPtr names(g_variant_get_child_value(reply, 0));
        const gsize count = g_variant_n_children(names.get());
        for (gsize index = 0; index < count; ++index) {
            VariantPtr name(g_variant_get_child_value(names.get(), index));
            const std::string busName = g_variant_get_string(name.get(), nullptr);
            // queuedReads_ mirrors waitingReads_ as a set, so a name already queued by a signal is
            // not queued twice.
            if (isPlayerName(busName) && queuedReads_.insert(busName).second)
                waitingReads_.push_back(busName);
        }
    }
    // Cleared even when the listing failed, and before startReads, which would otherwise not
    // declare the first listing done when nothing is waiting.
    listingPending_ = false;
    startReads();
}

// A listed name's owner, asked for in turn with the reads: a name that vanished meanwhile
// answers nothing.
void MprisWatcher::resolveOwner(const std::string& busName) {
    ++readsInFlight_;
    callAsync(busDaemon, busDaemonPath, busDaemon, "GetNameOwner",
              g_variant_new("(s)", busName.c_str()), [this, busName](GVariant* reply) {
                  // The slot is given back before the owner is recorded, so that track can use it
                  // for the read right away. By the time track returns, the name is being read or
                  // still queued, so the first listing is not declared done too early.
                  --readsInFlight_;
                  if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) {
                      const VariantPtr owner(g_variant_get_child_value(reply, 0));
                      nameOwnerChanged(busName, g_variant_get_string(owner.get(), nullptr));
                  }
                  startReads();
              });
}

void MprisWatcher::nameOwnerChanged(const std::string& name, const std::string& newOwner) {
    if (!isPlayerName(name))
        return;
    {
        std::lock_guard lock(mutex_);
        const auto known = players_.find(name);
        if (known != players_.end() && known->second.player.owner == newOwner)
            return; // the listing and the signal both told
    }
    // A new owner under the same name is a new player: the old entry goes, observers who knew it
    // hear of its end, and tracking starts from an empty snapshot. An empty newOwner means the
    // name has left the bus. The lock is released by now because forget and track take it
    // themselves.
    forget(name);
    if (!newOwner.empty())
        track(name, newOwner);
}

void MprisWatcher::track(const std::string& busName, const std::string& owner) {
    namesByOwner_[owner].insert(busName);
    {
        std::lock_guard lock(mutex_);
        Entry& entry = players_[busName];
        entry.generation = nextGeneration_++;
        entry.player.busName = busName;
        entry.player.owner = owner;
    }
    // A name still queued from the listing keeps its place; startReads then finds it in players_
    // and reads it without asking for the owner.
    if (queuedReads_.insert(busName).second)
        waitingReads_.push_back(busName);
    startReads();
}

void MprisWatcher::forget(const std::string& busName) {
    bool wasShown = false;
    std::string owner;
    {
        std::lock_guard lock(mutex_);
        const auto found = players_.find(busName);
        if (found == players_.end())
            return;
        wasShown = found->second.read;
        owner = found->second.player.owner;
        players_.erase(found);
    }
    if (const auto names = namesByOwner_.find(owner); names != namesByOwner_.end()) {
        names->second.erase(busName);
        if (names->second.empty())
            namesByOwner_.erase(names);
    }
    // Observers hear of a player only once its read is complete, so its end is announced only in
    // that case; null marks the end.
    if (wasShown)
        announce(busName, nullptr);
}

void MprisWatcher::startReads() {
    // At least one read may run even if the option is 0 or less, or the queue would never drain.
    // With a limit of 2 and five names, two start now and each finished one lets the next in.
    while (readsInFlight_ < std::max(options_.concurrentReads, 1) && !waitingReads_.empty()) {
        const std::string busName = waitingReads_.front();
        waitingReads_.pop_front();
        queuedReads_.erase(busName);
        bool known = false;
        {
            std::lock_guard lock(mutex_);
            known = players_.contains(busName);
        }
        if (known)
            readPlayer(busName);
        else
            resolveOwner(busName);
    }
    // All three conditions are needed, since signals can bring a player in and have it read before
    // ListNames has answered.
    if (!listingPending_ && readsInFlight_ == 0 && waitingReads_.empty())
        markInitialListingDone();
}

// Reads everything about a newly seen player at once: its process, both interfaces' properties.
void MprisWatcher::readPlayer(const std::string& busName) {
    const auto known = tracked(busName);
    if (!known)
        return;
    const std::uint64_t generation = known->generation;
    const std::string owner = known->owner;
    ++readsInFlight_;
    // Three replies are awaited: the process id and GetAll for two interfaces. A failed one counts
    // as well, so a player that leaves one interface unanswered is still shown with what is known.
    // The counter needs no lock, as the replies arrive on a single thread.
    auto remaining = std::make_shared<int>(3);
    const auto oneDone = [this, busName, generation, remaining] {
        if (--*remaining > 0)
            return;
        bool shown = false;
        std::optional<MprisPlayerSnapshot> player;
        {
            std::lock_guard lock(mutex_);
            const auto found = players_.find(busName);
            if (found != players_.end() && found->second.generation == generation) {
                // Until this flag is set, apply changes the entry without announcing it and the
                // readers skip it, so nobody sees a half-read player.
                found->second.read = true;
                ++found->second.player.revision;
                found->second.player.changedAt = mediaTime();
                player = found->second.player;
                shown = true;
            }
        }
        if (shown) {
            if (!player->positionMicroseconds)
                readPosition(busName);
            announce(busName, &*player);
        }
        // Comes last, so the first listing is declared done only after the player is visible. It
        // also runs when the player is gone, or its slot would stay taken.
        readFinished(busName);
    };

    callAsync(busDaemon, busDaemonPath, busDaemon, "GetConnectionUnixProcessID",
              g_variant_new("(s)", owner.c_str()),
              [this, busName, generation, oneDone](GVariant* reply) {
                  if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) {
                      guint32 pid = 0;
                      g_variant_get(reply, "(u)", &pid);
                      apply(busName, generation, [pid](MprisPlayerSnapshot& player) {
                          player.pid = static_cast<pid_t>(pid);
                          return true;
                      });
                  }
                  oneDone();
              });
    for (const char* interface : {rootInterface, playerInterface})
        callAsync(owner, objectPath, propertiesInterface, "GetAll", g_variant_new("(s)", interface),
                  [this, busName, generation, oneDone](GVariant* reply) {
                      if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(a{sv})"))) {
                          VariantPtr properties(g_variant_get_child_value(reply, 0));
                          apply(busName, generation, [&](MprisPlayerSnapshot& player) {
                              player.applyProperties(properties.get(), mediaTime());
                              return true;
                          });
                      }
                      oneDone();
                  });
}

std::optional<MprisWatcher::Tracked> MprisWatcher::tracked(const std::string& busName) {
    std::lock_guard lock(mutex_);
    const auto found = players_.find(busName);
    if (found == players_.end())
        return std::nullopt;
    return Tracked{found->second.generation, found->second.player.owner};
}

void MprisWatcher::readFinished(const std::string&) {
    --readsInFlight_;
    startReads();
}

void MprisWatcher::readPosition(const std::string& busName) {
    const auto known = tracked(busName);
    if (!known)
        return;
    const std::uint64_t generation = known->generation;
    const std::string owner = known->owner;
    callAsync(owner, objectPath, propertiesInterface, "Get",
              g_variant_new("(ss)", playerInterface, "Position"),
              [this, busName, generation](GVariant* reply) {
                  const auto position = positionOf(reply);
                  if (!position)
                      return;
                  const double now = mediaTime();
                  // Judged against the position run on to now: with 42 s known, a 0 is dropped;
                  // right after a track change, when applyProperties has set 0, it is accepted.
                  apply(busName, generation, [&](MprisPlayerSnapshot& player) {
                      // Some players answer 0 whatever the position: a 0 for a track that was
                      // known to be further on says nothing (a real jump back comes with
                      // "Seeked").
                      if (*position == 0 && player.positionAt(now).value_or(0) > 1.0)
                          return false;
                      player.positionMicroseconds = *position;
                      player.positionObservedAt = now;
                      return true;
                  });
              });
}

void MprisWatcher::propertiesChanged(const std::string& sender, GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
        return;
    // One connection may own several player names, and each of them gets the change.
    const auto names = namesByOwner_.find(sender);
    if (names == namesByOwner_.end())
        return;
    VariantPtr changed(g_variant_get_child_value(parameters, 1));
    const std::vector<std::string> busNames(names->second.begin(), names->second.end());
    for (const auto& busName : busNames) {
        bool positionStale = false;
        const auto known = tracked(busName);
        if (!known)
            continue;
        const std::uint64_t generation = known->generation;
        apply(busName, generation, [&](MprisPlayerSnapshot& player) {
            const auto before = player;
            player.applyProperties(changed.get(), mediaTime());
            positionStale = before.playbackStatus != player.playbackStatus ||
                            !before.metadata.sameTrackAs(player.metadata) ||
                            before.rate != player.rate;
            return true;
        });
        // MPRIS does not announce Position through PropertiesChanged, so the estimate that
        // applyProperties carried over is replaced by a real reading. This waits until apply has
        // returned, since readPosition takes the lock through tracked.
        if (positionStale)
            readPosition(busName);
    }
}

void MprisWatcher::seeked(const std::string& sender, GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(x)")))
        return;
    const auto names = namesByOwner_.find(sender);
    if (names == namesByOwner_.end())
        return;
    gint64 position = 0;
    g_variant_get(parameters, "(x)", &position);
    const double now = mediaTime();
    const std::vector<std::string> busNames(names->second.begin(), names->second.end());
    for (const auto& busName : busNames) {
        const auto known = tracked(busName);
        if (!known)
            continue;
        const std::uint64_t generation = known->generation;
        apply(busName, generation, [&](MprisPlayerSnapshot& player) {
            player.positionMicroseconds = std::clamp<gint64>(position, 0, longestMicroseconds);
            player.positionObservedAt = now;
            return true;
        });
    }
}

// `change` runs with mutex_ held, so it must not call anything that takes that lock or reaches
// observers. Returning false means there was nothing to record: no new revision, time or
// announcement follows, so it must leave the player untouched in that case.
void MprisWatcher::apply(const std::string& busName, std::uint64_t generation,
                         const std::function<bool(MprisPlayerSnapshot&)>& change) {
    std::optional<MprisPlayerSnapshot> shown;
    {
        std::lock_guard lock(mutex_);
        const auto found = players_.find(busName);
        if (found == players_.end() || found->second.generation != generation)
            return; // an answer meant for an earlier owner
        if (!change(found->second.player))
            return;
        ++found->second.player.revision;
        found->second.player.changedAt = mediaTime();
        if (found->second.read)
            shown = found->second.player;
    }
    // Announced from a copy with mutex_ released, so a handler may call back into the readers,
    // which take that lock.
    if (shown)
        announce(busName, &*shown);
}

void MprisWatcher::announce(const std::string& busName, const MprisPlayerSnapshot* player) {
    const auto list = observers_;
    std::lock_guard lock(list->mutex);
    // Handlers may add or remove subscriptions while they run: iterating a copy keeps the
    // iterators valid, the contains check skips one removed meanwhile, and a new one waits for the
    // next change.
    const auto handlers = list->handlers;
    for (const auto& [id, handler] : handlers)
        if (list->handlers.contains(id))
            handler(busName, player);
}

void MprisWatcher::markInitialListingDone() {
    {
        std::lock_guard lock(mutex_);
        if (firstListingDone_)
            return;
        firstListingDone_ = true;
    }
    firstListing_.notify_all();
}

// ---- Any thread ----

bool MprisWatcher::waitForFirstListing() {
    // The deadline was fixed at construction: with an initialWait of 2 s, a caller arriving after
    // 1.5 s waits at most 0.5 s, and one after the deadline not at all. On a timeout the caller
    // goes on with whatever has been read; false can also mean that the connection is still being
    // made.
    std::unique_lock lock(mutex_);
    if (!firstListingDone_) {
        const double wait = firstListingDeadline_ - monotonicSeconds();
        if (wait > 0)
            firstListing_.wait_for(lock, std::chrono::duration<double>(wait),
                                   [this] { return firstListingDone_; });
    }
    return connected_;
}

bool MprisWatcher::connected() {
    return waitForFirstListing();
}

std::vector<MprisPlayerSnapshot> MprisWatcher::players() {
    waitForFirstListing();
    std::lock_guard lock(mutex_);
    std::vector<MprisPlayerSnapshot> all;
    for (const auto& [name, entry] : players_)
        if (entry.read)
            all.push_back(entry.player);
    return all;
}

std::optional<MprisPlayerSnapshot> MprisWatcher::player(std::string_view busName) {
    waitForFirstListing();
    return readyPlayer(busName);
}

// Does not wait, which matters on the watcher thread: a handler can run before the first listing
// is done, and waiting there would hold up the very thread that finishes it.
std::optional<MprisPlayerSnapshot> MprisWatcher::readyPlayer(std::string_view busName) {
    std::lock_guard lock(mutex_);
    const auto found = players_.find(busName);
    if (found == players_.end() || !found->second.read)
        return std::nullopt;
    return found->second.player;
}

std::vector<MprisPlayerSnapshot> MprisWatcher::playersOfProcess(pid_t pid) {
    waitForFirstListing();
    std::lock_guard lock(mutex_);
    std::vector<MprisPlayerSnapshot> found;
    for (const auto& [name, entry] : players_)
        if (entry.read && entry.player.pid == pid)
            found.push_back(entry.player);
    return found;
}

Subscription MprisWatcher::observe(ChangeHandler handler) {
    std::lock_guard lock(observers_->mutex);
    const int id = observers_->next++;
    observers_->handlers.emplace(id, std::move(handler));
    return std::make_unique<Observation>(observers_, id);
}

// True means the player replied without error within the timeout, not that playback changed. The
// timeout covers the bus call alone; player() may first wait for the listing. Capabilities come
// from the last snapshot, so a command the player has not said it accepts is refused without
// touching the bus.
bool MprisWatcher::send(const std::string& busName, Command command, double timeout) {
    const auto player = this->player(busName);
    if (!player)
        return false;
    const auto& can = player->can;
    switch (command) {
    case Command::PlayPause:
        return can.canControl && (can.canPause || can.canPlay) &&
               call(busName, playerInterface, "PlayPause", nullptr, timeout);
    case Command::Play:
        return can.canControl && can.canPlay &&
               call(busName, playerInterface, "Play", nullptr, timeout);
    case Command::Pause:
        return can.canControl && can.canPause &&
               call(busName, playerInterface, "Pause", nullptr, timeout);
    case Command::Next:
        return can.canControl && can.canGoNext &&
               call(busName, playerInterface, "Next", nullptr, timeout);
    case Command::Previous:
        return can.canControl && can.canGoPrevious &&
               call(busName, playerInterface, "Previous", nullptr, timeout);
    case Command::Stop:
        return can.canControl && call(busName, playerInterface, "Stop", nullptr, timeout);
    case Command::Raise:
        return can.canRaise && call(busName, rootInterface, "Raise", nullptr, timeout);
    }
    return false;
}

bool MprisWatcher::seek(const std::string& busName, std::int64_t offsetMicroseconds,
                        double timeout) {
    const auto player = this->player(busName);
    // The && chain stops at the first failed check, so the parameters are not even created for a
    // refused seek.
    return player && player->can.canControl && player->can.canSeek &&
           call(busName, playerInterface, "Seek", g_variant_new("(x)", offsetMicroseconds),
                timeout);
}

bool MprisWatcher::setPosition(const std::string& busName, const std::string& trackId,
                               std::int64_t positionMicroseconds, double timeout) {
    const auto player = this->player(busName);
    // GVariant's "o" format demands a valid object path, so a plain-string id such as "track 1",
    // which the snapshot accepts, is refused here.
    if (!player || !player->can.canControl || !player->can.canSeek ||
        !g_variant_is_object_path(trackId.c_str()))
        return false;
    return call(busName, playerInterface, "SetPosition",
                g_variant_new("(ox)", trackId.c_str(), positionMicroseconds), timeout);
}

// Does not go through player(), so it neither waits for the first listing nor needs a finished
// read. The answer is returned without being stored in the snapshot.
std::optional<std::int64_t> MprisWatcher::position(const std::string& busName, double timeout) {
    const VariantPtr reply =
        callForReply(busName, propertiesInterface, "Get",
                     g_variant_new("(ss)", playerInterface, "Position"), timeout);
    return positionOf(reply.get());
}

bool MprisWatcher::call(const std::string& busName, const char* interface, const char* method,
                        GVariant* parameters, double timeout) {
    return callForReply(busName, interface, method, parameters, timeout) != nullptr;
}

VariantPtr MprisWatcher::callForReply(const std::string& busName, const char* interface,
                                      const char* method, GVariant* parameters, double timeout) {
    // Takes ownership first, so that the early return below releases the parameters too.
    const VariantPtr owned = ownVariant(parameters);
    ObjectPtr<GDBusConnection> connection;
    std::string owner;
    {
        std::lock_guard lock(mutex_);
        const auto found = players_.find(busName);
        if (!connection_ || found == players_.end())
            return {};
        // A reference of its own and a copied owner let the call run with mutex_ released, so a
        // slow player does not hold up the watcher thread or other readers.
        connection.reset(G_DBUS_CONNECTION(g_object_ref(connection_)));
        owner = found->second.player.owner;
    }
    GError* error = nullptr;
    // Addressed to the owner's unique name, so a command cannot land on another process that has
    // taken over the player name since.
    VariantPtr reply(g_dbus_connection_call_sync(
        connection.get(), owner.c_str(), objectPath, interface, method, owned.get(), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, milliseconds(timeout), nullptr, &error));
    ErrorPtr failure(error);
    return reply;
}

} // namespace platform::linux_impl
