/*
 * Runs all transfers on one thread around a libcurl multi handle. load() only queues a job and
 * wakes the loop; run() takes the queued jobs, starts them, lets libcurl move data, delivers
 * finished transfers, drops cancelled ones and then sleeps. Completions therefore run on the
 * loader thread, and a slow one holds up every other transfer. The mutex covers the queue and the
 * stop flag, while the transfer map belongs to the loader thread until the destructor has joined
 * it. A handle must leave the multi handle before its Transfer is destroyed.
 */
#include "platform/linux/CurlURLLoading.h"

#include "platform/posix/BoundedFile.h"
#include "platform/posix/FileURL.h"

#include <chrono>
#include <strings.h>
#include <utility>

namespace platform::linux_impl {

namespace {

// While transfers run, the loop looks this often for cancelled ones; idle, it sleeps until
// woken by a new request.
constexpr int activePollMilliseconds = 200;
constexpr int idlePollMilliseconds = 60'000;

struct EasyRelease {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListRelease {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool isFileURL(const std::string& url) {
    return url.size() >= 5 && strncasecmp(url.c_str(), "file:", 5) == 0;
}

void initialiseCurlOnce() {
    static std::once_flag once;
    // Loaders may be created on several threads, but libcurl's global setup has to be complete
    // before other calls use it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// One transfer in flight: the easy handle, its header list and the body as it arrives.
class CurlURLLoading::Transfer {
public:
    explicit Transfer(Job job) : job_(std::move(job)) {}

    // Sets the handle up; false when libcurl refuses an option.
    bool prepare() {
        easy_.reset(curl_easy_init());
        if (!easy_)
            return false;
        for (const auto& [name, value] : job_.request.headers) {
            curl_slist* longer = curl_slist_append(headers_.get(), (name + ": " + value).c_str());
            if (!longer)
                return false;
            (void)headers_.release();
            // Appending to a list that is not empty returns the same head pointer. Without the
            // release above, this reset would free the very list it is meant to keep. When
            // appending fails, the old list is still owned and gets freed with the Transfer.
            headers_.reset(longer);
        }
        // The option takes milliseconds, so a count of 30 becomes 30000. A zero would mean no time
        // limit to libcurl.
        const auto timeout = static_cast<long>(job_.request.timeout.count() * 1000);
        CURL* easy = easy_.get();
        // The chain stops at the first refused option. libcurl keeps the header list and the
        // `this` pointers without copying what they point to, so the Transfer must stay at one
        // address while the handle is in use. The size option can refuse a body by its announced
        // length; receiveBody() counts what really arrives. Progress reports are off by default,
        // and NOPROGRESS 0 turns them on so that progress() is called.
        return curl_easy_setopt(easy, CURLOPT_URL, job_.request.url.c_str()) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(job_.request.maxBodyBytes)) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get()) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::receiveBody) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::receiveHeader) ==
                   CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_HEADERDATA, this) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progress) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this) == CURLE_OK;
    }

    CURL* easy() const { return easy_.get(); }
    bool cancelled() const { return job_.cancellation && job_.cancellation->cancelled(); }

    // Hands the outcome of a finished transfer to the completion, unless it was cancelled.
    void complete(CURLcode result) {
        if (cancelled())
            return;
        if (result != CURLE_OK) {
            job_.done(std::nullopt);
            return;
        }
        long status = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        // An HTTP error such as 404 still arrives here as a response with its status; only a
        // failed transfer yields nullopt. The body is moved out, so this may run only once.
        job_.done(URLResponse{static_cast<int>(status), std::move(body_)});
    }

private:
    // A short count makes libcurl end the transfer with a write error.
    static std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t bytes = size * count;
        // The subtraction cannot wrap, because the body never grows past the limit. With a limit
        // of 100 and 90 bytes held, 10 more are taken and 11 end the transfer.
        if (bytes > transfer.job_.request.maxBodyBytes - transfer.body_.size())
            return 0;
        transfer.body_.insert(transfer.body_.end(), data, data + bytes);
        return bytes;
    }

    static std::size_t receiveHeader(char*, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t bytes = size * count;
        // The count is not reset between responses, so the headers of redirects add up towards the
        // same limit.
        transfer.headerBytes_ += bytes;
        return transfer.headerBytes_ > maxHeaderBytes ? 0 : bytes;
    }

    // A non-zero answer aborts the transfer.
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(self)->cancelled() ? 1 : 0;
    }

    Job job_;
    std::unique_ptr<CURL, EasyRelease> easy_;
    std::unique_ptr<curl_slist, ListRelease> headers_;
    std::vector<std::uint8_t> body_;
    std::size_t headerBytes_ = 0;
};

