/*
 * Plays the desktop's alert on a detached thread, so a slow sound server does not hold up the
 * caller. beep() reads the theme name on the caller's thread, where GTK may be used, and queues
 * it; Player::run() takes the names off in order and plays each one, or passes a failed one to the
 * main loop as a display bell. One mutex guards the queue and both flags. The same condition
 * variable carries news both ways: a beep or a stop to the thread, and the end of the thread to
 * the destructor.
 */
#include "platform/linux/CanberraSound.h"

#include <canberra.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <gtk/gtk.h>
#include <mutex>
#include <string>
#include <thread>

namespace platform::linux_impl {

namespace {

constexpr std::size_t maxWaitingBeeps = 3;
constexpr auto stopWait = std::chrono::seconds(1);

struct ContextDeleter {
    void operator()(ca_context* context) const { ca_context_destroy(context); }
};
using ContextPtr = std::unique_ptr<ca_context, ContextDeleter>;

// The sound theme the desktop chose; libcanberra alone would always use the default.
std::string soundThemeName() {
    GtkSettings* settings = gtk_settings_get_default();
    gchar* name = nullptr;
    if (settings)
        g_object_get(settings, "gtk-sound-theme-name", &name, nullptr);
    std::string theme = name && *name ? name : "freedesktop";
    g_free(name);
    return theme;
}

ContextPtr makeContext() {
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS)
        return nullptr;
    ContextPtr owned(context);
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Noctavel", CA_PROP_APPLICATION_ID,
                            "local.mirelight.Noctavel", nullptr);
    return owned;
}

gboolean ringDisplayBell(gpointer display) {
    gdk_display_beep(GDK_DISPLAY(display));
    return G_SOURCE_REMOVE;
}

} // namespace

// The state the playing thread shares with the owner; whichever ends last frees it.
struct CanberraSound::Player {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> themes; // one entry per waiting beep
    bool stopping = false;
    bool finished = false;
    GdkDisplay* display = nullptr; // referenced

    ~Player() { g_object_unref(display); }

    void run() {
        ContextPtr context;
        for (;;) {
            std::string theme;
            {
                std::unique_lock lock(mutex);
                // The condition also covers a beep queued before the thread got here. A stop is
                // looked at first, so beeps still waiting are dropped.
                changed.wait(lock, [this] { return stopping || !themes.empty(); });
                if (stopping)
                    break;
                // The name is taken out under the lock and played after its release, so beep()
                // never waits for the sound server.
                theme = std::move(themes.front());
                themes.pop_front();
            }
            if (!context)
                context = makeContext();
            if (!context || !playBell(context.get(), theme))
                ringDisplayBellOnMainLoop();
        }
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }

    static bool playBell(ca_context* context, const std::string& theme) {
        return ca_context_play(context, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION,
                               "Alert", CA_PROP_CANBERRA_XDG_THEME_NAME, theme.c_str(),
                               nullptr) == CA_SUCCESS;
    }

    void ringDisplayBellOnMainLoop() {
        // GDK belongs to the main thread. The source holds its own display reference, released
        // when it is removed, so the bell can still ring after the Player is gone.
        g_idle_add_full(G_PRIORITY_DEFAULT, ringDisplayBell, g_object_ref(display), g_object_unref);
    }
};

CanberraSound::CanberraSound(GdkDisplay* display) : player_(std::make_shared<Player>()) {
    player_->display = GDK_DISPLAY(g_object_ref(display));
    // The thread holds its own share of the Player, which therefore outlives this object if the
    // destructor stops waiting.
    std::thread([player = player_] { player->run(); }).detach();
}

CanberraSound::~CanberraSound() {
    std::unique_lock lock(player_->mutex);
    player_->stopping = true;
    player_->changed.notify_all();
    // A sound server that never answers keeps the thread; it ends with the process.
    player_->changed.wait_for(lock, stopWait, [this] { return player_->finished; });
}

void CanberraSound::beep() {
    std::string theme = soundThemeName();
    std::lock_guard lock(player_->mutex);
    // The beep being played has already left the queue: with one playing and three waiting, the
    // next is dropped.
    if (player_->themes.size() >= maxWaitingBeeps)
        return;
    player_->themes.push_back(std::move(theme));
    player_->changed.notify_all();
}

} // namespace platform::linux_impl
