/*
 * Answers attribute reads, value writes and presses on other applications' elements by turning
 * them into AT-SPI calls through AtspiBus. application() finds the bus name for a process id in a
 * cache filled from the registry and returns a root element; reading its children yields further
 * elements that share its timeout. For a read, attributes() builds a Reads object, which maps a
 * name to a source, fetches that source's reply once and converts it to the asked value. The mutex
 * guards the two cache members and is not held during bus calls.
 */
#include "platform/linux/AtspiElements.h"

#include "platform/OutsideText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

namespace platform::linux_impl {

namespace {

using Reply = AtspiBus::Reply;

constexpr const char* registryName = "org.a11y.atspi.Registry";
// Both the registry and an application publish their root object at this path.
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* nullPath = "/org/a11y/atspi/null";
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* valueInterface = "org.a11y.atspi.Value";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
// The bus daemon and the registry answer at once; an application may not.
constexpr int registryTimeoutMilliseconds = 500;
// Holds for a new application element until setMessagingTimeout() changes it.
constexpr int defaultTimeoutMilliseconds = 1000;

// AT-SPI's numbers for the roles and states the readers care about.
enum AtspiRole : std::uint32_t {
    roleCheckMenuItem = 8,
    roleDialog = 16,
    roleFiller = 20,
    roleFrame = 23,
    roleLabel = 29,
    roleMenu = 33,
    roleMenuBar = 34,
    roleMenuItem = 35,
    rolePanel = 39,
    rolePopupMenu = 41,
    rolePushButton = 43,
    roleRadioMenuItem = 45,
    roleSlider = 51,
    roleWindow = 69,
    roleApplication = 75,
    roleSection = 85,
    roleLink = 88,
};
// A bit position in the state words, not a mask; enabled() splits it into word and bit.
constexpr std::uint32_t stateEnabled = 8;

// Several roles share one name, so the mapping can't be reversed: a frame and a dialog both read
// as "AXWindow".
std::string roleName(std::uint32_t role) {
    switch (role) {
    case rolePushButton:
        return "AXButton";
    case roleSlider:
        return "AXSlider";
    case roleLink:
        return "AXLink";
    case roleMenu:
    case rolePopupMenu:
        return "AXMenu";
    case roleMenuItem:
    case roleCheckMenuItem:
    case roleRadioMenuItem:
        return "AXMenuItem";
    case roleMenuBar:
        return "AXMenuBar";
    case roleWindow:
    case roleFrame:
    case roleDialog:
        return "AXWindow";
    case rolePanel:
    case roleFiller:
    case roleSection:
        return "AXGroup";
    case roleLabel:
        return "AXStaticText";
    case roleApplication:
        return "AXApplication";
    default:
        return "AXUnknown";
    }
}

// How long calls on an element may wait; shared by every element reached from it.
using SharedTimeout = std::shared_ptr<std::atomic<int>>;

// Just an address on the bus. The fields are const and the shared timeout is atomic, so threads
// can use one element together without a lock.
class AtspiElement : public AccessibilityElement {
public:
    AtspiElement(std::string busName, std::string path, SharedTimeout timeout, pid_t pid = 0)
        : busName(std::move(busName)), path(std::move(path)), timeout(std::move(timeout)),
          pid(pid) {}

    // Elements made from a children list keep pid 0, so this holds just for what application()
    // returns.
    bool isApplication() const { return pid > 0; }

    const std::string busName;
    const std::string path;
    const SharedTimeout timeout;
    const pid_t pid; // the application's process, on application elements only
};

// Where an attribute's value comes from: one call answers every attribute of a source.
enum class Source { accessible, objectAttributes, role, state, children, value, extents, link };

// Names that share a source share its reply. A name without a source gives nothing, and read()
// then makes no call.
std::optional<Source> sourceOf(std::string_view name, bool application) {
    if (name == "AXTitle" || name == "AXDescription" || name == "AXIdentifier")
        return Source::accessible;
    if (name == "AXDOMIdentifier")
        return Source::objectAttributes;
    if (name == "AXRole")
        return Source::role;
    if (name == "AXEnabled")
        return Source::state;
    // On an application both names read the same list; "AXWindows" on another element is unknown.
    if (name == "AXChildren" || (name == "AXWindows" && application))
        return Source::children;
    if (name == "AXValue" || name == "AXMinValue" || name == "AXMaxValue")
        return Source::value;
    if (name == "AXFrame")
        return Source::extents;
    if (name == "AXURL")
        return Source::link;
    return std::nullopt;
}

// A dictionary entry "a{sv}" as a variant of its own, or nothing.
Reply lookup(GVariant* dictionary, const char* key) {
    if (!dictionary)
        return nullptr;
    // A null expected type accepts a value of any type, so text() and number() check the type
    // before they read it.
    return Reply(g_variant_lookup_value(dictionary, key, nullptr));
}

std::optional<std::string> text(const Reply& value) {
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING))
        return std::nullopt;
    return outside::text(g_variant_get_string(value.get(), nullptr));
}