void CurlURLLoading::MultiRelease::operator()(CURLM* multi) const {
    curl_multi_cleanup(multi);
}

CurlURLLoading::CurlURLLoading() {
    initialiseCurlOnce();
    multi_.reset(curl_multi_init());
    // Started last, since run() reads multi_ at once and without a lock.
    thread_ = std::thread([this] { run(); });
}

CurlURLLoading::~CurlURLLoading() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (multi_)
        curl_multi_wakeup(multi_.get());
    // Until this join returns, transfers_ belongs to the loader thread. A completion must not
    // destroy the loader, as the thread would then be joining itself.
    thread_.join();
    for (auto& [easy, transfer] : transfers_)
        curl_multi_remove_handle(multi_.get(), easy);
    transfers_.clear();
}

void CurlURLLoading::load(URLRequest request, CancellationRef cancellation, URLCompletion done) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(Job{std::move(request), std::move(cancellation), std::move(done)});
    }
    // libcurl allows this call from any thread. A wakeup sent while the loop is not polling makes
    // its next poll return at once, so a job queued just before the sleep is not left waiting.
    if (multi_)
        curl_multi_wakeup(multi_.get());
}

void CurlURLLoading::run() {
    if (!multi_)
        return;
    for (;;) {
        std::deque<Job> jobs;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            // Taking the whole queue lets the jobs start without the lock. A completion called
            // from start() can thus call load() again without a deadlock.
            jobs.swap(waiting_);
        }
        for (auto& job : jobs)
            start(std::move(job));
        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        finishDone();
        dropCancelled();
        // Chosen after finished and cancelled transfers have left the map: one remaining transfer
        // limits the sleep to 200 ms, none allows 60 s. Socket activity or a wakeup ends it
        // sooner.
        const int wait = transfers_.empty() ? idlePollMilliseconds : activePollMilliseconds;
        curl_multi_poll(multi_.get(), nullptr, 0, wait, nullptr);
    }
}

void CurlURLLoading::start(Job job) {
    if (job.cancellation && job.cancellation->cancelled())
        return;
    if (isFileURL(job.request.url)) {
        readFile(std::move(job));
        return;
    }
    auto transfer = std::make_unique<Transfer>(std::move(job));
    if (!transfer->prepare() || curl_multi_add_handle(multi_.get(), transfer->easy()) != CURLM_OK) {
        // Reports the failure as nullopt. With an error code complete() does not touch the easy
        // handle, which may be null here.
        transfer->complete(CURLE_FAILED_INIT);
        return;
    }
    CURL* easy = transfer->easy();
    transfers_.emplace(easy, std::move(transfer));
}

void CurlURLLoading::readFile(Job job) {
    std::optional<URLResponse> response;
    // The read blocks the loop, so running transfers pause meanwhile. A bad URL or a failed read
    // leaves the response empty, and a file's response carries no status.
    if (auto path = posix::pathOfFileURL(job.request.url))
        if (auto bytes = posix::readRegularFile(*path, job.request.maxBodyBytes))
            response = URLResponse{std::nullopt, std::move(*bytes)};
    if (!job.cancellation || !job.cancellation->cancelled())
        job.done(std::move(response));
}

void CurlURLLoading::finishDone() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        // Both fields are copied now because removing the handle invalidates the message.
        const CURLcode result = message->data.result;
        auto found = transfers_.find(easy);
        if (found == transfers_.end())
            continue;
        auto transfer = std::move(found->second);
        transfers_.erase(found);
        curl_multi_remove_handle(multi_.get(), easy);
        transfer->complete(result);
    }
}

// Cancelled transfers stop at once rather than at their next progress report.
void CurlURLLoading::dropCancelled() {
    for (auto at = transfers_.begin(); at != transfers_.end();) {
        if (!at->second->cancelled()) {
            ++at;
            continue;
        }
        // No completion is called for a cancelled transfer. Erasing the entry frees the easy
        // handle, so it is removed from the multi handle first.
        curl_multi_remove_handle(multi_.get(), at->first);
        at = transfers_.erase(at);
    }
}

} // namespace platform::linux_impl
