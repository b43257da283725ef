#pragma once

#include "platform/Application.h"
#include "platform/linux/RunningInstance.h"

#include <string>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GDBusConnection GDBusConnection;

namespace platform::linux_impl {

// The application object as a GtkApplication that opens URLs: one instance per session,
// owning its id on the session bus. The first start is the primary instance: it tells the
// delegate didFinishLaunching(), opens the URLs it was started with, and keeps running without
// a window until terminate(), SIGINT or SIGTERM (willTerminate() first, once; exit status 0).
// A later start hands its URLs (arguments with a scheme: "mirelight://timer?seconds=90") to the
// primary, which gets openURLs() with the texts exactly as given; a start without URLs is a
// reopen(). Then it exits at once with status 0. A later start that hands over on its own
// (handOverToRunningInstance) arrives the same way. Switches ("--diagnostics") are the program's
// business: only URLs reach GLib, whose own option parser would refuse the rest.
//
// Without a session bus every start runs on its own, and limitations() says so. GTK must be
// initialised first (LinuxDesktop does). Main thread only.
class GtkApplicationHost : public Application {
public:
    static constexpr const char* defaultId = defaultApplicationId;

    explicit GtkApplicationHost(const std::string& applicationId = defaultId);
    ~GtkApplicationHost() override;
    GtkApplicationHost(const GtkApplicationHost&) = delete;
    GtkApplicationHost& operator=(const GtkApplicationHost&) = delete;

    int run(ApplicationDelegate& delegate, const std::vector<std::string>& arguments) override;
    void terminate() override;
    std::vector<std::string> limitations() override;

    // The application's connection to the session bus; null before it runs or without a bus.
    GDBusConnection* busConnection() const;

    // A feature the rest of the desktop lacks in this session, reported with the bus's.
    void addLimitation(std::string limitation);

    // The arguments that are URLs (they start with a URI scheme), in order.
    static std::vector<std::string> urlArguments(const std::vector<std::string>& arguments);

private:
    struct Callbacks;

    void startup();
    // A start's URLs: opened, or with none a later start is a reopen.
    void startReceived(std::vector<std::string> urls);
    void shutdown();
    // Runs a delegate call; what it throws is reported, never passed back through GLib.
    template <typename Call> void tellDelegate(const char* what, Call call);

    GtkApplication* application_;
    ApplicationDelegate* delegate_ = nullptr;
    bool launched_ = false;     // didFinishLaunching() was called
    bool ownStartDone_ = false; // the arguments of our own start have arrived
    bool terminating_ = false;  // willTerminate() was called, or the run is over
    std::vector<std::string> limitations_;
};

} // namespace platform::linux_impl
