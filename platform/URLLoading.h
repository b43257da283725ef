#pragma once

#include "platform/Clock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A flag shared by whoever started some asynchronous work and whoever does it. Once cancelled,
// transfers stop at their next step and their completions are not called. Thread-safe.
class Cancellation {
public:
    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};
using CancellationRef = std::shared_ptr<Cancellation>;

// One GET request. Only "http", "https" (certificate and host verified) and "file" URLs load.
struct URLRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // For the whole transfer, redirects included.
    Seconds timeout{60};
    // A body that grows past this (after any content decoding) ends the transfer unfinished.
    std::size_t maxBodyBytes = 8'000'000;
};

struct URLResponse {
    // The HTTP status of the last response after redirects; absent for "file" URLs.
    std::optional<int> httpStatus;
    std::vector<std::uint8_t> body;
};

// Nothing for a transport error, a timeout, too many redirects, oversized headers or body, an
// unreadable or non-regular file, or a scheme not listed above.
using URLCompletion = std::function<void(std::optional<URLResponse>)>;

// Loads URLs in the background, several at a time.
class URLLoading {
public:
    virtual ~URLLoading() = default;
    // Starts the request and returns at once. `done` runs exactly once, on a background thread
    // (never the caller's), unless `cancellation` is cancelled first; keep it short.
    virtual void load(URLRequest request, CancellationRef cancellation, URLCompletion done) = 0;
};

} // namespace platform
