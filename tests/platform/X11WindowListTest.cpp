#include "platform/linux/X11WindowList.h"

#include "tests/platform/PrivateXServer.h"

#include <gtest/gtest.h>

using platform::Rect;
using platform::WindowInfo;
using platform::linux_impl::X11WindowList;
using namespace testing_support;

namespace {

// The desktop's window manager played by the test: it lists the windows on the root window.
class X11WindowListTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateXServer::binary())
            GTEST_SKIP() << "Xvfb (Debian xvfb) is needed";
        ASSERT_TRUE(x.ready());
        ::setenv("DISPLAY", x.display().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("DISPLAY"); }

    // Bottom to top, the way the window manager keeps the list.
    void stack(const std::vector<xcb_window_t>& bottomToTop) {
        x.setWords(x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, bottomToTop);
    }

    PrivateXServer x;
};

TEST_F(X11WindowListTest, ListsVisibleWindowsFrontToBack) {
    auto editor = x.window(10, 20, 300, 200, 100u);
    auto panel = x.window(0, 0, 1280, 30, 200u);
    x.setAtoms(panel, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    x.setWords(panel, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, {0x80000000u});
    // A client inside a decorated frame: its bounds are the client's, in root coordinates.
    auto frame = x.window(100, 100, 410, 330, std::nullopt);
    auto framed = x.window(5, 25, 400, 300, 300u, frame);
    x.setWords(framed, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, {0xffffffffu});
    auto player = x.window(0, 0, 1280, 800, std::nullopt);
    x.setAtoms(player, "_NET_WM_STATE", {"_NET_WM_STATE_FULLSCREEN"});

    auto minimised = x.window(0, 0, 50, 50, 400u);
    x.setAtoms(minimised, "_NET_WM_STATE", {"_NET_WM_STATE_HIDDEN"});
    auto otherWorkspace = x.window(0, 0, 50, 50, 500u, 0, false);
    auto desktop = x.window(0, 0, 1280, 800, 600u);
    x.setAtoms(desktop, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
    const xcb_window_t destroyed = 0x7fffff;

    X11WindowList list;
    EXPECT_EQ(list.statusWindowLevel(), 25);
    EXPECT_FALSE(list.onScreenWindows()) << "no window manager list yet";

    stack({desktop, player, editor, minimised, destroyed, otherWorkspace, framed, panel});
    const std::vector<WindowInfo> expected{
        {25, 0x80000000u / double(0xffffffffu), 200, Rect{0, 0, 1280, 30}},
        {0, 1.0, 300, Rect{105, 125, 400, 300}},
        {0, std::nullopt, 100, Rect{10, 20, 300, 200}},
        {0, std::nullopt, std::nullopt, Rect{0, 0, 1280, 800}},
    };
    EXPECT_EQ(list.onScreenWindows(), expected);

    // The list follows the window manager: a raised window comes first.
    stack({desktop, player, framed, panel, editor});
    auto windows = list.onScreenWindows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 4u);
    EXPECT_EQ(windows->front().ownerPid, 100);
}

TEST_F(X11WindowListTest, ALongListKeepsEveryWindowInOrder) {
    std::vector<xcb_window_t> bottomToTop;
    for (uint32_t i = 0; i < 200; ++i)
        bottomToTop.push_back(x.window(static_cast<int>(i), 0, 10, 10, 1000 + i));
    stack(bottomToTop);
    X11WindowList list;
    auto windows = list.onScreenWindows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 200u);
    for (size_t i = 0; i < windows->size(); ++i)
        EXPECT_EQ((*windows)[i].ownerPid, static_cast<pid_t>(1199 - i)) << i;
}

TEST_F(X11WindowListTest, AnUnchangedDesktopIsAnsweredFromTheLastReadUntilAWindowChanges) {
    auto editor = x.window(10, 20, 300, 200, 100u);
    auto frame = x.window(100, 100, 650, 430, std::nullopt);
    auto player = x.window(5, 25, 640, 400, 200u, frame);
    stack({player, editor});
    X11WindowList list;
    auto windows = list.onScreenWindows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2u);

    // A client's own property that moves no window is not watched: the last read stands.
    x.setWords(editor, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, {0u});
    EXPECT_EQ(list.onScreenWindows(), windows);

    // Going full screen: the window manager resizes the frame, and the list is read again.
    x.place(frame, 0, 0, 1280, 800);
    x.place(player, 0, 0, 1280, 800);
    windows = list.onScreenWindows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ(windows->back().bounds, (Rect{0, 0, 1280, 800}));
    EXPECT_EQ(windows->front().alpha, 0.0) << "read again as a whole";

    // A window unmapped (minimised, another workspace) leaves the list at once.
    x.unmap(editor);
    windows = list.onScreenWindows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 1u);
    EXPECT_EQ(windows->front().ownerPid, 200);
}

TEST_F(X11WindowListTest, TheCountOfChangesMovesWithEveryWindowChange) {
    auto editor = x.window(10, 20, 300, 200, 100u);
    stack({editor});
    X11WindowList list;
    EXPECT_FALSE(list.changeCount()) << "nothing read yet";
    ASSERT_TRUE(list.onScreenWindows());
    const auto count = list.changeCount();
    ASSERT_TRUE(count);
    EXPECT_EQ(list.changeCount(), count) << "nothing changed";

    x.place(editor, 50, 60, 300, 200);
    const auto moved = list.changeCount();
    ASSERT_TRUE(moved);
    EXPECT_NE(moved, count);
    auto windows = list.onScreenWindows();
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->front().bounds, (Rect{50, 60, 300, 200})) << "and the next read is fresh";
    EXPECT_EQ(list.changeCount(), moved);

    // Told nobody will ask for a while, it stops following the desktop and keeps no answer.
    list.stopFollowingChanges();
    EXPECT_FALSE(list.changeCount());
    x.place(editor, 70, 80, 300, 200);
    windows = list.onScreenWindows();
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->front().bounds, (Rect{70, 80, 300, 200}));
    const auto followingAgain = list.changeCount();
    ASSERT_TRUE(followingAgain) << "a read follows the desktop again";
    x.place(editor, 90, 80, 300, 200);
    EXPECT_NE(list.changeCount(), followingAgain);
}

TEST_F(X11WindowListTest, NoDisplayNoList) {
    stack({x.window(0, 0, 10, 10, 1u)});
    {
        ::unsetenv("DISPLAY");
        X11WindowList list;
        EXPECT_FALSE(list.onScreenWindows());
    }
    ::setenv("DISPLAY", x.display().c_str(), 1);
    X11WindowList list;
    ASSERT_TRUE(list.onScreenWindows());
    // The server going away leaves no list and no crash.
    x.kill();
    EXPECT_FALSE(list.onScreenWindows());
    EXPECT_FALSE(list.onScreenWindows());
}

} // namespace
