#pragma once

#include "platform/Clock.h"
#include "platform/Subscription.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/MprisPlayerSnapshot.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace platform::linux_impl {

struct VariantUnref;

// Every MPRIS player on the session bus ("org.mpris.MediaPlayer2.*"), kept up to date from the
// bus's own signals on a thread of its own (with its own connection and GLib main context), so
// it works whether or not anything runs the main loop.
//
// What it follows, per player: the owner's unique name and process id
// (GetConnectionUnixProcessID), Identity, DesktopEntry and CanRaise of the root interface, and
// PlaybackStatus, Metadata, Rate, the Can* capabilities and the position of the player
// interface. Players do not signal their position as it runs, so it is read again when the
// status, the track or the rate changes and taken from "Seeked"; MprisPlayerSnapshot::positionAt
// extrapolates from the last reading. Snapshots are stamped with the media time of the clock in
// Options (mediaTime()), the clock the core extrapolates with.
//
// Contract for callers:
// - Reads (players(), player(), playersOfProcess()) return copies taken under a mutex; they
//   never wait on the bus. Only the very first read may wait, at most Options::initialWait after
//   construction, for the players already on the bus to be read.
// - A player whose name is released, whose owner leaves the bus (a crash) or changes (a
//   restart) is dropped at once with everything known about it; answers still on their way from
//   the old owner are ignored. A restarted player is read afresh.
// - Bad input from a player (wrong types, missing keys, no answer at all) gives fewer details,
//   never a failure: each read of a player waits at most Options::callTimeout, and at most
//   Options::concurrentReads players are read at once however many appear.
// - Commands are synchronous D-Bus calls to the player, from any thread, each waiting at most
//   the timeout given; true when the player answered without an error. They are refused at
//   once for a player the watcher does not know, or when the player says it cannot do it.
// - observe() callbacks run on the watcher's thread, after the change is visible to reads.
//   Once the subscription is destroyed (from any thread) the callback is not called again.
class MprisWatcher {
public:
    struct Options {
        // The bus to watch; empty means the session bus.
        std::string address;
        double initialWait = 1.0;
        double callTimeout = 2.0;
        int concurrentReads = 16;
        // Whose media time stamps the snapshots: the program's clock, so that positions run on
        // in the time the core reads them in (a test's manual clock too). It must be safe to
        // read from the watcher's thread. Null: the system's monotonic clock.
        Clock* clock = nullptr;
    };

    enum class Command { PlayPause, Play, Pause, Next, Previous, Stop, Raise };

    // Called with the player's bus name and its new state, or null when it went away.
    using ChangeHandler =
        std::function<void(const std::string& busName, const MprisPlayerSnapshot* player)>;

    MprisWatcher();
    explicit MprisWatcher(Options options);
    ~MprisWatcher();
    MprisWatcher(const MprisWatcher&) = delete;
    MprisWatcher& operator=(const MprisWatcher&) = delete;

    // False when the bus could not be reached (there are then never any players).
    bool connected();

    // Now, in the time the snapshots are stamped with (the clock's Clock::mediaTime()).
    double mediaTime() { return clock_->mediaTime(); }

    // Every known player, by bus name.
    std::vector<MprisPlayerSnapshot> players();
    std::optional<MprisPlayerSnapshot> player(std::string_view busName);
    // The players whose owner is this process.
    std::vector<MprisPlayerSnapshot> playersOfProcess(pid_t pid);

    Subscription observe(ChangeHandler handler);

    bool send(const std::string& busName, Command command, double timeout);
    // Moves the position by the offset (negative: backwards).
    bool seek(const std::string& busName, std::int64_t offsetMicroseconds, double timeout);
    // Jumps to a position in the track with that id (the player ignores it for another track).
    bool setPosition(const std::string& busName, const std::string& trackId,
                     std::int64_t positionMicroseconds, double timeout);
    // The player's position asked of it now (a call, not the last reading); absent when it does
    // not answer in time or answers nonsense.
    std::optional<std::int64_t> position(const std::string& busName, double timeout);

private:
    struct ObserverList;
    class Observation;
    // Which owner a tracked name has now, and the generation its answers must carry.
    struct Tracked {
        std::uint64_t generation = 0;
        std::string owner;
    };

    // On the watcher thread.
    void run();
    void connect();
    void subscribe();
    void listNames(GVariant* reply);
    void nameOwnerChanged(const std::string& name, const std::string& newOwner);
    void propertiesChanged(const std::string& sender, GVariant* parameters);
    void seeked(const std::string& sender, GVariant* parameters);
    void track(const std::string& busName, const std::string& owner);
    void forget(const std::string& busName);
    void startReads();
    void resolveOwner(const std::string& busName);
    std::optional<Tracked> tracked(const std::string& busName);
    void readPlayer(const std::string& busName);
    void readFinished(const std::string& busName);
    void readPosition(const std::string& busName);
    void apply(const std::string& busName, std::uint64_t generation,
               const std::function<bool(MprisPlayerSnapshot&)>& change);
    void announce(const std::string& busName, const MprisPlayerSnapshot* player);
    void markInitialListingDone();
    void callAsync(const std::string& destination, const char* path, const char* interface,
                   const char* method, GVariant* parameters, std::function<void(GVariant*)> done);
    void shutDown();

    // Any thread.
    bool waitForFirstListing();
    std::optional<MprisPlayerSnapshot> readyPlayer(std::string_view busName);
    bool call(const std::string& busName, const char* interface, const char* method,
              GVariant* parameters, double timeout);
    // The reply of a call to the player's object; null on any failure.
    std::unique_ptr<GVariant, VariantUnref> callForReply(const std::string& busName,
                                                         const char* interface, const char* method,
                                                         GVariant* parameters, double timeout);

    Options options_;
    LinuxClock systemClock_;
    Clock* clock_;
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::vector<unsigned> signalSubscriptions_;
    int callsInFlight_ = 0;

    // Watcher-thread state: which names each owner holds, and the reads still to start.
    std::map<std::string, std::set<std::string>> namesByOwner_;
    std::deque<std::string> waitingReads_;
    std::set<std::string> queuedReads_;
    int readsInFlight_ = 0;
    bool listingPending_ = true;
    std::uint64_t nextGeneration_ = 1;

    // Shared with the readers.
    std::mutex mutex_;
    std::condition_variable firstListing_;
    bool firstListingDone_ = false;
    double firstListingDeadline_ = 0;
    bool connected_ = false;
    GDBusConnection* connection_ = nullptr; // written once on the watcher thread
    struct Entry {
        std::uint64_t generation = 0;
        bool read = false; // shown to readers once its first read has ended
        MprisPlayerSnapshot player;
    };
    std::map<std::string, Entry, std::less<>> players_;

    std::shared_ptr<ObserverList> observers_;
};

} // namespace platform::linux_impl
