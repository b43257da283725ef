#include "platform/linux/DisplayBackendChoice.h"

#include <gtest/gtest.h>

using platform::linux_impl::DisplayBackendChoice;

namespace {

TEST(DisplayBackendChoice, XWaylandOnlyUnderACompositorWithoutLayerShellAndWithAnXDisplay) {
    using Session = DisplayBackendChoice::Session;
    struct Case {
        const char* name;
        Session session;
        bool forceX11;
        const char* limitation; // a part of it; empty for none
    };
    const Case cases[] = {
        {"plain X11", {false, false, std::nullopt, true}, false, ""},
        {"sway: layer shell", {false, true, true, true}, false, ""},
        {"mutter with XWayland", {false, true, false, true}, true, "uses XWayland"},
        {"mutter without XWayland", {false, true, false, false}, false, "plain window"},
        // A compositor that could not be asked: GDK finds its own way, as without us.
        {"compositor unreachable", {false, true, std::nullopt, true}, false, ""},
        // The user's GDK_BACKEND wins, whatever the compositor offers.
        {"backend chosen by the user", {true, true, false, true}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choice = DisplayBackendChoice::choose(c.session);
        EXPECT_EQ(choice.forceX11, c.forceX11);
        if (*c.limitation) {
            EXPECT_TRUE(choice.limitation.starts_with("layer shell: ")) << choice.limitation;
            EXPECT_NE(choice.limitation.find(c.limitation), std::string::npos) << choice.limitation;
        } else {
            EXPECT_EQ(choice.limitation, "");
        }
    }
}

} // namespace
