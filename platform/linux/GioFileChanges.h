#pragma once

#include "platform/FileChanges.h"

namespace platform::linux_impl {

// File changes through GIO's file monitors (inotify on Linux): one watch per observed path, no
// polling. The callbacks run on the main context of the thread that observed, which must run a
// GLib main loop.
class GioFileChanges : public FileChanges {
public:
    Subscription observe(const std::string& path, std::function<void()> changed) override;

    // The same, for the other Linux services that watch files of their own.
    static Subscription watch(const std::string& path, std::function<void()> changed);
};

} // namespace platform::linux_impl