// Takes doubles alone: an integer variant, like a missing entry, counts as no value.
std::optional<double> number(const Reply& value) {
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_DOUBLE))
        return std::nullopt;
    const double found = g_variant_get_double(value.get());
    // An application can send NaN or infinity; neither goes on to the readers.
    if (!std::isfinite(found))
        return std::nullopt;
    return found;
}

} // namespace

// The replies fetched for one attributes() call, each source asked at most once.
struct AtspiElements::Reads {
    AtspiBus& bus;
    const AtspiElement& element;
    std::map<Source, Reply> replies;
    std::set<Source> asked;

    // The reply of the source's call (inside its tuple), or nullptr when it failed.
    GVariant* reply(Source source) {
        // insert() reports true the first time only. A failed fetch is stored as a null reply, so
        // a silent application costs one timeout per source, not one per name: asking for AXTitle
        // and AXDescription waits once.
        if (asked.insert(source).second)
            replies[source] = fetch(source);
        auto found = replies.find(source);
        return found == replies.end() ? nullptr : found->second.get();
    }

    Reply call(const char* interface, const char* method, GVariant* parameters,
               const char* replyType) {
        Reply tuple = bus.call(element.busName, element.path, interface, method, parameters,
                               replyType, element.timeout->load());
        if (!tuple)
            return nullptr;
        // The child is a reference of its own and keeps its data alive after the tuple is freed
        // here.
        return Reply(g_variant_get_child_value(tuple.get(), 0));
    }

    Reply fetch(Source source) {
        switch (source) {
        case Source::accessible:
            return call(propertiesInterface, "GetAll", g_variant_new("(s)", accessibleInterface),
                        "(a{sv})");
        case Source::objectAttributes:
            return call(accessibleInterface, "GetAttributes", nullptr, "(a{ss})");
        case Source::role:
            return call(accessibleInterface, "GetRole", nullptr, "(u)");
        case Source::state:
            return call(accessibleInterface, "GetState", nullptr, "(au)");
        case Source::children:
            return call(accessibleInterface, "GetChildren", nullptr, "(a(so))");
        case Source::value:
            return call(propertiesInterface, "GetAll", g_variant_new("(s)", valueInterface),
                        "(a{sv})");
        case Source::extents:
            // Coordinate type 0: the screen, top-left origin.
            return call("org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0u),
                        "((iiii))");
        case Source::link:
            // Index 0 asks for the first link target of the element.
            return call("org.a11y.atspi.Hyperlink", "GetURI", g_variant_new("(i)", 0), "(s)");
        }
        return nullptr;
    }

    // Gives nothing for an unknown name, a failed call or an unusable value; the caller can't tell
    // these apart. The getters below need no type check, since fetch() named the reply type and a
    // reply of another type has already become null.
    std::optional<AccessibilityValue> read(std::string_view name) {
        auto source = sourceOf(name, element.isApplication());
        if (!source)
            return std::nullopt;
        GVariant* found = reply(*source);
        if (!found)
            return std::nullopt;
        switch (*source) {
        case Source::accessible:
            return accessibleProperty(found, name);
        case Source::objectAttributes:
            return domIdentifier(found);
        case Source::role:
            return roleName(g_variant_get_uint32(found));
        case Source::state:
            return enabled(found);
        case Source::children:
            return children(found);
        case Source::value:
            return valueProperty(found, name);
        case Source::extents:
            return frame(found);
        case Source::link:
            return outside::url(g_variant_get_string(found, nullptr));
        }
        return std::nullopt;
    }

    static std::optional<AccessibilityValue> accessibleProperty(GVariant* properties,
                                                                std::string_view name) {
        const char* key = name == "AXTitle"         ? "Name"
                          : name == "AXDescription" ? "Description"
                                                    : "AccessibleId";
        auto value = text(lookup(properties, key));
        if (!value)
            return std::nullopt;
        return *value;
    }

    static std::optional<AccessibilityValue> domIdentifier(GVariant* attributes) {
        const char* id = nullptr;
        // "&s" points into the reply, which stays in the replies map while the identifier is made
        // from it.
        if (!g_variant_lookup(attributes, "id", "&s", &id) || !id)
            return std::nullopt;
        return outside::identifier(id);
    }

