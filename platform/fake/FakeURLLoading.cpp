/*
 * Queues requests in load() and completes them one at a time in respond(), where the body
 * overloads wrap their data and end in the optional-response one.
 */
#include "platform/fake/FakeURLLoading.h"

#include <algorithm>

namespace platform::fake {

void FakeURLLoading::load(URLRequest request, CancellationRef cancellation, URLCompletion done) {
    // Copied first, because the next line moves the request away.
    requested.push_back(request);
    pending_.push_back(Pending{std::move(request), std::move(cancellation), std::move(done)});
}

bool FakeURLLoading::respond(const std::string& url, std::optional<URLResponse> response) {
    auto found = std::find_if(pending_.begin(), pending_.end(),
                              [&](const Pending& pending) { return pending.request.url == url; });
    if (found == pending_.end())
        return false;
    // Taken out of the queue before done runs, as done may call load() and so invalidate the
    // iterator.
    Pending answered = std::move(*found);
    pending_.erase(found);
    // A null cancellation counts as not cancelled. A cancelled request still leaves the queue and
    // yields true.
    if (!answered.cancellation || !answered.cancellation->cancelled())
        answered.done(std::move(response));
    return true;
}

bool FakeURLLoading::respond(const std::string& url, std::vector<std::uint8_t> body) {
    return respond(url, URLResponse{200, std::move(body)});
}

bool FakeURLLoading::respond(const std::string& url, const std::string& body) {
    return respond(url, std::vector<std::uint8_t>(body.begin(), body.end()));
}

} // namespace platform::fake
