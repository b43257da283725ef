/*
 * Mirrors the sound server's sinks, streams and default sink, fed by callbacks on the mainloop
 * thread. A ready context subscribes to changes and then fetches everything; replies fill the
 * maps, and publish copies them into a fresh snapshot that replaces the shared one. The context,
 * the maps and the retry timer are guarded by the mainloop lock, the snapshot pointer by
 * snapshotMutex_. Where both kinds are held, the mainloop lock is taken first. Losing the
 * connection empties the mirror and arms a timer that connects again.
 */
#include "platform/linux/PulseAudioServer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <pulse/pulseaudio.h>

namespace platform::linux_impl {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr double longestRetryPause = 30.0;

std::optional<std::string> property(const pa_proplist* list, const char* key) {
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// The whole text must be a positive number: "1234" gives 1234, while "12a", "0" and an empty text
// give -1, the value for a stream without a process.
pid_t processId(const pa_proplist* list) {
    auto text = property(list, PA_PROP_APPLICATION_PROCESS_ID);
    pid_t pid = -1;
    if (!text)
        return -1;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), pid);
    if (error != std::errc() || end != text->data() + text->size() || pid <= 0)
        return -1;
    return pid;
}

// Uses the steady clock, so a change of the system time cannot move the connect deadline.
double nowSeconds() {
    return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
}

// Holds the threaded mainloop's lock for a scope.
class MainloopLock {
public:
    // Must not be created on the mainloop thread, which already holds the lock while it runs
    // callbacks; the callbacks therefore go without it.
    explicit MainloopLock(pa_threaded_mainloop* loop) : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(loop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

} // namespace

// The C callbacks; each runs on the server thread with the mainloop lock held.
struct PulseAudioServer::Callbacks {
    static void state(pa_context* context, void* userdata) {
        auto* self = static_cast<PulseAudioServer*>(userdata);
        // State changes of any context but the current one are ignored, so a replaced context
        // cannot tear down its successor's connection.
        if (context != self->context_)
            return;
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->ready_ = true;
            // After a connection that came up, the next outage starts again with the shortest
            // pause.
            self->retryPause_ = 1.0;
            // Subscribing comes before fetching so that no change falls in between: one made while
            // the lists are on their way still brings an event and its own update.
            pa_context_set_subscribe_callback(context, &Callbacks::event, self);
            if (auto* operation = pa_context_subscribe(
                    context,
                    static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                        PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                        PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr))
                pa_operation_unref(operation);
            self->fetchAll();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->connectionLost();
            break;
        default:
            break;
        }
    }