    static std::optional<AccessibilityValue> enabled(GVariant* states) {
        // The 4 is the size of one array item in bytes; count receives the number of 32-bit words,
        // and the words still belong to the variant.
        gsize count = 0;
        const auto* words =
            static_cast<const std::uint32_t*>(g_variant_get_fixed_array(states, &count, 4));
        // State 8 lies in word 8 / 32 = 0, so an empty array has no answer, which differs from
        // "not enabled".
        if (count <= stateEnabled / 32)
            return std::nullopt;
        // With state 8 the shift is 8 % 32 = 8: a first word of 0x100 gives 1 and so true, while
        // 0xFF gives 0 and so false.
        return ((words[stateEnabled / 32] >> (stateEnabled % 32)) & 1u) != 0;
    }

    // An element without children gives an empty list, not a missing value, so "no children" stays
    // distinct from "no answer".
    std::optional<AccessibilityValue> children(GVariant* references) const {
        std::vector<ElementRef> list;
        GVariantIter iterator;
        g_variant_iter_init(&iterator, references);
        const char* busName = nullptr;
        const char* path = nullptr;
        // Both strings are borrowed from the reply, so nothing is freed in the loop; the new
        // element copies them.
        while (g_variant_iter_next(&iterator, "(&s&o)", &busName, &path)) {
            // The null path stands for no object, and calls on it would have nobody to answer
            // them.
            if (std::string_view(path) == nullPath)
                continue;
            // Passing the same timeout pointer on makes a later change reach elements handed out
            // earlier.
            list.push_back(std::make_shared<AtspiElement>(busName, path, element.timeout));
        }
        return list;
    }

    static std::optional<AccessibilityValue> valueProperty(GVariant* properties,
                                                           std::string_view name) {
        const char* key = name == "AXValue"      ? "CurrentValue"
                          : name == "AXMinValue" ? "MinimumValue"
                                                 : "MaximumValue";
        auto value = number(lookup(properties, key));
        if (!value)
            return std::nullopt;
        return *value;
    }

    static std::optional<AccessibilityValue> frame(GVariant* extents) {
        gint32 x = 0, y = 0, width = 0, height = 0;
        g_variant_get(extents, "(iiii)", &x, &y, &width, &height);
        // A negative size describes no area and gives no frame. Negative x or y pass, as a window
        // can lie left of or above the screen's origin.
        if (width < 0 || height < 0)
            return std::nullopt;
        return AccessibilityFrame{double(x), double(y), double(width), double(height)};
    }
};

AtspiElements::AtspiElements(AtspiBus& bus) : bus_(bus) {}

// The element's dynamic type decides; a null element is not owned either.
bool AtspiElements::owns(const ElementRef& element) {
    return dynamic_cast<const AtspiElement*>(element.get()) != nullptr;
}

// Each call makes a new element with its own timeout, so two elements for one process don't affect
// each other's waits.
ElementRef AtspiElements::application(pid_t pid) {
    if (pid <= 0)
        return nullptr;
    auto busName = busNameOf(pid);
    if (!busName)
        return nullptr;
    return std::make_shared<AtspiElement>(
        *busName, rootPath, std::make_shared<std::atomic<int>>(defaultTimeoutMilliseconds), pid);
}

// Looks in the cache first and asks the registry just when the process isn't there. If a process
// has several bus names, the first in the registry's order wins.
std::optional<std::string> AtspiElements::busNameOf(pid_t pid) {
    // The lock ends with the lambda. It must, because refreshApplications() locks the same mutex,
    // which can't be locked twice by one thread.
    auto known = [&]() -> std::optional<std::string> {
        std::lock_guard lock(mutex_);
        for (const auto& name : applications_) {
            auto process = processes_.find(name);
            if (process != processes_.end() && process->second == pid)
                return name;
        }
        return std::nullopt;
    };
    if (auto name = known())
        return name;
    refreshApplications();
    // After a failed refresh this searches the old lists again and finds nothing.
    return known();
}

