/*
 * Talks to one scriptable player by Apple Events: a property is named by an object specifier, put
 * into a get or set event and sent to the application's process, and the reply is unpacked into a
 * plain value. get, set and command share send, which turns a missing service, a failed send and
 * an error reply into the same empty result. read chooses the Music or the VLC path and builds a
 * MediaItem from several separate round trips, so its values are not one atomic snapshot. Nothing
 * is remembered between calls; the player is asked again.
 */
#include "players/ScriptPlayer.h"

#include "model/DesktopControls.h"
#include "model/PlayerBundles.h"
#include "platform/Services.h"
#include "players/DesktopTimeline.h"
#include "players/LocalFile.h"

using platform::AppleEventDescriptor;
using platform::FourCharCode;

namespace {

// A player that has not answered in this time is treated as not answering at all.
constexpr platform::Seconds eventTimeout{0.65};
// The reply carries both the value and the error number, so without waiting for it get would have
// nothing to return and set could not tell success from failure.
constexpr std::uint32_t sendOptions =
    platform::sendOption::waitForReply | platform::sendOption::neverInteract;

// Serves twice in a property specifier: as the class of the wanted object and as the form of its
// key.
constexpr FourCharCode propertyType = platform::fourCharCode("prop");
constexpr FourCharCode indexForm = platform::fourCharCode("indx");
constexpr FourCharCode coreSuite = platform::fourCharCode("aevt");
constexpr FourCharCode getData = platform::fourCharCode("getd");
constexpr FourCharCode setData = platform::fourCharCode("setd");

namespace music {
constexpr FourCharCode state = platform::fourCharCode("pPlS");
// The playing and paused codes differ only in the case of the last letter, so the spelling must be
// kept exactly.
constexpr FourCharCode playing = platform::fourCharCode("kPSP");
constexpr FourCharCode paused = platform::fourCharCode("kPSp");
constexpr FourCharCode currentTrack = platform::fourCharCode("pTrk");
constexpr FourCharCode name = platform::fourCharCode("pnam");
constexpr FourCharCode persistentID = platform::fourCharCode("pPIS");
constexpr FourCharCode duration = platform::fourCharCode("pDur");
constexpr FourCharCode position = platform::fourCharCode("pPos");
constexpr FourCharCode artist = platform::fourCharCode("pArt");
constexpr FourCharCode artwork = platform::fourCharCode("cArt");
} // namespace music

namespace vlc {
// These are asked of the application itself, with no container, unlike Music's name, duration and
// artist, which are asked of the current track.
constexpr FourCharCode name = platform::fourCharCode("AANA");
constexpr FourCharCode playing = platform::fourCharCode("AAPL");
constexpr FourCharCode path = platform::fourCharCode("AAPA");
constexpr FourCharCode duration = platform::fourCharCode("AADU");
constexpr FourCharCode currentTime = platform::fourCharCode("AACT");
} // namespace vlc

// A reply whose "errn" is set and not 0 reports a failure.
bool reportsError(const AppleEventDescriptor& reply) {
    // A reply without the field, or with one that does not read as an integer, counts as success.
    const auto* error = reply.field(platform::keyword::errorNumber);
    return error && error->int32Value().value_or(0) != 0;
}

std::optional<std::string> text(const std::optional<AppleEventDescriptor>& value) {
    return value ? value->stringValue() : std::nullopt;
}

// A failed read, a value that is not a number and a real 0 all come out as 0, so callers cannot
// tell them apart.
double number(const std::optional<AppleEventDescriptor>& value) {
    return value ? value->doubleValue().value_or(0) : 0;
}

MediaItem item(std::string identity, std::string bundle, std::string title, std::string subtitle,
               double rawDuration, double elapsed, bool playing,
               std::optional<std::string> localFile) {
    // The adjusted duration, not the raw one, feeds the controls and the remaining time as well,
    // so the three agree. When it is not above 0 the first control is off and the other two stay
    // on.
    double duration = DesktopTimeline::duration(rawDuration);
    DesktopMedia::Controls controls{duration > 0, true, true};
    return MediaItem{.identity = std::move(identity),
                     .bundle = std::move(bundle),
                     .title = std::move(title),
                     .subtitle = std::move(subtitle),
                     .duration = duration,
                     .remaining = DesktopTimeline::remaining(duration, elapsed),
                     .playing = playing,
                     .canControl = true,
                     .desktop = controls,
                     .localArtworkURL = std::move(localFile)};
}

} // namespace

// Specifiers nest from the inside out: property(name, property(currentTrack)) means the name of
// the current track of the application, the null descriptor at the innermost level standing for
// the application. Building one sends nothing.
AppleEventDescriptor ScriptPlayer::property(FourCharCode code,
                                            const std::optional<AppleEventDescriptor>& container) {
    AppleEventDescriptor record = AppleEventDescriptor::record({
        {platform::keyword::desiredClass, AppleEventDescriptor::typeCode(propertyType)},
        {platform::keyword::keyForm, AppleEventDescriptor::enumCode(propertyType)},
        {platform::keyword::keyData, AppleEventDescriptor::typeCode(code)},
        {platform::keyword::container, container ? *container : AppleEventDescriptor::null()},
    });
    // The four fields become a reference that the player resolves only under the object specifier
    // type; left as a record they would be plain data.
    return record.retyped(platform::descriptorType::objectSpecifier);
}

AppleEventDescriptor ScriptPlayer::firstArtworkOfCurrentTrack() {
    AppleEventDescriptor record = AppleEventDescriptor::record({
        {platform::keyword::desiredClass, AppleEventDescriptor::typeCode(music::artwork)},
        {platform::keyword::keyForm, AppleEventDescriptor::enumCode(indexForm)},
        {platform::keyword::keyData, AppleEventDescriptor::int32(1)},
        {platform::keyword::container, property(music::currentTrack)},
    });
    return record.retyped(platform::descriptorType::objectSpecifier);
}

