#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A text field below a dialog's texts.
struct DialogTextField {
    std::string text;
    std::string accessibilityLabel; // what assistive technology reads; also the placeholder
};

// A modal dialog: a message, a smaller informative text, buttons (the first is the default),
// and optionally text fields and one checkbox.
struct Dialog {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons; // none: a single "OK"
    std::vector<DialogTextField> textFields;
    std::optional<std::string> checkbox; // its title; starts off
};

// How the user left the dialog.
struct DialogAnswer {
    static constexpr int closed = -1;
    int button = closed;            // index into Dialog::buttons; closed when dismissed otherwise
    std::vector<std::string> texts; // the text fields' final texts, in order
    bool checkboxOn = false;
};

// Modal dialogs. runModal() brings the dialog to the front (the program has no window of its
// own in the task bar) and runs a nested event loop until the user answers, so timers, frames
// and queued main-thread work keep running meanwhile. Main thread only.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual DialogAnswer runModal(const Dialog& dialog) = 0;
};

} // namespace platform
