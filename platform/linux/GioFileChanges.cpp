#include "platform/linux/GioFileChanges.h"

#include "platform/linux/GLibHandles.h"

#include <gio/gio.h>

namespace platform::linux_impl {

namespace {

// One monitor and its callback; ending it disconnects the callback before the monitor goes.
class FileWatch final : public SubscriptionToken {
public:
    FileWatch(ObjectPtr<GFileMonitor> monitor, std::function<void()> changed)
        : monitor_(std::move(monitor)), changed_(std::move(changed)) {
        handler_ =
            g_signal_connect(monitor_.get(), "changed", G_CALLBACK(&FileWatch::report), this);
    }
    ~FileWatch() override {
        g_signal_handler_disconnect(monitor_.get(), handler_);
        g_file_monitor_cancel(monitor_.get());
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

private:
    static void report(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer self) {
        // Attribute changes (a touch, an access) leave what was read as it was.
        if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED ||
            event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT)
            return;
        static_cast<FileWatch*>(self)->changed_();
    }

    ObjectPtr<GFileMonitor> monitor_;
    std::function<void()> changed_;
    gulong handler_ = 0;
};

} // namespace

Subscription GioFileChanges::observe(const std::string& path, std::function<void()> changed) {
    return watch(path, std::move(changed));
}

Subscription GioFileChanges::watch(const std::string& path, std::function<void()> changed) {
    if (path.empty())
        return nullptr;
    ObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    // A folder's entries are watched as well; anything else (a file, nothing yet) by its name in
    // its folder. Moves arrive as one event instead of a deletion and a creation.
    ObjectPtr<GFileMonitor> monitor(
        g_file_monitor(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    if (!monitor)
        return nullptr;
    return std::make_unique<FileWatch>(std::move(monitor), std::move(changed));
}

} // namespace platform::linux_impl
