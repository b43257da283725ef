#pragma once

#include "platform/AppleEvents.h"

#include <functional>
#include <map>
#include <vector>

namespace platform::fake {

// A scriptable player behind the fake transport: Music ("hook" commands, state in "pPlS",
// position "pPos") or VLC ("VLC#" commands, "AAPL" playing flag, position "AACT").
class FakeScriptablePlayer {
public:
    enum class Kind { music, vlc };
    // Where a property lives: the application, its current track ("pTrk"), or artwork 1 of
    // the current track.
    enum class Container { application, currentTrack, artwork };

    // How the player answers a read.
    struct Answer {
        std::optional<AppleEventDescriptor> value; // absent: a reply without a direct object
        std::int32_t errorNumber = 0;              // non-zero: the reply carries it as "errn"
        bool undeliverable = false;                // the event is never answered
    };

    explicit FakeScriptablePlayer(Kind kind);

    Kind kind() const { return kind_; }
    FourCharCode positionCode() const;

    // Property answers. Properties never set answer with a missing value ("msng").
    void set(Container container, FourCharCode code, AppleEventDescriptor value);
    void set(FourCharCode code, AppleEventDescriptor value) {
        set(Container::application, code, std::move(value));
    }
    void answer(Container container, FourCharCode code, Answer answer);
    void remove(Container container, FourCharCode code);

    // Whether the player plays now (Music: "pPlS" is "kPSP"; VLC: "AAPL" is true).
    bool playing() const;
    // The play position moves with the clock while playing; a read answers the moved value
    // unless the position property was answered explicitly.
    void setPosition(double seconds);
    double position() const;
    // Where a requested position change lands (a player may round or lag).
    std::function<double(double requested)> landing = [](double requested) { return requested; };

    // Commands ("Play", "VLC1", "setd", ...) answer with this error number, or not at all.
    std::int32_t commandErrorNumber = 0;
    bool commandsUndeliverable = false;
    // Permission to automate this player (noError when allowed).
    std::int32_t permission = appleEventStatus::noError;

    // What reached the player, in order.
    std::vector<AppleEvent> received;
    std::vector<AppleEventDescriptor> positionsRequested;

    // The reply to one event, or absent when it is not answered.
    std::optional<AppleEventDescriptor> handle(const AppleEvent& event);

private:
    std::optional<AppleEventDescriptor> get(const AppleEventDescriptor& specifier);
    std::optional<AppleEventDescriptor> setData(const AppleEvent& event);
    std::optional<AppleEventDescriptor> command(FourCharCode eventID);
    void setPlaying(bool playing);
    Answer answerFor(Container container, FourCharCode code) const;

    Kind kind_;
    std::map<std::pair<Container, FourCharCode>, Answer> answers_;
    double position_ = 0;
    double positionSetAt_ = 0;
};

// The transport: events go to the player registered under the target process id.
class FakeAppleEvents : public AppleEvents {
public:
    // Registers a player for the process (replacing any) and returns it.
    FakeScriptablePlayer& addPlayer(pid_t pid, FakeScriptablePlayer::Kind kind);
    FakeScriptablePlayer& player(pid_t pid) { return players_.at(pid); }

    std::optional<AppleEventDescriptor> send(const AppleEvent& event, std::uint32_t options,
                                             Seconds timeout) override;
    std::int32_t permissionToAutomate(pid_t target, FourCharCode eventClass, FourCharCode eventID,
                                      bool askUserIfNeeded) override;

    struct PermissionQuery {
        pid_t target;
        FourCharCode eventClass;
        FourCharCode eventID;
        bool askUserIfNeeded;
    };
    struct Sent {
        AppleEvent event;
        std::uint32_t options;
        Seconds timeout;
    };
    std::vector<PermissionQuery> permissionQueries;
    std::vector<Sent> sent;

private:
    std::map<pid_t, FakeScriptablePlayer> players_;
};

} // namespace platform::fake
