#pragma once

#include "media/PowerStatus.h"
#include "model/MediaItem.h"
#include "platform/LoginItem.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The application's menu as data: the rows, their titles, check marks and what choosing them
// does. Built afresh every time the menu opens, from the state at that moment, so it never
// shows a stale title; the controller turns the rows into a platform menu.
class StatusMenu {
public:
    static constexpr const char* title = "Noctavel";
    static constexpr std::array<int, 4> timerPresets{1, 5, 15, 25}; // minutes

    enum class Action {
        none, // informational rows and separators
        togglePanel,
        toggleVisibility,
        startTimer, // tag: the minutes
        customTimer,
        allowPlayback,
        connectDesktop, // representedObject: the player's bundle identifier
        connectIINA,
        setUpChrome,
        toggleStartAtLogin,
        showWelcome,
        quit,
    };

    struct Row {
        std::string title;
        Action action = Action::none;
        bool separator = false;
        bool checked = false;
        int tag = 0;
        std::string representedObject;
        std::string keyEquivalent;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // What the menu depends on, read when it opens.
    struct State {
        bool manuallyExpanded = false;
        bool hidden = false;
        std::optional<PowerStatus> power;
        std::optional<std::string> outputName;
        std::optional<MediaItem> media; // what the notch shows
        bool trusted = false;           // playback controls allowed
        platform::LoginItemStatus loginItem = platform::LoginItemStatus::notRegistered;
        std::set<std::string, std::less<>> runningBundles;
        bool iinaInstalled = false;
        // A store extension is configured or the bundle carries the unpacked extension.
        bool browserExtensionAvailable = false;
    };

    static std::vector<Row> build(const State& state);
};
