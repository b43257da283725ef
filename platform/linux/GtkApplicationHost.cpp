#include "platform/linux/GtkApplicationHost.h"

#include "platform/linux/GLibHandles.h"
#include "platform/linux/RunningInstance.h"

#include <cstdio>
#include <exception>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

namespace platform::linux_impl {

namespace {

constexpr const char* noSessionBus =
    "no session bus: single instance and URLs from other programs are unavailable";

} // namespace

struct GtkApplicationHost::Callbacks {
    static void startup(GApplication*, gpointer self) {
        static_cast<GtkApplicationHost*>(self)->startup();
    }
    // Every start's arguments, ours and later ones': the URL texts arrive as they were typed,
    // never through GFile, which would rewrite them ("MIRELIGHT://quit" to "mirelight://quit/"
    // where gvfs is installed).
    static int commandLine(GApplication*, GApplicationCommandLine* line, gpointer self) {
        gint count = 0;
        gchar** argv = g_application_command_line_get_arguments(line, &count);
        std::vector<std::string> urls;
        for (gint i = 1; i < count; ++i)
            urls.emplace_back(argv[i]);
        g_strfreev(argv);
        static_cast<GtkApplicationHost*>(self)->startReceived(std::move(urls));
        return 0;
    }
    // A later start that went straight to us over the bus (handOverToRunningInstance): its
    // hint carries the texts; only another sender's URLs are read back from the files.
    static void open(GApplication*, GFile** files, gint count, gchar* hint, gpointer self) {
        auto urls = urlTextsFromHint(hint);
        if (!urls || urls->size() != static_cast<std::size_t>(count)) {
            urls.emplace();
            for (gint i = 0; i < count; ++i) {
                gchar* uri = g_file_get_uri(files[i]);
                if (uri)
                    urls->emplace_back(uri);
                g_free(uri);
            }
        }
        static_cast<GtkApplicationHost*>(self)->startReceived(std::move(*urls));
    }
    // Only ever a later start: our own comes as a command line.
    static void activate(GApplication*, gpointer self) {
        static_cast<GtkApplicationHost*>(self)->startReceived({});
    }
    static void shutdown(GApplication*, gpointer self) {
        static_cast<GtkApplicationHost*>(self)->shutdown();
    }
    static gboolean terminationSignal(gpointer self) {
        static_cast<GtkApplicationHost*>(self)->terminate();
        return G_SOURCE_CONTINUE; // removed when the run ends
    }
};

GtkApplicationHost::GtkApplicationHost(const std::string& applicationId)
    : application_(gtk_application_new(
          applicationId.c_str(),
          GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_HANDLES_OPEN))) {
    g_signal_connect(application_, "startup", G_CALLBACK(Callbacks::startup), this);
    g_signal_connect(application_, "command-line", G_CALLBACK(Callbacks::commandLine), this);
    g_signal_connect(application_, "open", G_CALLBACK(Callbacks::open), this);
    g_signal_connect(application_, "activate", G_CALLBACK(Callbacks::activate), this);
    g_signal_connect(application_, "shutdown", G_CALLBACK(Callbacks::shutdown), this);
}

GtkApplicationHost::~GtkApplicationHost() {
    g_signal_handlers_disconnect_by_data(application_, this);
    g_object_unref(application_);
}

std::vector<std::string>
GtkApplicationHost::urlArguments(const std::vector<std::string>& arguments) {
    return linux_impl::urlArguments(arguments);
}

int GtkApplicationHost::run(ApplicationDelegate& delegate,
                            const std::vector<std::string>& arguments) {
    delegate_ = &delegate;
    // GLib sees the program name and the URLs only, and hands them to the running instance.
    std::vector<std::string> passed{"noctavel"};
    for (auto& url : urlArguments(arguments))
        passed.push_back(std::move(url));
    std::vector<char*> argv;
    for (auto& argument : passed)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    SourceGuard interrupt(g_unix_signal_add(SIGINT, Callbacks::terminationSignal, this));
    SourceGuard termination(g_unix_signal_add(SIGTERM, Callbacks::terminationSignal, this));
    const int status = g_application_run(G_APPLICATION(application_),
                                         static_cast<int>(passed.size()), argv.data());
    terminating_ = true;
    delegate_ = nullptr;
    return status;
}

void GtkApplicationHost::startup() {
    // Without a bus GLib carries on as a lone instance: say what that costs.
    if (!g_application_get_dbus_connection(G_APPLICATION(application_)))
        limitations_.insert(limitations_.begin(), noSessionBus);
    // No window keeps the application alive: it runs until it is told to end.
    g_application_hold(G_APPLICATION(application_));
    launched_ = true;
    tellDelegate("didFinishLaunching", [](ApplicationDelegate& d) { d.didFinishLaunching(); });
}

void GtkApplicationHost::startReceived(std::vector<std::string> urls) {
    if (terminating_)
        return;
    const bool ownStart = !ownStartDone_;
    ownStartDone_ = true;
    if (!urls.empty())
        tellDelegate("openURLs", [&urls](ApplicationDelegate& d) { d.openURLs(urls); });
    else if (!ownStart) // the user starting us again
        tellDelegate("reopen", [](ApplicationDelegate& d) { d.reopen(); });
}

void GtkApplicationHost::shutdown() {
    // The loop ended some other way than terminate(): the delegate still hears of it.
    terminate();
}

void GtkApplicationHost::terminate() {
    if (terminating_)
        return;
    terminating_ = true;
    if (launched_)
        tellDelegate("willTerminate", [](ApplicationDelegate& d) { d.willTerminate(); });
    g_application_quit(G_APPLICATION(application_));
}

GDBusConnection* GtkApplicationHost::busConnection() const {
    return g_application_get_dbus_connection(G_APPLICATION(application_));
}

std::vector<std::string> GtkApplicationHost::limitations() {
    return limitations_;
}

void GtkApplicationHost::addLimitation(std::string limitation) {
    limitations_.push_back(std::move(limitation));
}

template <typename Call> void GtkApplicationHost::tellDelegate(const char* what, Call call) {
    if (!delegate_)
        return;
    try {
        call(*delegate_);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "noctavel: %s failed: %s\n", what, error.what());
    } catch (...) {
        std::fprintf(stderr, "noctavel: %s failed with an unknown exception\n", what);
    }
}

} // namespace platform::linux_impl
