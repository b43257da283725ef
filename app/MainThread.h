#pragma once

#include "platform/Dispatch.h"
#include "platform/Services.h"

#include <memory>
#include <utility>

// The one way app/ hands work to the main thread: a background queue's result, or a step left
// for after the current event. The hop is asynchronous, never inline, even when already on the
// main thread; the step runs with its owner, and not at all once the owner is gone (callbacks
// hold their owner weakly).
template <typename Owner, typename Step>
void onMainThread(std::weak_ptr<Owner> owner, Step&& step) {
    platform::services().dispatch->async(
        [owner = std::move(owner), step = std::forward<Step>(step)]() mutable {
            if (auto self = owner.lock())
                step(*self);
        });
}

// The same for a step that needs no owner.
inline void onMainThread(platform::Task step) {
    platform::services().dispatch->async(std::move(step));
}
