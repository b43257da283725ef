#include "app/Modes.h"
#include "app/NotchApp.h"
#include "platform/Services.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxSessionLock.h"
#include "platform/linux/RunningInstance.h"
#include "platform/linux/WaylandWindowList.h"
#include "platform/linux/X11PointerMonitor.h"
#include "platform/linux/X11WindowList.h"
#include "platform/linux/XdgLinkHandler.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::linux_impl;

// Makes the controller only when this start turns out to be the running instance: a second
// start that merely hands over its URLs makes no panel, no queues and no connections.
class LaunchingDelegate final : public platform::ApplicationDelegate {
public:
    explicit LaunchingDelegate(std::vector<std::string> arguments)
        : arguments_(std::move(arguments)) {}

    void didFinishLaunching() override {
        app_ = NotchApp::make(arguments_);
        app_->didFinishLaunching();
    }
    void willTerminate() override {
        if (app_)
            app_->willTerminate();
    }
    void openURLs(const std::vector<std::string>& urls) override {
        if (app_)
            app_->openURLs(urls);
    }
    void reopen() override {
        if (app_)
            app_->reopen();
    }

private:
    std::vector<std::string> arguments_;
    std::shared_ptr<NotchApp> app_;
};

// The application object, with what the buses lack added to what the toolkit lacks: the buses
// connect on their own time, so the list is read when asked.
class DesktopApplication final : public platform::Application {
public:
    DesktopApplication(GtkApplicationHost& host, LinuxSessionLock& sessionLock)
        : host_(host), sessionLock_(sessionLock) {}

    int run(platform::ApplicationDelegate& delegate,
            const std::vector<std::string>& arguments) override {
        return host_.run(delegate, arguments);
    }
    void terminate() override { host_.terminate(); }
    std::vector<std::string> limitations() override {
        auto all = host_.limitations();
        for (auto& limitation : sessionLock_.limitations())
            all.push_back("screen lock: " + limitation);
        return all;
    }

private:
    GtkApplicationHost& host_;
    LinuxSessionLock& sessionLock_;
};

// The desktop services that come from the display server, the buses and the players.
struct DesktopSources {
    explicit DesktopSources(LinuxDesktop& desktop)
        : application(desktop.application(), sessionLock) {
        if (desktop.wayland()) {
            windowList = std::make_unique<WaylandWindowList>();
            desktop.application().addLimitation(
                "Wayland: no global pointer and no window list (the panel collapses on its own "
                "click, full-screen windows are not seen)");
            return;
        }
        windowList = std::make_unique<X11WindowList>(&desktop.displayScale());
        // Under XWayland the X server sees the pointer only over X windows: the panel's own
        // surface reports it instead, as on Wayland.
        if (desktop.xwayland())
            desktop.application().addLimitation(
                "XWayland: no global pointer and only X windows in the window list (the panel "
                "collapses on its own click, full-screen Wayland windows are not seen)");
        else
            pointer.emplace(&desktop.displayScale());
    }

    void addTo(platform::Services& set) {
        set.application = &application;
        set.windowList = windowList.get();
        if (pointer)
            set.pointer = &*pointer;
        set.sessionLock = &sessionLock;
    }

    LinuxSessionLock sessionLock;
    DesktopApplication application;
    std::unique_ptr<platform::WindowList> windowList;
    std::optional<X11PointerMonitor> pointer;
};

} // namespace

int runApplication(const ApplicationRun&, int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    // A start while the panel runs only hands over its URLs: done before anything else is made.
    if (handOverToRunningInstance(GtkApplicationHost::defaultId,
                                  GtkApplicationHost::urlArguments(arguments)))
        return 0;
    LinuxPlatform linuxPlatform;
    platform::Services set = linuxPlatform.services();

    std::string problem;
    auto desktop = LinuxDesktop::open(problem);
    if (!desktop) {
        std::fprintf(stderr, "noctavel: %s; try --check-media for a one-shot report\n",
                     problem.c_str());
        return 1;
    }
    desktop->addTo(set);
    DesktopSources sources(*desktop);
    sources.addTo(set);
    // Links open with this copy wherever the user put it, with no set-up of theirs.
    if (const auto linkProblem = XdgLinkHandler().ensure())
        desktop->application().addLimitation("mirelight:// links: " + *linkProblem);
    platform::install(set);

    int status = 0;
    {
        LaunchingDelegate delegate(arguments);
        status = set.application->run(delegate, arguments);
    }
    platform::install(platform::Services{});
    return status;
}
