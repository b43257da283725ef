/*
 * Serves two MPRIS interfaces through one FakeBusService and builds the dictionaries such a player
 * sends. Property reads look at the struct's fields at the moment of asking, so a test can still
 * set them after construction, before the service takes a bus name. Changing a field announces
 * nothing by itself: a test that wants a signal passes a dictionary from properties to changed.
 * Seek offsets are recorded, while the other handled methods just reply.
 */
#pragma once

// An MPRIS player played by the test on its bus: it answers from the fields below on the
// default main context (so the test runs the loop while the player is asked) and counts the
// calls it gets.

#include "tests/platform/FakeBusService.h"

#include <string>

namespace testing_support {

// The signatures here bind the answers given in ScriptedMprisPlayer: a property of type x needs an
// int64 variant, b a boolean and a{sv} a dictionary.
constexpr const char* mprisInterfaces = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="PlayPause"/>
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Seek"><arg type="x" direction="in"/></method>
    <signal name="Seeked"><arg type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="CanControl" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
  </interface>
</node>)";

constexpr const char* objectPath = "/org/mpris/MediaPlayer2";

// The track id must be a valid object path such as "/track/1", because it is sent as type o; a
// "spotify:track:" URI would not do. The artist goes out as a list of one, and the length is in
// microseconds.
inline GVariant* metadata(const std::string& trackId, const std::string& title, gint64 length,
                          const std::string& artist = "Artist") {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                          g_variant_new_object_path(trackId.c_str()));
    g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(title.c_str()));
    const char* artists[] = {artist.c_str(), nullptr};
    g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_strv(artists, -1));
    g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(length));
    return g_variant_builder_end(&builder);
}

// One scripted player on the test's bus, answered by whoever iterates its main context.
struct ScriptedMprisPlayer {
    std::string status = "Playing";
    std::string trackId = "/track/1";
    std::string title = "First";
    std::string artist = "Artist";
    // Times are in microseconds: 200 s long, 30 s in. The position stands still until a test
    // changes it; even Seek leaves it alone.
    gint64 length = 200'000'000;
    gint64 position = 30'000'000;
    bool canGoNext = true;
    std::vector<gint64> seeks; // offsets asked for
    // Declared last so that it is destroyed first: its handlers hold this and read the fields
    // above. For the same reason the struct must stay at its address.
    FakeBusService service;

    explicit ScriptedMprisPlayer(const std::string& address) : service(address, mprisInterfaces) {
        service.property = [this](const std::string& name) -> GVariant* {
            if (name == "Identity")
                return g_variant_new_string("Scripted");
            if (name == "DesktopEntry")
                return g_variant_new_string("scripted");
            if (name == "PlaybackStatus")
                return g_variant_new_string(status.c_str());
            if (name == "Metadata")
                return metadata(trackId, title, length, artist);
            if (name == "Position")
                return g_variant_new_int64(position);
            if (name == "Rate")
                return g_variant_new_double(1.0);
            // Has to come before the "Can" prefix test below, which would answer true whatever the
            // field says.
            if (name == "CanGoNext")
                return g_variant_new_boolean(canGoNext);
            if (name.starts_with("Can"))
                return g_variant_new_boolean(TRUE);
            return nullptr;
        };
        service.methods["PlayPause"] = [](const std::string&, GVariant*) {
            return g_variant_new("()");
        };
        service.methods["Next"] = service.methods["PlayPause"];
        service.methods["Previous"] = service.methods["PlayPause"];
        service.methods["Seek"] = [this](const std::string&, GVariant* parameters) {
            gint64 offset = 0;
            g_variant_get(parameters, "(x)", &offset);
            seeks.push_back(offset);
            return g_variant_new("()");
        };
        service.serve(objectPath);
    }

    // Sends the given values without touching the fields, so a later property read still returns
    // the old ones unless the test sets them too. The null stands for an empty list of invalidated
    // names.
    void changed(GVariant* properties) {
        service.emit(
            objectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            g_variant_new("(s@a{sv}as)", "org.mpris.MediaPlayer2.Player", properties, nullptr));
    }
};

inline GVariant* properties(std::initializer_list<std::pair<const char*, GVariant*>> entries) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    // The builder takes over each new variant, so a value can be listed only once.
    for (const auto& [key, value] : entries)
        g_variant_builder_add(&builder, "{sv}", key, value);
    return g_variant_builder_end(&builder);
}

} // namespace testing_support
