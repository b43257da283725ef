// The installation check, first launch, the welcome, the login item and the reopen dialog.
#include "NotchAppTestSupport.h"
#include "platform/linux/GLibDispatch.h"
#include "platform/linux/LinuxClock.h"
#include "tests/support/TemporaryDirectory.h"

#include <chrono>
#include <glib.h>
#include <gtest/gtest.h>

using namespace app_test;
using platform::LoginItemStatus;
using testing_support::TemporaryDirectory;

namespace {

// Of the three, downloads is the place that does not count as installed.
enum class Place { applications, linkedIntoApplications, downloads };

// A controller whose bundle lies in a temporary applications folder, behind a link into it, or
// in a downloads folder.
class LaunchFixture : public AppFixture {
public:
    // The base class builds the controller before this body runs, and the bundle is set
    // afterwards. Nothing is launched here, unlike in the commands tests' fixtures, so a test can
    // still prepare the defaults, the login item and the trust that the launch will read.
    // realServices is handed to the base class and lets a test put real services in place of
    // fakes.
    explicit LaunchFixture(Place place = Place::applications,
                           std::vector<std::string> arguments = {"noctavel"},
                           const std::function<void(platform::Services&)>& realServices = {})
        : AppFixture(std::move(arguments), {plainScreen()}, realServices) {
        const auto applications = folder.path() / "lib";
        std::filesystem::create_directories(applications / "Noctavel");
        std::filesystem::create_directories(folder.path() / "Downloads" / "Noctavel");
        // The link lies outside "lib" while its target lies inside, so this copy counts as
        // installed once the link is resolved.
        std::filesystem::create_directory_symlink(applications / "Noctavel",
                                                  folder.path() / "Noctavel-link");
        // An applications folder reached through a link is resolved as well.
        std::filesystem::create_directory_symlink(applications, folder.path() / "lib-link");
        std::filesystem::path bundle;
        switch (place) {
        case Place::applications:
            bundle = applications / "Noctavel";
            break;
        case Place::linkedIntoApplications:
            bundle = folder.path() / "Noctavel-link";
            break;
        case Place::downloads:
            bundle = folder.path() / "Downloads" / "Noctavel";
            break;
        }
        // The folder is passed as "lib-link" and never as "lib", so even the plain case needs the
        // folder's own link resolved. The second folder is not expected to exist and must not
        // disturb the check.
        app->setInstallation(bundle, {folder.path() / "lib-link", "/nonexistent/opt"});
    }

    // Looks through all dialogs shown so far, as the welcome need not be the only one.
    bool welcomeShown() const {
        for (const auto& dialog : fake.dialogs.shown)
            if (dialog.message == "Welcome to Noctavel")
                return true;
        return false;
    }

    TemporaryDirectory folder;
};

} // namespace

TEST(NotchAppFirstLaunch, InstalledMeansInsideAnApplicationsFolderLinksResolved) {
    // Each temporary fixture lives to the end of its statement, so its folder is still there
    // during the check.
    EXPECT_TRUE(LaunchFixture(Place::applications).app->isInstalledInApplications());
    EXPECT_TRUE(LaunchFixture(Place::linkedIntoApplications).app->isInstalledInApplications());
    EXPECT_FALSE(LaunchFixture(Place::downloads).app->isInstalledInApplications());

    LaunchFixture prefix;
    // "lib-other" starts with "lib" but is another folder.
    std::filesystem::create_directories(prefix.folder.path() / "lib-other" / "Noctavel");
    // Replaces the installation set by the constructor. A plain comparison of strings would accept
    // this path, since it begins with that of "lib"; the check has to respect whole folder names.
    prefix.app->setInstallation(prefix.folder.path() / "lib-other" / "Noctavel",
                                {prefix.folder.path() / "lib"});
    EXPECT_FALSE(prefix.app->isInstalledInApplications());
}