void AtspiElements::refreshApplications() {
    Reply reply = bus_.call(registryName, rootPath, accessibleInterface, "GetChildren", nullptr,
                            "(a(so))", registryTimeoutMilliseconds);
    // Without an answer the cache stays as it was, so known applications can still be found.
    if (!reply)
        return;
    std::vector<std::string> names;
    // Must outlive the loop, which borrows its strings; names holds copies.
    Reply list(g_variant_get_child_value(reply.get(), 0));
    GVariantIter iterator;
    g_variant_iter_init(&iterator, list.get());
    const char* busName = nullptr;
    const char* path = nullptr;
    while (g_variant_iter_next(&iterator, "(&s&o)", &busName, &path))
        names.emplace_back(busName);

    // Built anew from the listed names, so entries of applications that left the bus drop out and
    // the map doesn't grow forever.
    std::map<std::string, pid_t> processes;
    {
        std::lock_guard lock(mutex_);
        for (const auto& name : names)
            if (auto found = processes_.find(name); found != processes_.end())
                processes.insert(*found);
    }
    // Asked without the lock held: another thread's reads need not wait for these calls.
    for (const auto& name : names) {
        // A name already in the cache keeps its process id, so a refresh costs one call for the
        // list plus one per new name.
        if (processes.contains(name))
            continue;
        Reply answer =
            bus_.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)",
                      registryTimeoutMilliseconds);
        guint32 process = 0;
        if (answer)
            g_variant_get(answer.get(), "(u)", &process);
        // A failed question stores 0, which matches no search because application() refuses ids
        // below 1.
        processes[name] = static_cast<pid_t>(process);
    }
    // Both members change under one lock, so a search never sees new names with old process ids.
    std::lock_guard lock(mutex_);
    applications_ = std::move(names);
    processes_ = std::move(processes);
}

// Drops the name from the list but keeps its process id. The next busNameOf() then misses and
// refreshes; if the registry still lists the name, its id is reused without another question.
void AtspiElements::forget(pid_t pid) {
    std::lock_guard lock(mutex_);
    std::erase_if(applications_, [&](const std::string& name) {
        auto process = processes_.find(name);
        return process != processes_.end() && process->second == pid;
    });
}

// Ignores foreign elements and values that aren't positive and finite. The new wait applies to the
// whole family of elements sharing this timeout.
void AtspiElements::setMessagingTimeout(const ElementRef& element, double seconds) {
    auto* own = dynamic_cast<AtspiElement*>(element.get());
    if (!own || !std::isfinite(seconds) || seconds <= 0)
        return;
    // Capping before the conversion keeps the number within int: 1000 seconds become 600000 ms.
    // Rounding up keeps a tiny wait above zero: 0.0004 seconds become 1 ms, not 0.
    own->timeout->store(static_cast<int>(std::ceil(std::min(seconds, 600.0) * 1000)));
}

std::vector<std::optional<AccessibilityValue>>
AtspiElements::attributes(const ElementRef& element, const std::vector<std::string>& names) {
    // The result has one entry per name, in the same order; an entry stays empty if its name gave
    // nothing, and a foreign element leaves them all empty.
    std::vector<std::optional<AccessibilityValue>> values(names.size());
    auto* own = dynamic_cast<AtspiElement*>(element.get());
    if (!own)
        return values;
    Reads reads{bus_, *own, {}, {}};
    for (size_t index = 0; index < names.size(); ++index)
        values[index] = reads.read(names[index]);
    // An application that answers nothing at all may have gone: look for it afresh next time.
    const bool anyAnswer = std::any_of(reads.replies.begin(), reads.replies.end(),
                                       [](const auto& entry) { return entry.second != nullptr; });
    // Needs at least one call made: if no name had a source, nothing was asked and the silence
    // says nothing about the application.
    if (own->isApplication() && !reads.replies.empty() && !anyAnswer)
        forget(own->pid);
    return values;
}

// Supports a finite double for AXValue and refuses anything else before a call is made.
bool AtspiElements::setAttribute(const ElementRef& element, std::string_view name,
                                 const AccessibilityValue& value) {
    auto* own = dynamic_cast<AtspiElement*>(element.get());
    const auto* target = std::get_if<double>(&value);
    if (!own || name != "AXValue" || !target || !std::isfinite(*target))
        return false;
    // Set answers with an empty tuple, so having a reply at all means success. The call takes over
    // the new parameters.
    return bus_.call(own->busName, own->path, propertiesInterface, "Set",
                     g_variant_new("(ssv)", valueInterface, "CurrentValue",
                                   g_variant_new_double(*target)),
                     "()", own->timeout->load()) != nullptr;
}

bool AtspiElements::performAction(const ElementRef& element, std::string_view action) {
    auto* own = dynamic_cast<AtspiElement*>(element.get());
    if (!own || action != "AXPress")
        return false;
    // Action 0 is the element's first. The application's own boolean decides the result, so an
    // answer of false counts as failure just like no answer.
    Reply reply = bus_.call(own->busName, own->path, "org.a11y.atspi.Action", "DoAction",
                            g_variant_new("(i)", 0), "(b)", own->timeout->load());
    gboolean done = FALSE;
    if (reply)
        g_variant_get(reply.get(), "(b)", &done);
    return done;
}

} // namespace platform::linux_impl
