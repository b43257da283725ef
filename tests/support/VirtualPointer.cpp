// A pointer for a headless wlroots compositor (sway), which has no input devices of its own:
// it adds a virtual pointer to the seat (the wlr-virtual-pointer protocol) and moves and clicks
// it as told, so tests can click Wayland clients the way a mouse does.
//
//     virtual-pointer WIDTH HEIGHT COMMANDS
//
// reads one command a line from the file COMMANDS (a FIFO the test writes to) and answers each
// on standard output with "done <line>" once the compositor has handled it:
//     move X Y        the pointer to (X, Y) of the WIDTH x HEIGHT output
//     press N         button N down (1 left, 2 middle, 3 right)
//     release N       button N up
// It prints "ready" once the pointer exists, and ends at the end of the commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <linux/input-event-codes.h>
#include <sstream>
#include <string>
#include <wayland-client.h>

namespace {

// The protocol's interfaces as its XML describes them, written out by hand: only the requests
// sent here need to be right, but every request keeps its opcode.
const wl_interface* noTypes[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
extern const wl_interface virtualPointerInterface;
const wl_interface* createTypes[] = {&wl_seat_interface, &virtualPointerInterface};
const wl_interface* createWithOutputTypes[] = {&wl_seat_interface, &wl_output_interface,
                                               &virtualPointerInterface};

const wl_message virtualPointerRequests[] = {
    {"motion", "uff", noTypes},   {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes},   {"axis", "uuf", noTypes},
    {"frame", "", noTypes},       {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes}, {"axis_discrete", "uufi", noTypes},
    {"destroy", "", noTypes},
};
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                              virtualPointerRequests,    0, nullptr};

const wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", createTypes},
    {"destroy", "", noTypes},
    {"create_virtual_pointer_with_output", "2?o?on", createWithOutputTypes},
};
const wl_interface managerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 3, managerRequests, 0, nullptr};

enum PointerRequest : uint32_t { motionAbsolute = 1, button = 2, frame = 4 };

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, "wl_seat") == 0 && !globals->seat)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, managerInterface.name) == 0)
        globals->manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

uint32_t buttonCode(int number) {
    switch (number) {
    case 1:
        return BTN_LEFT;
    case 2:
        return BTN_MIDDLE;
    case 3:
        return BTN_RIGHT;
    default:
        return 0;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: virtual-pointer WIDTH HEIGHT COMMANDS\n");
        return 2;
    }
    const uint32_t width = std::stoul(argv[1]);
    const uint32_t height = std::stoul(argv[2]);
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual-pointer: no Wayland display\n");
        return 1;
    }
    Globals globals;
    static const wl_registry_listener listener{global, globalRemoved};
    wl_registry_add_listener(wl_display_get_registry(display), &listener, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.manager) {
        std::fprintf(stderr, "virtual-pointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    auto* pointer = wl_proxy_marshal_constructor(globals.manager, 0, &virtualPointerInterface,
                                                 globals.seat, nullptr);
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;

    // Opened for reading and writing, so the FIFO never reads as ended between writers.
    FILE* commands = fdopen(open(argv[3], O_RDWR | O_CLOEXEC), "r");
    if (!commands) {
        std::fprintf(stderr, "virtual-pointer: cannot read %s\n", argv[3]);
        return 1;
    }
    uint32_t time = 0;
    char* text = nullptr;
    size_t capacity = 0;
    for (ssize_t length; (length = getline(&text, &capacity, commands)) > 0;) {
        const std::string line(text, text[length - 1] == '\n' ? length - 1 : length);
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        time += 10;
        if (verb == "move") {
            uint32_t x = 0, y = 0;
            words >> x >> y;
            wl_proxy_marshal(pointer, motionAbsolute, time, x, y, width, height);
        } else if (verb == "press" || verb == "release") {
            int number = 0;
            words >> number;
            wl_proxy_marshal(pointer, button, time, buttonCode(number),
                             verb == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                             : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (verb == "end") {
            break;
        } else {
            std::cout << "unknown " << line << std::endl;
            continue;
        }
        wl_proxy_marshal(pointer, frame);
        wl_display_roundtrip(display);
        std::cout << "done " << line << std::endl;
    }
    std::free(text);
    std::fclose(commands);
    wl_display_disconnect(display);
    return 0;
}