TEST(NotchAppFirstLaunch, LaunchCases) {
    struct Case {
        const char* name;
        Place place;
        // Whether an earlier launch has left its "didShowWelcome" mark.
        bool shownBefore;
        std::vector<std::string> arguments;
        LoginItemStatus loginBefore;
        bool welcome;
        // The number of times the login item was asked to register.
        int registrations;
        bool quits; // the welcome of a copy outside the applications folders ends the run
    };
    const auto plain = std::vector<std::string>{"noctavel"};
    const auto atLogin = std::vector<std::string>{"noctavel", "--start-at-login"};
    const auto traced = std::vector<std::string>{"noctavel", "--diagnostics"};
    // An installed copy shows the welcome until the mark is set; a copy elsewhere shows it at each
    // launch and then quits. --diagnostics suppresses the welcome in both places, so the copy in
    // downloads keeps running. Registration happens on an installed copy's first launch, unless
    // approval is already pending. --start-at-login asks for it as well, even from downloads and
    // after the first launch.
    const std::vector<Case> cases{
        {"first launch installed", Place::applications, false, plain,
         LoginItemStatus::notRegistered, true, 1, false},
        {"first launch through a link", Place::linkedIntoApplications, false, plain,
         LoginItemStatus::notRegistered, true, 1, false},
        {"first launch, approval pending", Place::applications, false, plain,
         LoginItemStatus::requiresApproval, true, 0, false},
        {"second launch installed", Place::applications, true, plain, LoginItemStatus::enabled,
         false, 0, false},
        {"from downloads", Place::downloads, false, plain, LoginItemStatus::notRegistered, true, 0,
         true},
        {"from downloads again", Place::downloads, true, plain, LoginItemStatus::notRegistered,
         true, 0, true},
        {"start at login, second launch", Place::applications, true, atLogin,
         LoginItemStatus::notRegistered, false, 1, false},
        {"start at login from downloads", Place::downloads, true, atLogin,
         LoginItemStatus::notRegistered, true, 1, true},
        {"diagnostics, first launch", Place::applications, false, traced,
         LoginItemStatus::notRegistered, false, 1, false},
        {"diagnostics from downloads", Place::downloads, false, traced,
         LoginItemStatus::notRegistered, false, 0, false},
    };
    for (const auto& c : cases) {
        LaunchFixture f(c.place, c.arguments);
        // The mark and the login status have to be in place before launch(), which acts on both.
        if (c.shownBefore)
            f.fake.defaults.setValue("didShowWelcome", true);
        f.fake.loginItem.current = c.loginBefore;
        f.launch();
        EXPECT_EQ(f.welcomeShown(), c.welcome) << c.name;
        EXPECT_EQ(f.fake.loginItem.registrations, c.registrations) << c.name;
        EXPECT_EQ(f.fake.application.terminations, c.quits ? 1 : 0) << c.name;
        const bool installed = c.place != Place::downloads;
        // An installed copy sets the mark even when --diagnostics kept the welcome away. A copy in
        // downloads does not set it, so after the folder is moved the first launch from there
        // still counts as a first launch.
        EXPECT_EQ(f.fake.defaults.value("didShowWelcome").has_value(), installed || c.shownBefore)
            << c.name;
        // Outside the applications folders the text explains the move, and quitting is the one
        // button offered.
        if (c.welcome && !installed) {
            EXPECT_EQ(f.fake.dialogs.shown.back().informativeText,
                      "Move the Noctavel folder into ~/.local/lib or /opt, then open it from "
                      "there.");
            EXPECT_EQ(f.fake.dialogs.shown.back().buttons,
                      (std::vector<std::string>{"Quit Noctavel"}));
        }
    }
}

