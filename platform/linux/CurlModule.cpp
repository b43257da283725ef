#include "platform/linux/CurlModule.h"

#include <thread>

namespace platform::linux_impl {

void CurlModule::load(URLRequest request, CancellationRef cancellation, URLCompletion done) {
    URLLoading* loading = loading_.get();
    if (!loading) {
        // Answered as a loader would: on a thread of its own, unless cancelled.
        std::thread([cancellation = std::move(cancellation), done = std::move(done)] {
            if (!cancellation || !cancellation->cancelled())
                done(std::nullopt);
        }).detach();
        return;
    }
    loading->load(std::move(request), std::move(cancellation), std::move(done));
}

} // namespace platform::linux_impl
