/*
 * Plays the part of scriptable media players that are driven by Apple events. The transport logs
 * each event and hands it to the player under the target pid, which splits it into a property
 * read, a position write or a command. Reads come from a table of scripted answers, while the play
 * position is worked out from the clock. Commands change the play state through that same table,
 * so a later read sees their effect.
 */
#include "platform/fake/FakeAppleEvents.h"

#include "platform/Services.h"

namespace platform::fake {

namespace {

constexpr FourCharCode propertyForm = fourCharCode("prop");
constexpr FourCharCode indexForm = fourCharCode("indx");
constexpr FourCharCode currentTrack = fourCharCode("pTrk");
constexpr FourCharCode artworkClass = fourCharCode("cArt");
constexpr FourCharCode musicState = fourCharCode("pPlS");
constexpr FourCharCode musicPlayingState = fourCharCode("kPSP");
constexpr FourCharCode musicPausedState = fourCharCode("kPSp");
constexpr FourCharCode vlcPlaying = fourCharCode("AAPL");
constexpr FourCharCode missingValue = fourCharCode("msng");
constexpr std::int32_t noSuchObject = -1728;

// Without a clock the time is always 0, so the position of a playing player stands still.
double now() {
    Clock* clock = services().clock;
    return clock ? clock->mediaTime() : 0;
}

// Zero leaves the error field out, so a plain success without a value is an empty record. An error
// number and a direct object can both be present.
AppleEventDescriptor reply(std::int32_t errorNumber,
                           std::optional<AppleEventDescriptor> directObject = std::nullopt) {
    AppleEventDescriptor result = AppleEventDescriptor::record();
    if (errorNumber != 0)
        result.setField(keyword::errorNumber, AppleEventDescriptor::int32(errorNumber));
    if (directObject)
        result.setField(keyword::directObject, std::move(*directObject));
    return result;
}

bool isProperty(const AppleEventDescriptor& specifier, FourCharCode code) {
    const auto* form = specifier.field(keyword::keyForm);
    const auto* key = specifier.field(keyword::keyData);
    return specifier.type() == descriptorType::objectSpecifier && form &&
           form->enumCodeValue() == propertyForm && key && key->enumCodeValue() == code;
}

// An object specifier names its container, which may be a specifier in turn; the chain ends at the
// application, written as no container or as a null descriptor.
bool isApplication(const AppleEventDescriptor* container) {
    return !container || container->type() == descriptorType::null;
}

bool isCurrentTrack(const AppleEventDescriptor* container) {
    return container && isProperty(*container, currentTrack) &&
           isApplication(container->field(keyword::container));
}

// Matches the whole chain: artwork by index 1, inside the current track, inside the application.
// Index 2, or artwork of any other container, does not match.
bool isFirstArtwork(const AppleEventDescriptor* container) {
    if (!container || container->type() != descriptorType::objectSpecifier)
        return false;
    const auto* want = container->field(keyword::desiredClass);
    const auto* form = container->field(keyword::keyForm);
    const auto* index = container->field(keyword::keyData);
    return want && want->enumCodeValue() == artworkClass && form &&
           form->enumCodeValue() == indexForm && index && index->int32Value() == 1 &&
           isCurrentTrack(container->field(keyword::container));
}

} // namespace

// Counting starts at construction, so clock time from before the player existed is never taken for
// play time.
FakeScriptablePlayer::FakeScriptablePlayer(Kind kind) : kind_(kind) {
    positionSetAt_ = now();
}

FourCharCode FakeScriptablePlayer::positionCode() const {
    return kind_ == Kind::music ? fourCharCode("pPos") : fourCharCode("AACT");
}

// Position 10 set at clock 100 while playing is 15 at clock 105. Pausing then stores 15 with time
// 105, and it stays 15; without that step the position would jump back to 10, because position()
// adds elapsed time only while playing. The step must come before the new value is stored, as
// playing() reads the old one.
void FakeScriptablePlayer::set(Container container, FourCharCode code, AppleEventDescriptor value) {
    // Freeze the drifting position so a change of play state takes effect from now on.
    if (container == Container::application && (code == musicState || code == vlcPlaying))
        setPosition(position());
    answers_[{container, code}] = Answer{std::move(value)};
}

void FakeScriptablePlayer::answer(Container container, FourCharCode code, Answer answer) {
    answers_[{container, code}] = std::move(answer);
}

void FakeScriptablePlayer::remove(Container container, FourCharCode code) {
    answers_.erase({container, code});
}

// Read from the answer table, so a scripted state and one set by a command count alike. A state
// with no value means not playing.
bool FakeScriptablePlayer::playing() const {
    if (kind_ == Kind::music) {
        auto state = answerFor(Container::application, musicState).value;
        return state && state->enumCodeValue() == musicPlayingState;
    }
    auto flag = answerFor(Container::application, vlcPlaying).value;
    return flag && flag->booleanValue().value_or(false);
}

void FakeScriptablePlayer::setPosition(double seconds) {
    position_ = seconds;
    positionSetAt_ = now();
}

// Computed on demand, never stored by a read: position 30 set at clock 200 gives 34 at clock 204
// while playing, and 30 while paused.
double FakeScriptablePlayer::position() const {
    return position_ + (playing() ? now() - positionSetAt_ : 0);
}

// A scripted answer wins over the computed position. This calls position(), which calls back here
// through playing(), but with the play state's code and not the position's, so the recursion ends
// there.
FakeScriptablePlayer::Answer FakeScriptablePlayer::answerFor(Container container,
                                                             FourCharCode code) const {
    auto found = answers_.find({container, code});
    if (found != answers_.end())
        return found->second;
    if (container == Container::application && code == positionCode())
        return Answer{AppleEventDescriptor::real(position())};
    return Answer{AppleEventDescriptor::typeCode(missingValue)};
}

// Reads are handled before commandsUndeliverable is looked at, so a player that ignores commands
// can still be asked for its state. The event is recorded in `received` first, whatever becomes of
// it.
std::optional<AppleEventDescriptor> FakeScriptablePlayer::handle(const AppleEvent& event) {
    received.push_back(event);
    if (event.eventClass == fourCharCode("aevt") && event.eventID == fourCharCode("getd")) {
        const auto* specifier = event.parameters.field(keyword::directObject);
        return specifier ? get(*specifier) : reply(noSuchObject);
    }
    if (commandsUndeliverable)
        return std::nullopt;
    if (event.eventClass == fourCharCode("aevt") && event.eventID == fourCharCode("setd"))
        return setData(event);
    return command(event.eventID);
}

std::optional<AppleEventDescriptor> FakeScriptablePlayer::get(const AppleEventDescriptor& spec) {
    const auto* key = spec.field(keyword::keyData);
    const auto* form = spec.field(keyword::keyForm);
    // Only properties asked for by code are served. The check that the key has a code also covers
    // the dereference further down.
    if (spec.type() != descriptorType::objectSpecifier || !key || !form ||
        form->enumCodeValue() != propertyForm || !key->enumCodeValue())
        return reply(noSuchObject);
    const auto* from = spec.field(keyword::container);
    Container container;
    if (isApplication(from))
        container = Container::application;
    else if (isCurrentTrack(from))
        container = Container::currentTrack;
    else if (isFirstArtwork(from))
        container = Container::artwork;
    else
        return reply(noSuchObject);
    Answer answer = answerFor(container, *key->enumCodeValue());
    if (answer.undeliverable)
        return std::nullopt;
    return reply(answer.errorNumber, answer.value);
}

std::optional<AppleEventDescriptor> FakeScriptablePlayer::setData(const AppleEvent& event) {
    const auto* specifier = event.parameters.field(keyword::directObject);
    const auto* value = event.parameters.field(keyword::data);
    // The position is the one writable property, and only on the application itself.
    if (!specifier || !value || !isProperty(*specifier, positionCode()) ||
        !isApplication(specifier->field(keyword::container)))
        return reply(noSuchObject);
    if (commandErrorNumber != 0)
        return reply(commandErrorNumber);
    // Reached only when no error is scripted, so positionsRequested leaves out writes that were
    // answered with an error. A value that is not a number is recorded but does not move the
    // position.
    positionsRequested.push_back(*value);
    if (auto seconds = value->doubleValue())
        setPosition(landing(*seconds));
    return reply(0);
}

// A scripted error returns before the play state changes. Event IDs not listed here succeed
// without any effect.
std::optional<AppleEventDescriptor> FakeScriptablePlayer::command(FourCharCode eventID) {
    if (commandErrorNumber != 0)
        return reply(commandErrorNumber);
    if (kind_ == Kind::music) {
        if (eventID == fourCharCode("Play"))
            setPlaying(true);
        else if (eventID == fourCharCode("Paus"))
            setPlaying(false);
    } else if (eventID == fourCharCode("VLC1")) {
        // One command both starts and stops this kind, so sending it twice restores the first
        // state, whereas "Play" and "Paus" can be repeated without changing it.
        setPlaying(!playing());
    }
    return reply(0);
}

// Goes through set() and not straight to the table, so the position is carried over at each
// change.
void FakeScriptablePlayer::setPlaying(bool playing) {
    if (kind_ == Kind::music)
        set(musicState,
            AppleEventDescriptor::enumCode(playing ? musicPlayingState : musicPausedState));
    else
        set(vlcPlaying, AppleEventDescriptor::boolean(playing));
}

FakeScriptablePlayer& FakeAppleEvents::addPlayer(pid_t pid, FakeScriptablePlayer::Kind kind) {
    // emplace keeps an existing entry, so the old player has to go first. A reference returned
    // earlier for this pid is invalid afterwards; those to other players stay valid.
    players_.erase(pid);
    return players_.emplace(pid, FakeScriptablePlayer(kind)).first->second;
}

std::optional<AppleEventDescriptor> FakeAppleEvents::send(const AppleEvent& event,
                                                          std::uint32_t options, Seconds timeout) {
    // Recorded before the lookup, so events to a pid without a player are in `sent` as well.
    sent.push_back({event, options, timeout});
    auto found = players_.find(event.target);
    if (found == players_.end())
        return std::nullopt;
    return found->second.handle(event);
}

std::int32_t FakeAppleEvents::permissionToAutomate(pid_t target, FourCharCode eventClass,
                                                   FourCharCode eventID, bool askUserIfNeeded) {
    // Queries for unknown processes are kept too.
    permissionQueries.push_back({target, eventClass, eventID, askUserIfNeeded});
    auto found = players_.find(target);
    return found == players_.end() ? appleEventStatus::processNotFound : found->second.permission;
}

} // namespace platform::fake