TEST(NotchAppFirstLaunch, AFailedRegistrationIsTracedAndShown) {
    LaunchFixture f(Place::applications, {"noctavel", "--diagnostics"});
    // With a failure set, the fake refuses the registration that a first launch attempts. The same
    // text is expected in the trace and in the alert's detail.
    f.fake.loginItem.failure = "The autostart folder is not writable";
    // Captured around launch() alone, as the registration and its trace belong to the launch.
    testing::internal::CaptureStdout();
    f.launch();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("login item registration: The autostart folder is not writable\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("login item status: 0\n"), std::string::npos) << out;
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Couldn’t update login item");
    EXPECT_EQ(f.app->notch().alert->detail, "The autostart folder is not writable");
}

TEST(NotchAppFirstLaunch, InstalledCopyGreetsOnceTheNotchCanBeSeen) {
    LaunchFixture f;
    // With the mark set there is no welcome, so nothing holds the greeting back but the notch not
    // being ready.
    f.fake.defaults.setValue("didShowWelcome", true);
    f.launch();
    // Directly after the launch the greeting may still be waiting or may already be up; both are
    // right. A tenth of a second later it has to be up and no longer pending.
    EXPECT_TRUE(f.app->state().launchConfirmationPending || f.app->notch().alert);
    f.run(0.1);
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Okey, then.");
    // Nothing is playing and trust has not been given here. The next test has both and gets the
    // text about clicking the notch.
    EXPECT_EQ(f.app->notch().alert->detail, "Play some music or a podcast to see the controls.");
    EXPECT_FALSE(f.app->notch().alert->symbol);
    EXPECT_FALSE(f.app->state().launchConfirmationPending);
    // Outlasts the 2.2 s for which the greeting stays. The further second shows that it does not
    // come back.
    f.run(3);
    EXPECT_FALSE(f.app->notch().alert); // 2.2 seconds, and never again
    f.run(1);
    EXPECT_FALSE(f.app->notch().alert);
}

TEST(NotchAppFirstLaunch, GreetingWaitsForTheWelcomeAndTheMenuBar) {
    LaunchFixture f;
    // Runs while the dialog is open, inside launch(), so time passes for the controller during the
    // welcome. The greeting has to be held back for that whole time.
    f.fake.dialogs.whileShown = [&] {
        f.run(0.2);
        EXPECT_FALSE(f.app->notch().alert) << "greeted while the welcome is open";
    };
    f.fake.accessibility.trusted = true;
    f.launch();
    ASSERT_TRUE(f.welcomeShown());
    // Cleared so that a later dialog would not run the check above, which holds for the welcome
    // alone.
    f.fake.dialogs.whileShown = nullptr;
    // Without room in the menu bar the greeting is put off, not dropped: it appears once the fit
    // is expanded again.
    f.app->updateMenuBarFit(MenuBarFit::compact);
    f.run(0.2);
    EXPECT_FALSE(f.app->notch().alert);
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    f.app->applyMedia(song());
    f.run(0.2);
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->detail, "Click the notch for playback controls.");
}

