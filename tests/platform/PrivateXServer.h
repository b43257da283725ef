/*
 * Starts a throwaway X server and drives it over its own xcb connection. The constructor reads the
 * display number back through a pipe and then connects; a step that fails leaves the root window
 * at 0, so ready() must be asked before windows are made. The methods that change windows or the
 * pointer end with a round trip, so another client that looks afterwards finds the change in
 * place.
 */
#pragma once

// A private Xvfb for one test, on a display number the server picks itself, and a connection
// that plays the desktop: it makes windows and sets the window manager's hints.

#include "tests/support/ChildProcess.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace testing_support {

class PrivateXServer {
public:
    static std::optional<std::string> binary() { return findProgram("Xvfb"); }

    // An 1280 × 800 screen.
    PrivateXServer() {
        auto program = binary();
        int pipe[2];
        if (!program || ::pipe2(pipe, O_CLOEXEC) != 0)
            return;
        // Only the write end goes to the server, which writes the display number it chose.
        ::fcntl(pipe[1], F_SETFD, 0);
        server_.emplace(std::vector<std::string>{*program, "-displayfd", std::to_string(pipe[1]),
                                                 "-screen", "0", "1280x800x24", "-nolisten",
                                                 "tcp"});
        ::close(pipe[1]);
        // The parent's copy of the write end is closed by now, so a server that dies early ends
        // the read at once, not after the timeout.
        display_ = readDisplay(pipe[0]);
        ::close(pipe[0]);
        if (display_.empty())
            return;
        // xcb_connect returns an object even when it fails, so the error is asked for separately
        // and the destructor has to disconnect in either case.
        connection_ = xcb_connect(display_.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        // A real window's id is never 0, so the root also serves as the sign that every step
        // worked.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    // Members are destroyed after this body, so the connection is closed before the server object
    // goes.
    ~PrivateXServer() {
        if (connection_)
            xcb_disconnect(connection_);
    }
    // A copy would disconnect the same connection a second time.
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool ready() const { return root_ != 0; }
    const std::string& display() const { return display_; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // Ends the server as a crash would.
    void kill() { server_->stop(SIGKILL); }

    // Creates the atom if the server does not know it yet. Without a reply, as after the server
    // was killed, the result is XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return value;
    }

    // A window at the position inside its parent, mapped unless told otherwise.
    xcb_window_t window(int x, int y, int width, int height, std::optional<uint32_t> pid,
                        xcb_window_t parent = 0, bool mapped = true) {
        xcb_window_t id = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, parent ? parent : root_,
                          static_cast<int16_t>(x), static_cast<int16_t>(y),
                          static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Set before the window is mapped, so a client that sees it appear can already read its
        // pid.
        if (pid)
            setWords(id, "_NET_WM_PID", XCB_ATOM_CARDINAL, {*pid});
        if (mapped)
            xcb_map_window(connection_, id);
        sync();
        return id;
    }

    void setWords(xcb_window_t window, const char* property, xcb_atom_t type,
                  const std::vector<uint32_t>& words) {
        // Format 32 makes the length a count of words, not of bytes.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                            static_cast<uint32_t>(words.size()), words.data());
        sync();
    }
    void setAtoms(xcb_window_t window, const char* property,
                  const std::vector<const char*>& names) {
        std::vector<uint32_t> atoms;
        for (const char* name : names)
            atoms.push_back(atom(name));
        setWords(window, property, XCB_ATOM_ATOM, atoms);
    }

    void place(xcb_window_t window, int x, int y, int width, int height) {
        // The values must stand in the order of the mask bits, from the lowest up: x, y, width,
        // height.
        const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                   static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        xcb_configure_window(connection_, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        sync();
    }
    void unmap(xcb_window_t window) {
        xcb_unmap_window(connection_, window);
        sync();
    }

    void warpPointer(int x, int y) {
        // With no source window and the root as target, the coordinates are absolute on the
        // screen.
        xcb_warp_pointer(connection_, XCB_WINDOW_NONE, root_, 0, 0, 0, 0, static_cast<int16_t>(x),
                         static_cast<int16_t>(y));
        sync();
    }

    // A round trip, so every request so far is in place before the code under test looks.
    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    // Reads single bytes up to the newline, waiting at most 15 s for each, and turns "5" into
    // ":5". Without any digit the result is empty, which the constructor takes as failure.
    static std::string readDisplay(int fd) {
        std::string number;
        pollfd wait{fd, POLLIN, 0};
        while (::poll(&wait, 1, 15000) == 1) {
            char c = 0;
            if (::read(fd, &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        return number.empty() ? std::string() : ":" + number;
    }

    std::optional<ChildProcess> server_;
    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

} // namespace testing_support
