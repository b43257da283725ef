#pragma once

#include "platform/Observers.h"
#include "platform/SessionLock.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace platform::linux_impl {

// Whether the session is locked, from whichever sources the desktop has, over D-Bus:
// - logind's LockedHint of our session (system bus): the session of our process, else the
//   user's display session ("auto": applications started by the user's service manager are
//   in no session of their own); followed through PropertiesChanged;
// - the screen savers' ActiveChanged(b) signals on the session bus, GNOME's
//   (org.gnome.ScreenSaver) and the freedesktop one KDE and others use
//   (org.freedesktop.ScreenSaver), with their GetActive() when they appear.
// Not every locker sets LockedHint, so the session counts as locked while any source says so;
// observers hear each change of that verdict once. Everything is asynchronous on the default
// main context (the main thread never waits for a bus), and each bus has a private connection,
// so a bus that goes away costs its sources, never the process. Sources that cannot tell are
// listed by limitations(). Main thread only.
class LinuxSessionLock : public SessionLock {
public:
    // Starts connecting to both buses at once.
    LinuxSessionLock();
    ~LinuxSessionLock() override;
    LinuxSessionLock(const LinuxSessionLock&) = delete;
    LinuxSessionLock& operator=(const LinuxSessionLock&) = delete;

    bool locked() override { return reported_; }
    Subscription observe(std::function<void(bool locked)> changed) override;

    // Why some source cannot tell ("no system bus", "logind not reachable", ...), for the
    // diagnostics output; empty when every source is there.
    std::vector<std::string> limitations() const;

private:
    struct Bus;
    struct Watch;

    void connect(bool system);
    void systemBusReady(std::unique_ptr<Bus> bus);
    void sessionBusReady(std::unique_ptr<Bus> bus);
    void busClosed(bool system);

    void logindAppeared();
    void logindVanished();
    void sessionFound(unsigned generation, const std::string& path);
    void findDisplaySession(unsigned generation);
    void readLockedHint(unsigned generation);
    void sessionPropertiesChanged(GVariant* parameters);

    void watchScreenSavers();
    void readScreenSaver(size_t index, size_t path);
    void setScreenSaverActive(size_t index, bool active);

    void setLogindLocked(bool locked);
    void report();

    GCancellable* cancellable_;
    std::unique_ptr<Bus> system_;
    std::unique_ptr<Bus> session_;
    std::string systemLimitation_ = "system bus not connected yet";
    std::string sessionLimitation_ = "session bus not connected yet";
    std::string logindLimitation_;

    // Bumped whenever logind comes or goes, so late answers about an old session are dropped.
    unsigned logindGeneration_ = 0;
    std::string sessionPath_;
    unsigned sessionSignal_ = 0;
    bool logindLocked_ = false;
    std::vector<bool> screenSaverActive_;
    // What the name watchers' callbacks get; they outlive no watcher (the buses end first).
    std::vector<std::unique_ptr<Watch>> watches_;

    bool reported_ = false;
    Observers<bool> observers_;
};

} // namespace platform::linux_impl
