#pragma once

#include "platform/URLLoading.h"

#include <deque>
#include <string>
#include <vector>

namespace platform::fake {

// Records every request and holds it until the test answers it with respond(), on the test's
// thread. A cancelled request is answered silently, as the real loader would.
class FakeURLLoading : public URLLoading {
public:
    void load(URLRequest request, CancellationRef cancellation, URLCompletion done) override;

    // Completes the oldest unanswered request for the URL; false when there is none.
    bool respond(const std::string& url, std::optional<URLResponse> response);
    // A 200 answer with the body.
    bool respond(const std::string& url, std::vector<std::uint8_t> body);
    bool respond(const std::string& url, const std::string& body);

    std::size_t pendingCount() const { return pending_.size(); }
    // Every request made so far, in order.
    std::vector<URLRequest> requested;

private:
    struct Pending {
        URLRequest request;
        CancellationRef cancellation;
        URLCompletion done;
    };
    std::deque<Pending> pending_;
};

} // namespace platform::fake