    static void storeServer(PulseAudioServer* self, const pa_server_info* info) {
        // A failed query passes null and leaves the previous name in place.
        if (info)
            self->defaultSink_ = info->default_sink_name ? info->default_sink_name : "";
    }
    static void storeSink(PulseAudioServer* self, const pa_sink_info* info) {
        Sink sink;
        sink.index = info->index;
        sink.name = info->name ? info->name : "";
        sink.description = property(info->proplist, PA_PROP_DEVICE_DESCRIPTION);
        if (!sink.description && info->description)
            sink.description = std::string(info->description);
        // Keyed by the server's index, so a repeated report replaces the entry instead of adding a
        // second one.
        self->sinks_[sink.index] = std::move(sink);
    }
    static void storeStream(PulseAudioServer* self, const pa_sink_input_info* info) {
        Stream stream;
        stream.index = info->index;
        stream.pid = processId(info->proplist);
        stream.corked = info->corked != 0;
        stream.binary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY).value_or("");
        self->streams_[stream.index] = std::move(stream);
    }

    // The first full fetch after connecting.
    static void fetchDone(PulseAudioServer* self) {
        // Each started fetch counts down once, whether it succeeded or not. With all three under
        // way the count goes 3, 2, 1, 0, and the last one to finish publishes the complete
        // picture.
        if (--self->pendingFetches_ == 0)
            self->publish(true);
    }
    static void serverListed(pa_context*, const pa_server_info* info, void* userdata) {
        auto* self = static_cast<PulseAudioServer*>(userdata);
        storeServer(self, info);
        fetchDone(self);
    }
    static void sinkListed(pa_context*, const pa_sink_info* info, int last, void* userdata) {
        auto* self = static_cast<PulseAudioServer*>(userdata);
        // Nonzero marks the end of the list or, when negative, an error; info is null in both
        // cases. A failed listing must count as finished too, or the first answer would never be
        // published.
        if (last)
            fetchDone(self);
        else if (info)
            storeSink(self, info);
    }
    static void streamListed(pa_context*, const pa_sink_input_info* info, int last,
                             void* userdata) {
        auto* self = static_cast<PulseAudioServer*>(userdata);
        if (last)
            fetchDone(self);
        else if (info)
            storeStream(self, info);
    }

    // Single updates after an event.
    static void serverChanged(pa_context*, const pa_server_info* info, void* userdata) {
        auto* self = static_cast<PulseAudioServer*>(userdata);
        storeServer(self, info);
        self->publish(false);
    }
    static void sinkChanged(pa_context*, const pa_sink_info* info, int last, void* userdata) {
        auto* self = static_cast<PulseAudioServer*>(userdata);
        // A query by index delivers the sink and then an end marker, which is skipped. If the sink
        // has gone in the meantime, there is just an error marker and the map stays as it is.
        if (!last && info) {
            storeSink(self, info);
            self->publish(false);
        }
    }
    static void streamChanged(pa_context*, const pa_sink_input_info* info, int last,
                              void* userdata) {
        auto* self = static_cast<PulseAudioServer*>(userdata);
        if (!last && info) {
            storeStream(self, info);
            self->publish(false);
        }
    }

    // An event tells which object changed but not how. A removed object can no longer be queried,
    // so its entry is erased at once; for a new or changed one the details are requested, and the
    // map is updated when the reply arrives.
    static void event(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                      void* userdata) {
        auto* self = static_cast<PulseAudioServer*>(userdata);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const bool removed =
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
        pa_operation* operation = nullptr;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
            if (removed) {
                self->streams_.erase(index);
                self->publish(false);
            } else {
                operation = pa_context_get_sink_input_info(context, index, &streamChanged, self);
            }
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
            if (removed) {
                self->sinks_.erase(index);
                self->publish(false);
            } else {
                operation = pa_context_get_sink_info_by_index(context, index, &sinkChanged, self);
            }
        } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            operation = pa_context_get_server_info(context, &serverChanged, self);
        }
        if (operation)
            pa_operation_unref(operation);
    }

    static void retry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                      void* userdata) {
        auto* self = static_cast<PulseAudioServer*>(userdata);
        api->time_free(event);
        // Cleared before connecting, because a connect that fails at once calls connectionLost,
        // which arms a new timer only while retry_ is null.
        self->retry_ = nullptr;
        self->connect();
    }

    // Lives on the stack of setDefaultSink while the callback holds a pointer to it, so it has to
    // outlast the reply or the cancelling of the request.
    struct DefaultSinkWait {
        PulseAudioServer* self;
        std::string name;
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool success = false;
    };
    static void defaultSinkSet(pa_context*, int success, void* userdata) {
        auto* wait = static_cast<DefaultSinkWait*>(userdata);
        if (success) {
            // Readers see the new default at once, before the server's change event arrives.
            wait->self->defaultSink_ = wait->name;
            wait->self->publish(false);
        }
        // The waiting thread may wake here but cannot leave and destroy the wait object yet: it
        // first needs the mainloop lock, which is held until this callback returns.
        std::lock_guard guard(wait->mutex);
        wait->done = true;
        wait->success = success != 0;
        wait->changed.notify_all();
    }
};

PulseAudioServer::PulseAudioServer(double connectTimeout)
    : deadline_(nowSeconds() + connectTimeout), snapshot_(std::make_shared<Snapshot>()) {
    mainloop_ = pa_threaded_mainloop_new();
    // Named before it starts: naming a running loop renames the calling thread instead.
    if (mainloop_)
        pa_threaded_mainloop_set_name(mainloop_, "noctavel-pulse");
    if (!mainloop_ || pa_threaded_mainloop_start(mainloop_) < 0) {
        if (mainloop_)
            pa_threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
        // With no mainloop no answer will ever come, so readers get the empty, disconnected
        // snapshot at once instead of waiting out the deadline.
        answered_ = true;
        return;
    }
    // The loop thread is already running, so this first connect needs the lock; later ones run
    // from the retry timer, where it is held.
    MainloopLock lock(mainloop_);
    connect();
}