std::optional<AppleEventDescriptor> ScriptPlayer::send(platform::AppleEvent event) const {
    auto* events = platform::services().appleEvents;
    if (!events)
        return std::nullopt;
    // Addressing by process id reaches this very instance, even if another process has the same
    // bundle identifier.
    event.target = application.pid;
    // By Apple Event convention, -1 asks for a generated return ID and 0 means the event belongs
    // to no transaction.
    event.returnID = -1;
    event.transactionID = 0;
    auto reply = events->send(event, sendOptions, eventTimeout);
    if (!reply || reportsError(*reply))
        return std::nullopt;
    return reply;
}

std::optional<AppleEventDescriptor>
ScriptPlayer::get(FourCharCode code, const std::optional<AppleEventDescriptor>& container) const {
    platform::AppleEvent event;
    event.eventClass = coreSuite;
    event.eventID = getData;
    event.parameters.setField(platform::keyword::directObject, property(code, container));
    auto reply = send(std::move(event));
    if (!reply)
        return std::nullopt;
    // A player may answer without an error and still give no value; that is reported as absent
    // too.
    const auto* value = reply->field(platform::keyword::directObject);
    if (!value)
        return std::nullopt;
    // The pointer leads into the reply, which is destroyed on return, so the descriptor is handed
    // out as a copy.
    return *value;
}

bool ScriptPlayer::command(FourCharCode eventClass, FourCharCode eventID) const {
    platform::AppleEvent event;
    event.eventClass = eventClass;
    event.eventID = eventID;
    return send(std::move(event)).has_value();
}

bool ScriptPlayer::set(FourCharCode code, AppleEventDescriptor value) const {
    platform::AppleEvent event;
    event.eventClass = coreSuite;
    event.eventID = setData;
    // No container is passed, so this sets properties of the application, such as the position,
    // and not those of a track.
    event.parameters.setField(platform::keyword::directObject, property(code));
    event.parameters.setField(platform::keyword::data, std::move(value));
    return send(std::move(event)).has_value();
}

bool ScriptPlayer::isMusic() const {
    // An application without a bundle identifier is not Music and takes the VLC path; read then
    // gives nothing for it, since an item needs the identifier.
    return application.bundleIdentifier == PlayerBundles::music;
}

std::optional<std::string> ScriptPlayer::identity(std::optional<std::string> title,
                                                  std::optional<std::string> path) const {
    // Both arguments are ignored for Music.
    if (isMusic()) {
        // Music identifies tracks by their persistent id only; titles repeat too often.
        auto id = text(get(music::persistentID, property(music::currentTrack)));
        if (!id || id->empty())
            return std::nullopt;
        return "music:" + *id;
    }
    // Only an absent title is asked for; one passed in empty is not read again and ends in no
    // identity.
    if (!title)
        title = text(get(vlc::name));
    if (!title || title->empty())
        return std::nullopt;
    if (!path)
        path = text(get(vlc::path));
    // A stream without a path is known by its title alone.
    std::string key = path ? *path : *title;
    // With path "/a/b.mp3" and title "Song" this gives "vlc:/a/b.mp3:Song"; without a path,
    // "vlc:Song:Song". A new title on the same path is thus a new identity.
    return "vlc:" + key + ":" + *title;
}

std::optional<MediaItem> ScriptPlayer::read() const {
    return isMusic() ? readMusic() : readVLC();
}

std::optional<MediaItem> ScriptPlayer::readMusic() const {
    // Asked first, so a stopped player costs a single event. An absent state differs from both
    // codes and also ends the read.
    auto stateValue = get(music::state);
    auto state = stateValue ? stateValue->enumCodeValue() : std::nullopt;
    // Stopped (or any other state) shows nothing.
    if (state != music::playing && state != music::paused)
        return std::nullopt;
    // Just a reference, resolved by the player at each get; if the track changes between two
    // reads, the later ones describe the new track.
    auto track = property(music::currentTrack);
    auto title = text(get(music::name, track));
    if (!title || title->empty())
        return std::nullopt;
    auto id = identity();
    if (!id)
        return std::nullopt;
    double rawDuration = number(get(music::duration, track));
    // The position belongs to the application, not to the track, hence no container.
    double elapsed = number(get(music::position));
    // A track without an artist shows the player's name; an empty artist stays empty.
    std::string subtitle = text(get(music::artist, track)).value_or("Apple Music");
    if (!application.bundleIdentifier)
        return std::nullopt;
    return item(*id, *application.bundleIdentifier, *title, subtitle, rawDuration, elapsed,
                state == music::playing, std::nullopt);
}

std::optional<MediaItem> ScriptPlayer::readVLC() const {
    auto title = text(get(vlc::name));
    if (!title || title->empty())
        return std::nullopt;
    auto playingValue = get(vlc::playing);
    if (!playingValue)
        return std::nullopt;
    // No answer at all ended the read above; an answer that is not a boolean counts as not
    // playing.
    bool playing = playingValue->booleanValue().value_or(false);
    auto path = text(get(vlc::path));
    double rawDuration = number(get(vlc::duration));
    double elapsed = number(get(vlc::currentTime));
    // Passing what was already read saves round trips and keeps the identity in step with the
    // title shown. An absent path is asked for once more inside.
    auto id = identity(title, path);
    if (!id)
        return std::nullopt;
    auto localFile = path ? LocalFile::readableFileURL(*path) : std::nullopt;
    if (!application.bundleIdentifier)
        return std::nullopt;
    return item(*id, *application.bundleIdentifier, *title, "VLC", rawDuration, elapsed, playing,
                std::move(localFile));
}
