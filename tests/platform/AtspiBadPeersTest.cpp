// Applications on the accessibility bus that misbehave: one that never answers, one whose tree
// is 100 000 elements deep. A private bus plays the accessibility bus; the registry and the
// application are served from a thread of their own, as separate programs would be.

#include "media/MediaSource.h"
#include "platform/Services.h"
#include "platform/fake/MemoryDefaults.h"
#include "platform/linux/LinuxAccessibility.h"
#include "platform/linux/MprisWatcher.h"
#include "tests/platform/DesktopTestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <thread>

using namespace testing_support;
using platform::ElementRef;

namespace {

// Both the registry's root and the application's elements are exported with this interface. GDBus
// itself rejects a method that is not declared here, so the handlers below only meet GetChildren
// and GetRole.
constexpr const char* accessibleXml = R"xml(
<node>
  <interface name="org.a11y.atspi.Accessible">
    <method name="GetChildren"><arg type="a(so)" direction="out"/></method>
    <method name="GetRole"><arg type="u" direction="out"/></method>
    <property name="Name" type="s" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="AccessibleId" type="s" access="read"/>
  </interface>
</node>)xml";

// Levels run from 0 to 99999, one element in each, with the application's root above them.
constexpr int deepest = 100000;

// The registry and one application, each on its own connection, answered on a thread with
// its own main context.
class MisbehavingApplication {
public:
    // A silent peer holds method calls and fails property reads; a deep one answers everything,
    // with a single child per element until the last level.
    enum class Behaviour { silent, deep };

    // The thread is started in the body, when the mutex, condition and pointers declared after
    // thread_ are already initialised. The constructor returns only once run() has set started_,
    // so ready() can read the two connections without a lock.
    MisbehavingApplication(std::string address, Behaviour behaviour)
        : address_(std::move(address)), behaviour_(behaviour) {
        node_ = g_dbus_node_info_new_for_xml(accessibleXml, nullptr);
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }
    // The quit is queued on the service's own context instead of being called from here. If the
    // test ends before the thread has entered g_main_loop_run, the queued call still runs inside
    // the loop, whereas a direct quit at that moment would be lost.
    ~MisbehavingApplication() {
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        // The handlers use node_, so it may be released only after the thread has ended.
        thread_.join();
        g_dbus_node_info_unref(node_);
    }

