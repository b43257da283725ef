#pragma once

#include "model/MediaItem.h"
#include "platform/AppleEvents.h"
#include "platform/Workspace.h"

#include <optional>
#include <string>
#include <string_view>

// Builds and sends the Apple Events that read and drive one scriptable player (Music or VLC).
// Every event goes to the application's process and waits at most 0.65 s for the answer.
struct ScriptPlayer {
    platform::RunningApplication application;

    using Descriptor = platform::AppleEventDescriptor;

    // Four ASCII characters as a 32-bit code, the first in the most significant byte.
    static platform::FourCharCode code(std::string_view text) {
        return platform::fourCharCode(text);
    }

    // The object specifier of a property of the container (the application when absent).
    static Descriptor property(platform::FourCharCode code,
                               const std::optional<Descriptor>& container = std::nullopt);
    // The specifier of artwork 1 of Music's current track.
    static Descriptor firstArtworkOfCurrentTrack();

    // The value of the property, or absent when the event fails or the player reports an
    // error.
    std::optional<Descriptor> get(platform::FourCharCode code,
                                  const std::optional<Descriptor>& container = std::nullopt) const;

    // The identity of what the player plays now: "music:" + persistent id for Music,
    // "vlc:" + path (or title) + ":" + title for VLC. Missing arguments are read.
    std::optional<std::string> identity(std::optional<std::string> title = std::nullopt,
                                        std::optional<std::string> path = std::nullopt) const;

    std::optional<MediaItem> read() const;

    // Sends a command without parameters; true when the player answered without an error.
    bool command(platform::FourCharCode eventClass, platform::FourCharCode eventID) const;
    // Sets the property to the value; true when the player answered without an error.
    bool set(platform::FourCharCode code, Descriptor value) const;

    bool isMusic() const;

private:
    std::optional<Descriptor> send(platform::AppleEvent event) const;
    std::optional<MediaItem> readMusic() const;
    std::optional<MediaItem> readVLC() const;
};
