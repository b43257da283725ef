#pragma once

#include "platform/URLLoading.h"

#include <curl/curl.h>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::linux_impl {

// URL loading with libcurl: one thread drives every transfer through a single multi handle,
// so a burst of requests costs no extra threads. Transfers follow at most five redirects, to
// "http" and "https" only; certificates and host names are verified; bodies are taken in any
// content encoding libcurl decodes and counted after decoding, so a small compressed answer
// cannot grow past the limit; headers past 64 KiB end the transfer. "file" URLs are read on
// the same thread, under the same limit. Destroying the loader abandons what is still running
// without calling its completions.
class CurlURLLoading : public URLLoading {
public:
    CurlURLLoading();
    ~CurlURLLoading() override;
    CurlURLLoading(const CurlURLLoading&) = delete;
    CurlURLLoading& operator=(const CurlURLLoading&) = delete;

    void load(URLRequest request, CancellationRef cancellation, URLCompletion done) override;

    static constexpr long maxRedirects = 5;
    static constexpr std::size_t maxHeaderBytes = 64 * 1024;

private:
    struct Job {
        URLRequest request;
        CancellationRef cancellation;
        URLCompletion done;
    };
    class Transfer;

    void run(); // on the loader thread
    void start(Job job);
    void readFile(Job job);
    void finishDone();
    void dropCancelled();

    struct MultiRelease {
        void operator()(CURLM* multi) const;
    };
    std::unique_ptr<CURLM, MultiRelease> multi_;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers_; // loader thread only

    std::mutex mutex_;
    std::deque<Job> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace platform::linux_impl