// Under the real main loop the panel's first frames can come before the welcome's hop has run:
// the greeting still waits until the welcome is closed.
TEST(NotchAppFirstLaunch, GreetingWaitsForTheWelcomeUnderTheRealMainLoop) {
    // The real queues and clock; they outlive the controller and its handles.
    platform::linux_impl::GLibDispatch mainLoop;
    platform::linux_impl::LinuxClock clock;
    // Only the dispatch queues and the clock are real; dialogs, trust and the login item remain
    // fakes, so the welcome can still be observed through whileShown.
    LaunchFixture f(Place::applications, {"noctavel"}, [&](platform::Services& services) {
        services.dispatch = &mainLoop;
        services.clock = &clock;
    });
    f.fake.accessibility.trusted = true;
    int welcomes = 0;
    bool greetedBeforeItClosed = false;
    // Notes what it sees and leaves the judgement to the end. An alert present while the welcome
    // is open means that the greeting came too early.
    f.fake.dialogs.whileShown = [&] {
        ++welcomes;
        greetedBeforeItClosed = f.app->notch().alert.has_value();
    };
    // Called directly, without the fixture's launch(), so that the loop below alone decides how
    // frames and main-loop turns follow each other.
    f.app->didFinishLaunching();
    // Frames and main-loop turns alternate, a frame first, as GTK's frame clock may have it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both conditions are needed. Stopping at the first alert would end the loop before the
    // welcome had opened if the greeting came too early, and the check on the order would then
    // have seen nothing.
    while ((welcomes == 0 || !f.app->notch().alert) &&
           std::chrono::steady_clock::now() < deadline) {
        f.link()->tick(clock.mediaTime());
        // FALSE makes the call return at once when no source is ready, so the frames keep coming.
        g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_EQ(welcomes, 1);
    EXPECT_FALSE(greetedBeforeItClosed);
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Okey, then.");
}

TEST(NotchAppFirstLaunch, WelcomeTextsAndButtons) {
    struct Case {
        bool trusted;
        LoginItemStatus status;
        std::string text;
        std::vector<std::string> buttons;
    };
    const std::string trustedText = "Play something to see it at the top of the screen. Click to "
                                    "expand, or right-click for settings, timers, and player "
                                    "connections.";
    const std::string untrustedText = "Allow playback controls so Noctavel can read and control "
                                      "your players. Then play something to see it at the top of "
                                      "the screen.";
    // The text is put together from two parts. Trust chooses the first; the login status adds this
    // paragraph when the item is enabled, the next one when approval is pending, and nothing for
    // notRegistered or notFound.
    const std::string opens =
        "\n\nNoctavel opens when you sign in. You can turn this off in Startup Applications.";
    const std::string allow =
        "\n\nAllow Noctavel in Startup Applications to open it when you sign in.";
    // The buttons follow the same two inputs: trust decides between "Continue" and the pair with
    // "Later", and a pending approval appends "Startup Applications…" at the end.
    const std::vector<Case> cases{
        {true, LoginItemStatus::notRegistered, trustedText, {"Continue"}},
        {true, LoginItemStatus::enabled, trustedText + opens, {"Continue"}},
        {true,
         LoginItemStatus::requiresApproval,
         trustedText + allow,
         {"Continue", "Startup Applications…"}},
        {false, LoginItemStatus::notFound, untrustedText, {"Allow Playback Controls", "Later"}},
        {false,
         LoginItemStatus::requiresApproval,
         untrustedText + allow,
         {"Allow Playback Controls", "Later", "Startup Applications…"}},
    };
    for (const auto& c : cases) {
        LaunchFixture f;
        f.fake.accessibility.trusted = c.trusted;
        f.fake.loginItem.current = c.status;
        // Opened from the menu without a launch, because a first launch would register the login
        // item and change the status under test.
        ASSERT_TRUE(f.choose("Getting Started…"));
        ASSERT_EQ(f.fake.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.fake.dialogs.shown[0].message, "Welcome to Noctavel");
        EXPECT_EQ(f.fake.dialogs.shown[0].informativeText, c.text);
        EXPECT_EQ(f.fake.dialogs.shown[0].buttons, c.buttons);
        // The flag has to be reset once the dialog closes, since reopen() does nothing while a
        // dialog is open.
        EXPECT_FALSE(f.app->state().showingAppDialog);
    }
}

TEST(NotchAppFirstLaunch, WelcomeAnswers) {
    struct Case {
        bool trusted;
        // An index into the buttons of the welcome, so its meaning depends on trust: 1 is "Later"
        // without trust but "Startup Applications…" with it.
        int button;
        int trustRequests;
        int settingsOpened;
    };
    const std::vector<Case> cases{
        {false, 0, 1, 0}, // Allow Accessibility
        {false, 1, 0, 0}, // Later
        {false, 2, 0, 1}, // Startup Applications…
        {true, 0, 0, 0},  // Continue
        {true, 1, 0, 1},  // Startup Applications…
    };
    for (const auto& c : cases) {
        LaunchFixture f;
        f.fake.accessibility.trusted = c.trusted;
        // A pending approval is what adds the "Startup Applications…" button; without it the last
        // index of each group would name no button.
        f.fake.loginItem.current = LoginItemStatus::requiresApproval;
        // Queued beforehand, because the dialog opens and is answered inside choose().
        f.fake.dialogs.answer(c.button);
        ASSERT_TRUE(f.choose("Getting Started…"));
        EXPECT_EQ(f.fake.accessibility.trustRequests, c.trustRequests) << c.button;
        EXPECT_EQ(f.fake.loginItem.settingsOpened, c.settingsOpened) << c.button;
        // In contrast to a copy in downloads, an installed one keeps running whichever button is
        // chosen.
        EXPECT_EQ(f.fake.application.terminations, 0);
    }
}

TEST(NotchAppFirstLaunch, LoginItemChanges) {
    LaunchFixture f;
    // A request that already matches the status succeeds without touching the login item, which
    // the counts of 0 removals here and 1 registration below confirm.
    EXPECT_TRUE(f.app->setStartAtLogin(false)); // nothing to remove
    EXPECT_EQ(f.fake.loginItem.unregistrations, 0);
    EXPECT_TRUE(f.app->setStartAtLogin(true));
    EXPECT_EQ(f.fake.loginItem.current, LoginItemStatus::enabled);
    EXPECT_TRUE(f.app->setStartAtLogin(true)); // already on
    EXPECT_EQ(f.fake.loginItem.registrations, 1);

    // The menu item switches between the two states: enabled becomes notRegistered here, and the
    // second choice turns it on again.
    ASSERT_TRUE(f.choose("Start at Login"));
    EXPECT_EQ(f.fake.loginItem.current, LoginItemStatus::notRegistered);
    ASSERT_TRUE(f.choose("Start at Login"));
    EXPECT_EQ(f.fake.loginItem.current, LoginItemStatus::enabled);

    // Stays set for the following calls. The item is enabled at this point, so turning it off is a
    // real attempt that can fail.
    f.fake.loginItem.failure = "autostart: Permission denied";
    EXPECT_FALSE(f.app->setStartAtLogin(false));
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Couldn’t update login item");
    EXPECT_EQ(f.app->notch().alert->detail, "autostart: Permission denied");
    EXPECT_EQ(f.app->notch().alert->symbol, "exclamationmark.circle");

    // Waiting for the user's approval is no error, and the menu item opens the settings.
    f.fake.clock.advance(0.5); // an alert raised from now on differs from the one shown
    const auto shown = f.app->notch().alert;
    f.fake.loginItem.current = LoginItemStatus::requiresApproval;
    // The result is still false, as the item is not in effect, but the alert stays the one from
    // before.
    EXPECT_FALSE(f.app->setStartAtLogin(true));
    EXPECT_EQ(f.app->notch().alert, shown);
    // Taken as a starting point, since the check below concerns what the menu item adds and not
    // the total so far.
    const int attempts = f.fake.loginItem.registrations;
    // The title differs from "Start at Login" while approval is pending. Choosing it opens the
    // settings and does not try to register again.
    ASSERT_TRUE(f.choose("Approve in Startup Applications…"));
    EXPECT_EQ(f.fake.loginItem.settingsOpened, 1);
    EXPECT_EQ(f.fake.loginItem.registrations, attempts);
}

TEST(NotchAppFirstLaunch, AppControlsOffersSetupShowOrDone) {
    struct Case {
        const char* name;
        Place place;
        bool trusted;
        MenuBarFit fit;
        // The label expected on the dialog's first button, which also tells the checks below what
        // pressing it should do.
        std::string first;
    };
    // Missing trust or a copy outside the applications folders leads to the setup even when the
    // notch has room. With both in order, the room in the menu bar decides between "Show Notch"
    // and "Done".
    const std::vector<Case> cases{
        {"not trusted", Place::applications, false, MenuBarFit::expanded, "Get Started…"},
        {"not installed", Place::downloads, true, MenuBarFit::expanded, "Get Started…"},
        {"ready", Place::applications, true, MenuBarFit::expanded, "Show Notch"},
        {"no room", Place::applications, true, MenuBarFit::compact, "Done"},
    };
    for (const auto& c : cases) {
        LaunchFixture f(c.place);
        f.fake.accessibility.trusted = c.trusted;
        f.app->updateMenuBarFit(c.fit);
        // Hidden first, so that "Show Notch" has something to undo and the check of the hidden
        // state below means something.
        ASSERT_TRUE(f.choose("Hide Notch"));
        // Presses the first button, whatever its label is in this case.
        f.fake.dialogs.answer(0);
        f.app->reopen();
        ASSERT_FALSE(f.fake.dialogs.shown.empty()) << c.name;
        const auto& dialog = f.fake.dialogs.shown[0];
        EXPECT_EQ(dialog.message, "Noctavel");
        EXPECT_EQ(dialog.informativeText, "Quit Noctavel before moving it to the Trash.");
        EXPECT_EQ(dialog.buttons, (std::vector<std::string>{c.first, "Quit Noctavel"})) << c.name;
        // The checkbox belongs to an existing login item, and none is registered here.
        EXPECT_FALSE(dialog.checkbox);
        // Compares two truth values, so the welcome must follow "Get Started…" and must also stay
        // away after the other labels.
        EXPECT_EQ(f.fake.dialogs.shown.size() == 2 &&
                      f.fake.dialogs.shown[1].message == "Welcome to Noctavel",
                  c.first == "Get Started…")
            << c.name;
        // Checked in both directions as well: "Done" and "Get Started…" must not bring up the
        // expanded notch.
        EXPECT_EQ(!f.app->state().hidden && f.app->state().manuallyExpanded,
                  c.first == "Show Notch")
            << c.name;
        EXPECT_FALSE(f.app->state().showingAppDialog);
    }
}

// Without a notch, "Show Notch" is the way back to a player paused long enough ago that its item
// has left the pill.
TEST(NotchAppFirstLaunch, ShowNotchWithoutANotchBringsBackThePausedPlayer) {
    LaunchFixture f;
    f.fake.workspace.add(42, "com.spotify.client", "Spotify");
    f.fake.accessibility.trusted = true;
    f.launch();
    // Lets the count of dialogs below cover reopen() alone.
    f.fake.dialogs.shown.clear(); // the first launch's welcome
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    // Playing and then paused, so that there is a player to remember once its item has left.
    f.app->applyMedia(song("a", true));
    f.app->applyMedia(song("a", false));
    // Longer than the 6 s for which a paused item stays. The notch is then empty, but the
    // controller still keeps the item in pausedMedia.
    f.run(6.5);
    ASSERT_FALSE(f.app->notch().media());
    ASSERT_TRUE(f.app->state().pausedMedia);

    f.fake.dialogs.answer(0);
    f.app->reopen();
    ASSERT_EQ(f.fake.dialogs.shown.size(), 1u);
    ASSERT_EQ(f.fake.dialogs.shown[0].buttons.front(), "Show Notch");
    // The item comes back from pausedMedia, with the same identity and still paused; showing it
    // does not start playback.
    ASSERT_TRUE(f.app->notch().media());
    EXPECT_EQ(f.app->notch().media()->identity, "a");
    EXPECT_FALSE(f.app->notch().media()->playing);
    // Gives the panel time to appear before its visibility is checked.
    f.run(1);
    EXPECT_TRUE(f.panel->visible());
    EXPECT_TRUE(f.app->notch().expanded);
}

TEST(NotchAppFirstLaunch, QuittingFromAppControls) {
    struct Case {
        const char* name;
        LoginItemStatus status;
        // The status also decides whether the dialog has the checkbox: every status in the table
        // except notRegistered offers it.
        bool checkboxOn;
        std::optional<std::string> failure;
        bool quits;
        LoginItemStatus after;
    };
    // Quitting goes ahead in every case but the one where the requested removal fails. An item
    // that still awaits approval can be removed as well and ends as notRegistered.
    const std::vector<Case> cases{
        {"plain quit",
         LoginItemStatus::notRegistered,
         false,
         {},
         true,
         LoginItemStatus::notRegistered},
        {"keep login item", LoginItemStatus::enabled, false, {}, true, LoginItemStatus::enabled},
        {"turn it off", LoginItemStatus::enabled, true, {}, true, LoginItemStatus::notRegistered},
        {"turn off a disabled one",
         LoginItemStatus::requiresApproval,
         true,
         {},
         true,
         LoginItemStatus::notRegistered},
        {"cannot turn it off", LoginItemStatus::enabled, true, "Read-only file system", false,
         LoginItemStatus::enabled},
    };
    for (const auto& c : cases) {
        LaunchFixture f;
        f.fake.loginItem.current = c.status;
        f.fake.loginItem.failure = c.failure;
        // Answers are taken in order. This one presses "Quit Noctavel", the second button, with
        // the checkbox as the case sets it.
        f.fake.dialogs.answer(1, {}, c.checkboxOn);
        // Needed just for the failing removal; in the other cases no second dialog appears and
        // this answer goes unused.
        f.fake.dialogs.answer(0); // "Open Startup Applications" when it is asked
        f.app->reopen();
        const bool offered = c.status != LoginItemStatus::notRegistered;
        EXPECT_EQ(f.fake.dialogs.shown[0].checkbox.has_value(), offered) << c.name;
        if (offered)
            EXPECT_EQ(*f.fake.dialogs.shown[0].checkbox, "Turn off Start at Login");
        EXPECT_EQ(f.fake.application.terminations, c.quits ? 1 : 0) << c.name;
        // Without the checkbox, quitting leaves the login item alone: "keep login item" is still
        // enabled afterwards.
        EXPECT_EQ(f.fake.loginItem.current, c.after) << c.name;
        // The run goes on after a failed removal, and a second dialog points to the settings. Its
        // first button opens them and does not quit either.
        if (!c.quits) {
            ASSERT_EQ(f.fake.dialogs.shown.size(), 2u);
            EXPECT_EQ(f.fake.dialogs.shown[1].message, "Couldn’t turn off Start at Login");
            EXPECT_EQ(f.fake.dialogs.shown[1].informativeText,
                      "Turn off Noctavel in Startup Applications, then quit the app.");
            EXPECT_EQ(f.fake.dialogs.shown[1].buttons,
                      (std::vector<std::string>{"Open Startup Applications", "Cancel"}));
            EXPECT_EQ(f.fake.loginItem.settingsOpened, 1);
        }
    }
}

TEST(NotchAppFirstLaunch, ReopeningWhileADialogIsOpenDoesNothing) {
    LaunchFixture f;
    int nested = 0;
    // Calls reopen() from inside the open welcome. The counter limits this to the first dialog: if
    // reopen() did show another, the callback would not nest without end, and the count of dialogs
    // below would report it.
    f.fake.dialogs.whileShown = [&] {
        if (nested++ == 0)
            f.app->reopen();
    };
    ASSERT_TRUE(f.choose("Getting Started…"));
    EXPECT_EQ(f.fake.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.fake.dialogs.shown[0].message, "Welcome to Noctavel");
}
