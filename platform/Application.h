#pragma once

#include <string>
#include <vector>

namespace platform {

// What the application object tells the program. Every call arrives on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Once, after start-up, before any other call.
    virtual void didFinishLaunching() = 0;
    // Once, before the event loop ends (quit, SIGINT, SIGTERM).
    virtual void willTerminate() = 0;
    // URLs opened with the program, by it or by a second start ("noctavel mirelight://…").
    virtual void openURLs(const std::vector<std::string>& urls) = 0;
    // The user started the program again while it runs, without URLs.
    virtual void reopen() = 0;
};

// The program's application object: one instance per user session, the event loop.
class Application {
public:
    virtual ~Application() = default;
    // Runs the event loop until terminate(); returns the exit status. When another instance
    // already runs, hands it the arguments (URLs or a reopen) and returns at once.
    virtual int run(ApplicationDelegate& delegate, const std::vector<std::string>& arguments) = 0;
    // Ends the event loop after the delegate's willTerminate().
    virtual void terminate() = 0;
    // Features that are missing in this session and why ("no session bus: …"), for the
    // diagnostic trace; empty when everything is there.
    virtual std::vector<std::string> limitations() = 0;
};

} // namespace platform
