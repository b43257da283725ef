#pragma once

// Real desktop peers for the GTK tests: a private X server (Xvfb), a compositor on it, a
// private session bus, and the main loop driven by the test. GTK can be initialised once per
// process; every test case runs in a process of its own, so each sets up its own display.

#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopXServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/MainContextPump.h"
#include "tests/support/PrivateSessionBus.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <glib.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace testing_support {

// A plain X connection of the test's own: windows below the panel, pixels, events.
class XClient {
public:
    explicit XClient(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~XClient() { xcb_disconnect(connection_); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const { return screen_ != nullptr; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return value;
    }

    // Waits for the server to have handled everything sent so far.
    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // A mapped window with a plain background that reports button presses.
    xcb_window_t plainWindow(int x, int y, int width, int height, uint32_t background) {
        const xcb_window_t window = xcb_generate_id(connection_);
        const uint32_t values[] = {background, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root(),
                          static_cast<int16_t>(x), static_cast<int16_t>(y),
                          static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, window);
        sync();
        return window;
    }

    // Button presses that reached the window since the last call.
    int buttonPresses(xcb_window_t window) {
        int count = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS &&
                reinterpret_cast<xcb_button_press_event_t*>(event)->event == window)
                ++count;
            std::free(event);
        }
        return count;
    }

    // The screen's colour at a point, 0xRRGGBB, as shown (the compositor's output when one
    // runs).
    std::optional<uint32_t> pixel(int x, int y) {
        auto* reply = xcb_get_image_reply(connection_,
                                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                        root(), static_cast<int16_t>(x),
                                                        static_cast<int16_t>(y), 1, 1, ~0u),
                                          nullptr);
        if (!reply)
            return std::nullopt;
        std::optional<uint32_t> value;
        if (xcb_get_image_data_length(reply) >= 4) {
            uint32_t word = 0;
            std::memcpy(&word, xcb_get_image_data(reply), sizeof word);
            value = word & 0xffffff;
        }
        std::free(reply);
        return value;
    }

    bool selectionOwned(const char* selection) {
        auto* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, atom(selection)), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

// xcompmgr on the display; ready once it owns the compositing-manager selection.
class PrivateCompositor {
public:
    static std::optional<std::string> binary() { return findProgram("xcompmgr"); }

    PrivateCompositor(const std::string& display, XClient& client) {
        auto program = binary();
        if (!program)
            return;
        process_.emplace(std::vector<std::string>{*program},
                         std::map<std::string, std::string>{{"DISPLAY", display}});
        ready_ = eventually([&] { return client.selectionOwned("_NET_WM_CM_S0"); });
    }
    bool ready() const { return ready_; }
    void stop() { process_.reset(); }

private:
    std::optional<ChildProcess> process_;
    bool ready_ = false;
};

} // namespace testing_support

namespace testing_support {

// GTK in this process on a private X server, optionally with a compositor; the test's own X
// connection beside it. Call start() from SetUp (it may skip the test).
class PrivateDesktop {
public:
    // Empty when ready; else why not (a missing program says so in `missing`).
    std::string start(bool withCompositor, std::string& missing,
                      const std::map<std::string, std::string>& environment = {},
                      const std::string& screen = "1512x982x24") {
        if (!DesktopXServer::binary()) {
            missing = "Xvfb (Debian xvfb) is needed";
            return {};
        }
        if (withCompositor && !PrivateCompositor::binary()) {
            missing = "xcompmgr (Debian xcompmgr) is needed";
            return {};
        }
        // GDK ends the process when its display goes, before any test cleans up after itself.
        static bool startedBefore = false;
        if (std::exchange(startedBefore, true))
            return "one desktop test per process: run them through ctest or with --gtest_filter";
        server_.emplace(screen);
        if (!server_->ready())
            return "Xvfb did not start";
        client_.emplace(server_->display());
        if (!client_->connected())
            return "no connection to Xvfb";
        if (withCompositor) {
            compositor_.emplace(server_->display(), *client_);
            if (!compositor_->ready())
                return "xcompmgr did not start";
        }
        ::setenv("DISPLAY", server_->display().c_str(), 1);
        ::setenv("GDK_BACKEND", "x11", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        // GTK would look for the accessibility bus on whatever session bus the test runs in,
        // and libatspi leaks where there is none; the accessibility tests bring their own.
        ::setenv("NO_AT_BRIDGE", "1", 1);
        for (const auto& [key, value] : environment)
            ::setenv(key.c_str(), value.c_str(), 1);
        return {};
    }

    const std::string& display() const { return server_->display(); }
    XClient& client() { return *client_; }

    // Runs xdotool with the arguments and waits for it; false when it failed.
    bool xdotool(const std::vector<std::string>& arguments) {
        auto program = findProgram("xdotool");
        if (!program)
            return false;
        std::vector<std::string> command{*program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProcess tool(command, {{"DISPLAY", display()}});
        return waitForExit(tool.pid(), 10) == 0;
    }

private:
    std::optional<DesktopXServer> server_;
    std::optional<XClient> client_;
    std::optional<PrivateCompositor> compositor_;
};

} // namespace testing_support
