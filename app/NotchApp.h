#pragma once

#include "activities/Activities.h"
#include "app/ArtworkLoader.h"
#include "app/ArtworkMemory.h"
#include "app/ChromeBrowser.h"
#include "app/MenuBarFit.h"
#include "app/NotchAppView.h"
#include "app/PanelPlacement.h"
#include "app/PlaybackCommands.h"
#include "app/QuietReading.h"
#include "app/StatusMenu.h"
#include "app/StatusMenuFacts.h"
#include "media/MediaSource.h"
#include "media/PowerStatus.h"
#include "model/MediaItem.h"
#include "model/PlaybackCommand.h"
#include "notch/NotchView.h"
#include "platform/Application.h"
#include "platform/Dispatch.h"
#include "platform/LoginItem.h"
#include "platform/Menus.h"
#include "platform/PanelWindow.h"
#include "platform/PlaybackNotifications.h"
#include "platform/Subscription.h"
#include "platform/URLLoading.h"
#include "platform/Workspace.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one controller of the running application: it owns the services, the panel and the parts
// that do the work (the artwork loader, the playback commands), wires the view's callbacks,
// observes the desktop and drives two loops on the main thread: the refresh (once a second:
// power, output, finished timers, menu bar, full screen, one media read) and the frame loop
// (once per display frame while anything is on screen).
//
// Everything here runs on the main thread. Media reads run on the media queue, menu-bar and
// full-screen scans on queues of their own; their results come back by an asynchronous hop to
// the main queue (onMainThread). Callbacks hold the controller weakly, so make it with make()
// and keep the returned pointer for the whole run.
//
// The operations live in one source file per concern: NotchAppLaunch.cpp (launch, refresh,
// lock, URLs, termination), NotchAppPresentation.cpp (what the notch shows), NotchAppPanel.cpp
// (placement and the frame loop), NotchAppMenuBar.cpp (menu-bar room and full screen),
// NotchAppMenus.cpp (the status menu, the sound menu and their actions), NotchAppFirstLaunch.cpp
// (installation check, welcome, login item, the reopen dialog). The commands and seeks are
// PlaybackCommands', the artwork and player icons ArtworkLoader's.
class NotchApp : public platform::ApplicationDelegate,
                 public std::enable_shared_from_this<NotchApp>,
                 private PlaybackCommands::Host {
public:
    // `arguments` are the process's, argument 0 included: they decide tracing, "--expanded" and
    // "--start-at-login".
    static std::shared_ptr<NotchApp> make(const std::vector<std::string>& arguments);
    ~NotchApp() override;
    NotchApp(const NotchApp&) = delete;
    NotchApp& operator=(const NotchApp&) = delete;

    // ---- Application delegate ----
    void didFinishLaunching() override;
    void willTerminate() override;
    void openURLs(const std::vector<std::string>& urls) override;
    void reopen() override;

    // ---- What the reads report ----
    // A media read's answer (none: no player is reporting).
    void applyMedia(std::optional<MediaItem> item);
    // Reads the players now, unless a read is in flight.
    void refreshMedia() override;
    // How much of the menu bar beside the notch is free.
    void updateMenuBarFit(MenuBarFit fit);
    // Measures that room again now (the refresh does every second).
    void refreshMenuBarClearance();

    // ---- What the user chooses ----
    // The status menu as it is now, its rows bound to their actions.
    platform::Menu statusMenu();
    // The status menu's connection rows, which it offers only where they apply.
    void connectDesktop(const std::string& bundleIdentifier);
    void connectIINA();
    void setUpChrome();
    // Whether the login item is in the wanted state afterwards.
    bool setStartAtLogin(bool enabled);

    // ---- What can be read ----
    // What is shown, and the few decisions behind it.
    const NotchView& notch() const { return notch_; }
    NotchAppView state() const;
    const ArtworkMemory& artworkMemory() const { return artwork_->memory(); }
    bool isInstalledInApplications() const;

    // ---- Settings ----
    // The reader of the players, for settings of its own.
    MediaSource& mediaSource() { return *mediaSource_; }
    // Where the running program's bundle is and the folders applications are installed in, the
    // user's first; found from the process at start, and pointed elsewhere by tests.
    void setInstallation(std::filesystem::path bundle,
                         std::vector<std::filesystem::path> applicationDirectories);

private:
    // A paused item stays on screen this long after it stopped playing.
    static constexpr double pausedMediaHold = 6;
    // The unlock padlock starts this long after the session unlocks, once the locker is gone.
    static constexpr double unlockDelay = 0.18;
    static constexpr double alertDuration = 4.5;
    static constexpr double refreshInterval = 1.0;
    // A workspace switch animates: the windows it shows are checked again this much later.
    static constexpr double workspaceRecheckDelay = 0.3;

    explicit NotchApp(const std::vector<std::string>& arguments);

    std::weak_ptr<NotchApp> weak() { return weak_from_this(); }
    double mediaTime() const;
    // Writes one trace line (callers test `trace_` first).
    void report(std::string_view line) const;

    // ---- Launch, refresh, lock and notifications (NotchAppLaunch.cpp) ----
    void installViewCallbacks();
    void installObservers();
    void removeObservers();
    void refresh();
    void startHousekeeping();
    // Moves the refresh onto the ticks of a countdown on show, so both share a wake-up.
    void refreshWithClockTexts();
    // With nothing shown, the refresh moves to the media queue and the main thread sleeps until
    // a player, the power adapter or the audio output changes, or anything asks for frames.
    bool nothingShown() const;
    void restIfNothingShown();
    void wakeFromRest();
    void updateActivities();
    void postAlert(std::string title, std::string detail, std::optional<std::string> symbol,
                   double duration = alertDuration);
    void wakeFrameLoop() override;
    bool framesRunning() const;
    void sessionLockChanged(bool locked);
    void screenUnlocked();
    void receiveSpotifyNotification(const platform::UserInfo& userInfo);

    // ---- Presentation (NotchAppPresentation.cpp) ----
    void holdPausedMedia();
    void rememberPausedMedia(const MediaItem& item);
    void revealPausedMediaUnderPointer();
    // Shows the remembered paused item again for another hold.
    void revealPausedMedia();
    static bool stillRunning(const platform::RunningApplication& application,
                             const std::vector<platform::RunningApplication>& running);
    void followPointerForPausedMedia();
    void logMedia(const MediaItem& item);
    // Puts a loaded picture on the shown item; false when nothing is shown.
    bool showArtwork(platform::ImageRef image);
    void openPlayer();

    // ---- The playback commands' host ----
    void playbackShownChanged() override;
    void alert(std::string title, std::string detail, std::string symbol) override;
    void holdPausedItem() override;

    // ---- Panel and frame loop (NotchAppPanel.cpp) ----
    void positionPanel();
    void applyPlacement(const PanelPlacement& placement);
    void makeDisplayLink(const platform::Screen& screen);
    void frame(double targetTimestamp);
    // The panel takes clicks exactly over the notch; changed only when it differs.
    void setPanelAcceptsMouse(bool accepts);
    void hidePanelNow();
    // With nothing moving the display link stops; a pointer move near the panel, a deadline
    // (an alert's end, a paused item's hold) or a clock text's next second brings frames back.
    void restFrameLoop();
    void followPointerWhileShown(bool shown);
    void pointerMovedWhileShown();
    void scheduleClockTexts();
    void togglePanel();
    void toggleVisibility();
    void clickedElsewhere();

    // ---- Menu bar and full screen (NotchAppMenuBar.cpp) ----
    void refreshFullScreen();
    bool fullScreenAnswerStands() const;
    // Whether the panel needs to know about full-screen windows now.
    bool watchesFullScreen() const;
    void stopFollowingWindows();
    void applyFullScreen(bool full);
    // The desktop's own word that the front application or the workspace changed: the checks
    // run at once instead of at the next refresh.
    void frontmostApplicationChanged();
    void workspaceChanged();

    // ---- Status menu, sound menu and their actions (NotchAppMenus.cpp) ----
    StatusMenu::State statusMenuState();
    platform::Menu menuOf(const std::vector<StatusMenu::Row>& rows);
    void perform(const StatusMenu::Row& row);
    void showStatusMenu();
    // Gives the tray item the menu again when anything in it changed.
    void updateTrayMenu();
    void showSoundMenu();
    void changeSoundOutput(std::optional<std::uint32_t> device, const std::string& title);
    void startTimer(int minutes);
    void customTimer();
    void allowPlayback();
    void openChromeSetup(const ChromeBrowser& chrome, const std::string& page,
                         const std::function<void()>& onRegistered);
    void quit();

    // ---- First launch, welcome and login item (NotchAppFirstLaunch.cpp) ----
    void prepareFirstLaunch();
    void toggleStartAtLogin();
    void showWelcome();
    void showLaunchConfirmationIfReady();
    void showAppControls();
    platform::LoginItemStatus loginItemStatus() const;

    NotchView notch_;
    Activities activities_;
    const bool trace_;
    const bool startAtLogin_;

    std::shared_ptr<MediaSource> mediaSource_;
    std::shared_ptr<platform::SerialQueue> mediaQueue_;
    std::shared_ptr<platform::SerialQueue> menuBarQueue_;
    std::shared_ptr<platform::SerialQueue> fullScreenQueue_;
    std::unique_ptr<platform::PanelWindow> panel_;
    std::unique_ptr<platform::DisplayLink> displayLink_;
    platform::ScheduledHandle housekeeping_;
    double nextRefreshAt_ = 0; // media clock
    // The refresh on the media queue while nothing is shown; set only while housekeeping_ rests.
    platform::ScheduledHandle quietWatch_;
    // The parts; made with the controller, after the view they draw on.
    std::shared_ptr<ArtworkLoader> artwork_;
    std::shared_ptr<PlaybackCommands> commands_;

    Rect notchDisplayBounds_; // global display coordinates; empty for none
    double notchDisplayTopInset_ = 0;
    bool readingFullScreen_ = false;
    bool fullScreen_ = false;
    std::optional<Rect> menuBarRegion_; // global display coordinates
    MenuBarFit menuBarFit_ = MenuBarFit::expanded;
    bool readingMenuBar_ = false;
    bool awaitingUnlock_ = false;
    // A media read is on its way; cleared by the read itself when it finds nothing to hand over.
    std::shared_ptr<std::atomic<bool>> reading_ = std::make_shared<std::atomic<bool>>(false);
    // The last media read as the quiet refresh compares it.
    std::optional<std::string> lastReadMedia_;
    bool manuallyExpanded_ = false;
    std::optional<std::string> lastMediaKey_;
    std::optional<double> pauseDeadline_; // media clock
    std::optional<std::pair<platform::RunningApplication, MediaItem>> pausedMedia_;
    Rect pausedHoverRegion_; // screen coordinates
    bool pauseRevealedByHover_ = false;
    bool hidden_ = false;
    std::optional<PowerStatus> power_;
    std::optional<std::string> outputName_;
    bool hadOutput_ = false;
    bool showingAppDialog_ = false;
    // The welcome is on its way to the screen: frames can come before its hop does, and the
    // greeting must not drop in ahead of it.
    bool welcomeQueued_ = false;
    bool pendingLaunchConfirmation_ = false;
    std::filesystem::path bundleLocation_;
    std::vector<std::filesystem::path> applicationDirectories_;
    // Asks for permission to script players, which may wait for the user's answer.
    std::shared_ptr<platform::SerialQueue> automationQueue_;
    std::optional<std::string> lastLoggedIdentity_;
    std::optional<bool> lastLoggedPlaying_;
    bool lastLoggedArtwork_ = false;
    const bool expandedAtLaunch_;
    bool launched_ = false;
    bool terminated_ = false;

    // Observers and monitors, removed on termination.
    platform::Subscription screenObserver_;
    platform::Subscription lockObserver_;
    platform::Subscription spotifyObserver_;
    platform::Subscription outsideMonitor_;
    platform::Subscription notchHoverMonitor_;
    platform::Subscription frontmostObserver_;
    platform::Subscription workspaceObserver_;
    platform::ScheduledHandle workspaceRecheck_;
    platform::ScheduledHandle unlockStep_;
    platform::ScheduledHandle limitationsReport_;
    // The resting frame loop's wake-ups.
    platform::Subscription panelPointerMoves_;
    platform::ScheduledHandle restWake_;
    platform::ScheduledHandle clockTextsStep_;
    double clockTextsDueAt_ = 0; // media clock
    bool pointerNearPanel_ = false;

    // What the panel was last told, so per-frame updates reach the window only on change.
    std::optional<Rect> shownVisibleRegion_;
    std::optional<Rect> acceptedRegion_;
    // When the full-screen scan last answered (media clock), and whether a wake-up waits for it.
    std::optional<double> lastFullScreenScan_;
    // The window list's count of changes when that scan read it; absent when it cannot tell.
    std::optional<std::uint64_t> scannedWindows_;
    bool wakeAfterFullScreenScan_ = false;
    // The tray's menu rows as last given, to skip giving the same again.
    std::vector<StatusMenu::Row> trayRows_;
    bool trayMenuGiven_ = false;
    // What the status menu reads from files and the desktop, kept until they change.
    StatusMenuFacts menuFacts_;
};