    bool ready() const { return application_ && registry_; }

private:
    // Returns null when the connection fails. The message-bus flag makes GDBus say Hello to the
    // bus, which gives the connection the unique name that the child references are built from.
    static GDBusConnection* connect(const std::string& address) {
        return g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    void run() {
        context_ = g_main_context_new();
        // GDBus delivers calls on the context that is the thread's default when an object is
        // registered. Pushing it before connecting and registering keeps the handlers on this
        // thread, so held_ needs no lock.
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        registry_ = connect(address_);
        application_ = connect(address_);
        if (registry_ && application_) {
            serveRegistry();
            serveApplication();
        }
        {
            // The flag changes under the mutex so that the waiting constructor cannot miss the
            // wake-up. It is set even when a connection failed; otherwise the constructor would
            // wait for ever instead of letting ready() report it.
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        // Calls held unanswered end with an error, so nothing is leaked.
        for (GDBusMethodInvocation* held : held_)
            g_dbus_method_invocation_return_dbus_error(held, "org.example.Error.Gone", "gone");
        for (GDBusConnection* connection : {registry_, application_}) {
            if (!connection)
                continue;
            // The error replies above may still be queued, so they are flushed before the
            // connection is closed.
            g_dbus_connection_flush_sync(connection, nullptr, nullptr);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    // Takes the registry's well-known name on the first connection and exports its root there. A
    // client looking for applications asks this object for its children and is led to the second
    // connection.
    void serveRegistry() {
        GVariant* owned = g_dbus_connection_call_sync(
            registry_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.a11y.atspi.Registry", 4u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (owned)
            g_variant_unref(owned);
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
               GDBusMethodInvocation* invocation, gpointer self) {
                auto* fake = static_cast<MisbehavingApplication*>(self);
                GVariantBuilder list;
                g_variant_builder_init(&list, G_VARIANT_TYPE("a(so)"));
                // One entry: the application's unique bus name with the path of its root element.
                // The builder is consumed by the g_variant_new below, so it needs no clearing.
                g_variant_builder_add(&list, "(so)",
                                      g_dbus_connection_get_unique_name(fake->application_),
                                      "/org/a11y/atspi/accessible/root");
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(so))", &list));
            },
            nullptr,
            nullptr,
            {}};
        g_dbus_connection_register_object(registry_, "/org/a11y/atspi/accessible/root",
                                          node_->interfaces[0], &vtable, this, nullptr, nullptr);
    }

    // Exports a whole subtree, since registering 100000 objects one by one would be slow. Nothing
    // is enumerated, and the dispatch flag lets calls reach paths that were never listed; depth()
    // then works out from the path which element is meant.
    void serveApplication() {
        static const GDBusSubtreeVTable subtree{
            nullptr,
            introspect,
            [](GDBusConnection*, const char*, const char*, const char*, const char*, gpointer* data,
               gpointer self) -> const GDBusInterfaceVTable* {
                static const GDBusInterfaceVTable vtable{answer, property, nullptr, {}};
                *data = self;
                // The value stored in data reaches answer and property as their last argument,
                // which is how these static functions find the object.
                return &vtable;
            },
            {}};
        g_dbus_connection_register_subtree(application_, "/org/a11y/atspi/accessible", &subtree,
                                           G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
                                           this, nullptr, nullptr);
    }

    // The element's depth from its path: "root" is -1, "<n>" is n.
    static int depth(const char* path) {
        std::string_view name(path);
        name.remove_prefix(name.rfind('/') + 1);
        return name == "root" ? -1 : std::atoi(std::string(name).c_str());
    }

    // GDBus frees the returned array and drops a reference on each entry. So each call makes a new
    // array, with its second slot left null as the terminator, and takes a reference of its own on
    // the interface.
    static GDBusInterfaceInfo** introspect(GDBusConnection*, const char*, const char*, const char*,
                                           gpointer self) {
        auto* fake = static_cast<MisbehavingApplication*>(self);
        auto** interfaces = g_new0(GDBusInterfaceInfo*, 2);
        interfaces[0] = g_dbus_interface_info_ref(fake->node_->interfaces[0]);
        return interfaces;
    }

    static void answer(GDBusConnection*, const char*, const char* path, const char*,
                       const char* method, GVariant*, GDBusMethodInvocation* invocation,
                       gpointer self) {
        auto* fake = static_cast<MisbehavingApplication*>(self);
        if (fake->behaviour_ == Behaviour::silent) {
            // The invocation is kept, not dropped, so the caller gets no reply and runs into its
            // own timeout. run() answers it when the loop ends.
            fake->held_.push_back(invocation);
            return;
        }
        const int level = depth(path);
        if (std::string_view(method) == "GetRole") {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(u)", level < 0 ? 75u : 39u));
            return;
        }
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(so)"));
        // The root is level -1, so its child is "0"; level 99998 has the child "99999"; for level
        // 99999 the test is 100000 < 100000, and the list stays empty.
        if (level + 1 < deepest)
            g_variant_builder_add(
                &list, "(so)", g_dbus_connection_get_unique_name(fake->application_),
                ("/org/a11y/atspi/accessible/" + std::to_string(level + 1)).c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(so))", &list));
    }

    // GDBus requires a null result to come with an error set. In a deep tree the name follows from
    // the path, so ".../41" is called "Level 41", and the other properties are empty strings.
    static GVariant* property(GDBusConnection*, const char*, const char* path, const char*,
                              const char* name, GError** error, gpointer self) {
        auto* fake = static_cast<MisbehavingApplication*>(self);
        if (fake->behaviour_ == Behaviour::silent) {
            // Property reads cannot be held: the slowest answer GDBus allows is an error.
            g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "busy");
            return nullptr;
        }
        if (std::string_view(name) == "Name")
            return g_variant_new_string(("Level " + std::to_string(depth(path))).c_str());
        return g_variant_new_string("");
    }

    std::string address_;
    Behaviour behaviour_;
    GDBusNodeInfo* node_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* registry_ = nullptr;
    GDBusConnection* application_ = nullptr;
    std::vector<GDBusMethodInvocation*> held_; // only touched on the service's thread
};

class AtspiBadPeers : public ::testing::Test {
protected:
    // The order matters: the bus supplies the address, the accessibility service is built on the
    // players, and only finished objects are installed. A skip returns from here and the test body
    // does not run.
    void SetUp() override {
        if (!PrivateSessionBus::binary())
            GTEST_SKIP() << "dbus-daemon (Debian dbus) is needed";
        ASSERT_TRUE(bus.ready());
        players.emplace(platform::linux_impl::MprisWatcher::Options{bus.address()});
        accessibility.emplace(*players, nullptr, bus.address());
        accessibility->useDefaults(&defaults);
        defaults.setValue("accessibilityAllowed", true);
        platform::Services set;
        set.defaults = &defaults;
        set.accessibility = &*accessibility;
        platform::install(set);
    }
    // Clears the installed pointers while the fixture's members, to which they point, still exist.
    void TearDown() override { platform::install({}); }

