#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;

namespace platform::linux_impl {

// One connection to the PulseAudio (or PipeWire-pulse) server on a thread of its own. It
// subscribes to changes of sinks, playback streams and the server, and keeps an immutable
// snapshot that readers take without any round trip to the server. When the server goes away
// the snapshot empties and the connection is tried again with a growing pause.
class PulseAudioServer {
public:
    struct Stream {
        std::uint32_t index = 0;
        pid_t pid = -1; // -1 when the stream names no process
        bool corked = true;
        std::string binary; // the client's executable name, when it tells
    };
    struct Sink {
        std::uint32_t index = 0;
        std::string name;
        std::optional<std::string> description;
    };
    struct Snapshot {
        bool connected = false;
        std::vector<Stream> streams; // by stream index
        std::vector<Sink> sinks;     // by sink index
        std::string defaultSink;
    };

    // Starts connecting at once; readers wait at most connectTimeout for the first answer.
    explicit PulseAudioServer(double connectTimeout = 1.0);
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // The latest state. Before the first connection attempt has ended this waits for it, at
    // most until the connect deadline; afterwards it never blocks on the server.
    std::shared_ptr<const Snapshot> snapshot();
    // Asks the server to make the sink the default; waits at most the timeout for the answer.
    bool setDefaultSink(const std::string& name, double timeout = 1.0);

private:
    struct Callbacks;

    void connect();                // on the server thread
    void connectionLost();         // on the server thread
    void fetchAll();               // on the server thread
    void publish(bool firstReady); // on the server thread

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_time_event* retry_ = nullptr;
    double retryPause_ = 1.0;
    int pendingFetches_ = 0;
    bool ready_ = false;

    // Server-thread state, mirrored into the snapshot.
    std::map<std::uint32_t, Stream> streams_;
    std::map<std::uint32_t, Sink> sinks_;
    std::string defaultSink_;

    std::mutex snapshotMutex_;
    std::condition_variable firstAnswer_;
    bool answered_ = false;
    double deadline_ = 0;
    std::shared_ptr<const Snapshot> snapshot_;
};

} // namespace platform::linux_impl