PulseAudioServer::~PulseAudioServer() {
    if (!mainloop_)
        return;
    {
        MainloopLock lock(mainloop_);
        if (retry_)
            pa_threaded_mainloop_get_api(mainloop_)->time_free(retry_);
        retry_ = nullptr;
        if (context_) {
            // The callbacks are removed first, since disconnecting ends the context, and its state
            // callback would take that for a lost connection and arm a new retry timer.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    // Called without the lock, because this waits for the loop thread to finish, and that thread
    // may need the lock to get there.
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

void PulseAudioServer::connect() {
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "Noctavel");
    if (!context_) {
        connectionLost();
        return;
    }
    pa_context_set_state_callback(context_, &Callbacks::state, this);
    // With this flag a server that is not running is not started; the attempt fails and is
    // repeated later.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        connectionLost();
}

void PulseAudioServer::connectionLost() {
    ready_ = false;
    pendingFetches_ = 0;
    streams_.clear();
    sinks_.clear();
    defaultSink_.clear();
    // A lost connection is an answer too: it releases readers who wait for the first one, with an
    // empty snapshot.
    publish(true);
    // Allows one timer at a time. A failed connect can arrive here twice, through the state
    // callback and through its own return value.
    if (retry_)
        return;
    // Try again later, each time waiting longer, so a server that is gone costs nothing.
    auto* api = pa_threaded_mainloop_get_api(mainloop_);
    struct timeval when {};
    pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(retryPause_ * 1e6));
    // Going through a timer also keeps connect, which drops the current context, out of that
    // context's own state callback.
    retry_ = api->time_new(api, &when, &Callbacks::retry, this);
    // The pauses run 1, 2, 4, 8, 16, 30 and then stay at 30 seconds until a connection succeeds.
    retryPause_ = std::min(retryPause_ * 2, longestRetryPause);
}

void PulseAudioServer::fetchAll() {
    streams_.clear();
    sinks_.clear();
    pendingFetches_ = 0;
    pa_operation* operations[] = {
        pa_context_get_server_info(context_, &Callbacks::serverListed, this),
        pa_context_get_sink_info_list(context_, &Callbacks::sinkListed, this),
        pa_context_get_sink_input_info_list(context_, &Callbacks::streamListed, this),
    };
    // Counting after the requests were made is sound because their replies are dispatched by this
    // same thread, so none can arrive before this method returns.
    for (auto* operation : operations) {
        if (operation) {
            ++pendingFetches_;
            // Gives up this reference without cancelling the request; its callback still comes.
            pa_operation_unref(operation);
        }
    }
    // If no request could be started, no callback will bring the count to zero, so the answer is
    // published here.
    if (pendingFetches_ == 0)
        publish(true);
}

void PulseAudioServer::publish(bool firstReady) {
    auto next = std::make_shared<Snapshot>();
    next->connected = ready_;
    next->defaultSink = defaultSink_;
    next->streams.reserve(streams_.size());
    for (const auto& [index, stream] : streams_)
        next->streams.push_back(stream);
    next->sinks.reserve(sinks_.size());
    for (const auto& [index, sink] : sinks_)
        next->sinks.push_back(sink);
    // The copy is finished before the mutex is taken, so readers wait no longer than the pointer
    // swap. Snapshots already handed out stay unchanged.
    std::lock_guard guard(snapshotMutex_);
    snapshot_ = std::move(next);
    // Updates from single events pass false, so a half-filled picture does not end the wait for
    // the first answer.
    if (firstReady && !answered_) {
        answered_ = true;
        firstAnswer_.notify_all();
    }
}

std::shared_ptr<const PulseAudioServer::Snapshot> PulseAudioServer::snapshot() {
    std::unique_lock guard(snapshotMutex_);
    if (!answered_) {
        // With a timeout of 1.0, a call 0.3 seconds after construction waits 0.7 seconds at most.
        // On the mainloop thread this wait would hold up the very callbacks that end it.
        const double left = deadline_ - nowSeconds();
        if (left > 0)
            firstAnswer_.wait_for(guard, std::chrono::duration<double>(left),
                                  [this] { return answered_; });
        // Past the deadline nobody waits again, whatever the server does.
        answered_ = true;
    }
    return snapshot_;
}

bool PulseAudioServer::setDefaultSink(const std::string& name, double timeout) {
    if (!mainloop_)
        return false;
    Callbacks::DefaultSinkWait wait{this, name, {}, {}, false, false};
    pa_operation* operation = nullptr;
    {
        // The lock is released before waiting, since the callback can run only while the mainloop
        // thread holds it.
        MainloopLock lock(mainloop_);
        if (!ready_ || !context_)
            return false;
        operation =
            pa_context_set_default_sink(context_, name.c_str(), &Callbacks::defaultSinkSet, &wait);
    }
    if (!operation)
        return false;
    {
        std::unique_lock guard(wait.mutex);
        // The predicate is tested before sleeping, so a reply that came before this line is not
        // missed.
        wait.changed.wait_for(guard, std::chrono::duration<double>(timeout),
                              [&wait] { return wait.done; });
    }
    MainloopLock lock(mainloop_);
    // Once the lock is held the callback has either run or will never run after the cancel.
    std::lock_guard guard(wait.mutex);
    // Reading done again lets a reply count that arrived between the timeout and taking the lock.
    if (!wait.done)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return wait.done && wait.success;
}

} // namespace platform::linux_impl