    // The fake application lives in this process, so the bus reports the test's own pid for its
    // connections, and a look-up by that pid finds it.
    const platform::RunningApplication application{::getpid(), "org.example.player", "Player"};
    PrivateSessionBus bus;
    platform::fake::MemoryDefaults defaults;
    std::optional<platform::linux_impl::MprisWatcher> players;
    std::optional<platform::linux_impl::LinuxAccessibility> accessibility;
};

TEST_F(AtspiBadPeers, AnApplicationThatNeverAnswersCostsOneMessagingTimeoutPerCall) {
    MisbehavingApplication peer(bus.address(), MisbehavingApplication::Behaviour::silent);
    ASSERT_TRUE(peer.ready());
    MediaSource source;
    // The clock starts once the peer is serving, so its start-up is not counted.
    const auto start = std::chrono::steady_clock::now();
    auto item = source.genericPlayer(application, true);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Player");
    EXPECT_EQ(item->subtitle, "Audio playing");
    // One unanswered call of 0.22 s; seconds of slack for a loaded machine.
    EXPECT_GE(seconds, 0.2);
    // The lower bound shows that a call really waited; the upper one that timeouts did not pile
    // up, since about 23 of them would pass 5 s.
    EXPECT_LT(seconds, 5.0);
}

TEST_F(AtspiBadPeers, ADeepTreeIsReadOnlyAsFarAsAsked) {
    MisbehavingApplication peer(bus.address(), MisbehavingApplication::Behaviour::deep);
    ASSERT_TRUE(peer.ready());
    MediaSource source;
    auto item = source.genericPlayer(application, true);
    ASSERT_TRUE(item);
    // "Level 0" is the root's only child, which takes the place of a window here; the
    // application's own name moves to the subtitle.
    EXPECT_EQ(item->title, "Level 0");
    EXPECT_EQ(item->subtitle, "Player");

    // A walker meets each level in turn; elements hold no references to their parents, so
    // dropping a long chain of them is as cheap as dropping one.
    std::vector<ElementRef> chain{accessibility->application(::getpid())};
    // The chain starts with the application, so the element at index n + 1 is level n. After 2000
    // rounds it holds 2001 elements and ends at level 1999.
    for (int level = 0; level < 2000; ++level) {
        auto children = accessibility->attribute(chain.back(), "AXChildren");
        ASSERT_TRUE(children);
        auto& list = std::get<std::vector<ElementRef>>(*children);
        ASSERT_EQ(list.size(), 1u);
        // The list belongs to children, which goes away at the end of the round; the chain keeps
        // its own ElementRef.
        chain.push_back(list.front());
    }
    auto title = accessibility->attribute(chain.back(), "AXTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(std::get<std::string>(*title), "Level 1999");
    chain.clear();
}

} // namespace
