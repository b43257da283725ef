#pragma once

#include "activities/Activities.h"
#include "app/ArtworkMemory.h"
#include "app/ChromeBrowser.h"
#include "app/MenuBarFit.h"
#include "app/PanelPlacement.h"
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

// The one controller of the running application: it owns the services and the panel, wires the
// view's callbacks, observes the desktop and drives two loops on the main thread: the refresh
// (once a second: power, output, finished timers, menu bar, full screen, one media read) and
// the frame loop (once per display frame while anything is on screen).
//
// Everything here runs on the main thread. Media reads run on the media queue, menu-bar and
// full-screen scans on queues of their own; their results come back by an asynchronous hop to
// the main queue. Callbacks hold the controller weakly, so make it with make() and keep the
// returned pointer for the whole run.
//
// The operations live in one source file per concern: NotchAppLaunch.cpp (launch, refresh,
// lock, URLs, termination), NotchAppPresentation.cpp (what the notch shows), NotchAppPanel.cpp
// (placement and the frame loop), NotchAppMenuBar.cpp (menu-bar room and full screen),
// NotchAppMenus.cpp (the status menu, the sound menu and their actions), NotchAppFirstLaunch.cpp
// (installation check, welcome, login item, the reopen dialog), NotchAppCommands.cpp (transport
// commands, seeks, opening the player), NotchAppArtwork.cpp (artwork loading).
class NotchApp : public platform::ApplicationDelegate,
                 public std::enable_shared_from_this<NotchApp> {
public:
    // A paused item stays on screen this long after it stopped playing.
    static constexpr double pausedMediaHold = 6;
    // The unlock padlock starts this long after the session unlocks, once the locker is gone.
    static constexpr double unlockDelay = 0.18;
    static constexpr double alertDuration = 4.5;
    static constexpr double refreshInterval = 1.0;
    // A toggle shown before the player confirmed it is dropped this long after the press.
    static constexpr double toggleConfirmationWindow = 1.15;
    // A read counts as confirming a toggle only this long after the command was delivered, so
    // a read that started before the command cannot confirm it.
    static constexpr double confirmationDelay = 0.1;
    static constexpr double refreshAfterCommand = 0.13;
    // The sought position is shown this long after the player reported it.
    static constexpr double seekHold = 0.55;
    static constexpr double retryAfterOpeningPlayer = 0.4;
    // "Playback control unavailable" is shown at most once in this many seconds.
    static constexpr double operationWarningSpacing = 4;

    // A play/pause shown before the player confirmed it.
    struct PlaybackFeedback {
        std::string id;     // a newer toggle replaces the record
        std::string bundle; // the player that was toggled
        bool expected;      // the playing state the toggle should produce
        // Media clock; absent until the command was delivered.
        std::optional<double> confirmAfter;
    };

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

    // ---- Refresh loop ----
    void refresh();
    void refreshMedia();
    void updateActivities();
    void postAlert(std::string title, std::string detail, std::optional<std::string> symbol,
                   double duration = alertDuration);
    void wakeFrameLoop();

    // ---- Lock and notifications ----
    void sessionLockChanged(bool locked);
    void screenUnlocked();
    void receiveSpotifyNotification(const platform::UserInfo& userInfo);

    // ---- Presentation ----
    void applyMedia(std::optional<MediaItem> item);
    void holdPausedMedia();
    void rememberPausedMedia(const MediaItem& item);
    void revealPausedMediaUnderPointer();
    // Shows the remembered paused item again for another hold.
    void revealPausedMedia();
    static bool stillRunning(const platform::RunningApplication& application,
                             const std::vector<platform::RunningApplication>& running);
    void logMedia(const MediaItem& item);
    static std::string mediaKey(const MediaItem& item);
    static std::string artworkKey(const MediaItem& item);

    // ---- Playback and seek commands ----
    void handlePlayback(PlaybackCommand command);
    void handleSeek(double seconds);
    // Queues one seek attempt on the media queue; `request` identifies the user's seek.
    void sendSeek(const MediaItem& item, double seconds, const std::string& request,
                  bool canOpenWindow);
    // Whether the seek `request` for the item with that identity is still the one wanted.
    bool stillCurrent(const std::string& request, const std::string& identity) const;
    void openPlayer();

    // ---- Artwork ----
    static constexpr double artworkRequestTimeout = 10;
    // Larger artwork bodies (and Music artwork data) are ignored.
    static constexpr std::size_t largestArtwork = 8'000'000;
    // Pictures declaring more pixels than this are refused before decoding; larger ones are
    // scaled down to fitArtworkSide while they decode.
    static constexpr int largestArtworkSide = 4096;
    static constexpr int fitArtworkSide = 640;
    // Cancelling it drops whatever the load would still apply.
    using ArtworkTask = platform::CancellationRef;
    // Starts loading the item's artwork from the first source that applies; null when none does.
    ArtworkTask startArtworkLoad(const MediaItem& item, const std::string& key);
    // Downloads (or, for a "file" URL, reads) an image and applies it.
    void loadArt(const std::string& url, const std::string& key, ArtworkTask task);
    // Attaches a loaded image to the shown item, unless the load was cancelled or the shown
    // artwork key moved on. `encoded` is what a download received, kept on disk once applied.
    void applyArtwork(platform::ImageRef image, const std::string& key, const ArtworkTask& task,
                      std::shared_ptr<const std::vector<std::uint8_t>> encoded = nullptr);

    // ---- Panel and frame loop ----
    void positionPanel();
    void frame(double targetTimestamp);
    void togglePanel();
    void toggleVisibility();
    void clickedElsewhere();

    // ---- Menu bar and full screen ----
    void refreshMenuBarClearance();
    void updateMenuBarFit(MenuBarFit fit);
    void refreshFullScreen();
    // The desktop's own word that the front application or the workspace changed: the checks
    // run at once instead of at the next refresh.
    void frontmostApplicationChanged();
    void workspaceChanged();
    // A workspace switch animates: the windows it shows are checked again this much later.
    static constexpr double workspaceRecheckDelay = 0.3;

    // ---- Status menu and its actions ----
    StatusMenu::State statusMenuState();
    // The status menu as it is now, its rows bound to their actions.
    platform::Menu statusMenu();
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
    void connectDesktop(const std::string& bundleIdentifier);
    void connectIINA();
    void setUpChrome();
    void openChromeSetup(const ChromeBrowser& chrome, const std::string& page,
                         const std::function<void()>& onRegistered);
    void quit();

    // ---- First launch, welcome and login item ----
    bool isInstalledInApplications() const;
    void prepareFirstLaunch();
    // Whether the login item is in the wanted state afterwards.
    bool setStartAtLogin(bool enabled);
    void toggleStartAtLogin();
    void showWelcome();
    void showLaunchConfirmationIfReady();
    void showAppControls();
    platform::LoginItemStatus loginItemStatus() const;

    // Writes one trace line (callers test `trace` first).
    void report(std::string_view line) const;

    // ---- State, read by tests ----
    NotchView notch;
    Activities activities;
    const bool trace;
    const bool startAtLogin;

    std::shared_ptr<MediaSource> mediaSource;
    std::shared_ptr<platform::SerialQueue> mediaQueue;
    std::shared_ptr<platform::SerialQueue> menuBarQueue;
    std::shared_ptr<platform::SerialQueue> fullScreenQueue;
    std::unique_ptr<platform::PanelWindow> panel;
    std::unique_ptr<platform::DisplayLink> displayLink;
    platform::ScheduledHandle housekeeping;

    Rect notchDisplayBounds; // global display coordinates; empty for none
    double notchDisplayTopInset = 0;
    bool readingFullScreen = false;
    bool fullScreen = false;
    std::optional<Rect> menuBarRegion; // global display coordinates
    MenuBarFit menuBarFit = MenuBarFit::expanded;
    bool readingMenuBar = false;
    bool awaitingUnlock = false;
    std::optional<std::string> artKey;
    ArtworkTask artTask;
    MediaSource::ArtworkHosts artworkHosts;
    // Decoded pictures by artwork key, within a memory budget.
    ArtworkMemory artworkMemory;
    bool polling = false;
    bool manuallyExpanded = false;
    std::optional<std::string> lastMediaKey;
    std::optional<double> pauseDeadline; // media clock
    std::optional<std::pair<platform::RunningApplication, MediaItem>> pausedMedia;
    Rect pausedHoverRegion; // screen coordinates
    bool pauseRevealedByHover = false;
    std::optional<std::string> seekRequest;
    std::optional<PlaybackFeedback> playbackFeedback;
    std::optional<platform::WallTime> operationWarningAt;
    bool hidden = false;
    std::optional<PowerStatus> power;
    std::optional<std::string> outputName;
    bool hadOutput = false;
    bool showingAppDialog = false;
    // The welcome is on its way to the screen: frames can come before its hop does, and the
    // greeting must not drop in ahead of it.
    bool welcomeQueued = false;
    bool pendingLaunchConfirmation = false;
    // The running program's bundle and the folders applications are installed in, the user's
    // first; tests point them elsewhere.
    std::filesystem::path bundleLocation;
    std::vector<std::filesystem::path> applicationDirectories;
    std::optional<std::string> lastLoggedIdentity;
    std::optional<bool> lastLoggedPlaying;
    bool lastLoggedArtwork = false;

private:
    explicit NotchApp(const std::vector<std::string>& arguments);

    std::weak_ptr<NotchApp> weak() { return weak_from_this(); }
    double mediaTime() const;
    bool framesRunning() const;
    void installViewCallbacks();
    void installObservers();
    void removeObservers();
    void makeDisplayLink(const platform::Screen& screen);
    // The panel takes clicks exactly over the notch; changed only when it differs.
    void setPanelAcceptsMouse(bool accepts);
    void hidePanelNow();
    void requestPlayerIcon(const std::string& bundle);
    void followPointerForPausedMedia();
    // With nothing moving the display link stops; a pointer move near the panel, a deadline
    // (an alert's end, a paused item's hold) or a clock text's next second brings frames back.
    void restFrameLoop();
    void followPointerWhileShown(bool shown);
    void pointerMovedWhileShown();
    void scheduleClockTexts();
    void applyFullScreen(bool full);
    void applyPlacement(const PanelPlacement& placement);
    void commandFinished(const std::optional<std::string>& toggle, bool delivered);
    void toggleUnconfirmed(const std::string& toggle);
    void seekFinished(const MediaItem& item, double seconds, const std::string& request,
                      bool canOpenWindow, MediaSource::SeekResult result);
    std::shared_ptr<platform::SerialQueue> artworkQueue();
    void loadCachedOr(const std::string& key, const ArtworkTask& task, std::function<void()> fetch);
    MediaSource::ArtworkFound loadWhenFound(const std::string& key, const ArtworkTask& task);
    // Keeps a decoded picture in memory, listening for memory pressure from the first one on.
    void keepArtwork(const std::string& key, platform::ImageRef image);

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
    // Delayed steps of the commands; a newer one of a kind replaces (cancels) the older.
    platform::ScheduledHandle toggleCheck_;
    platform::ScheduledHandle commandRefresh_;
    platform::ScheduledHandle seekHold_;
    platform::ScheduledHandle seekRetry_;
    // The resting frame loop's wake-ups.
    platform::Subscription panelPointerMoves_;
    platform::ScheduledHandle restWake_;
    platform::ScheduledHandle clockTextsStep_;
    double clockTextsDueAt_ = 0; // media clock
    bool pointerNearPanel_ = false;

    // Player icons, looked up on the media queue once per player so drawing never lists
    // processes. A miss is asked again after a pause: the player may still be starting.
    std::map<std::string, platform::ImageRef, std::less<>> playerIcons_;
    std::map<std::string, double, std::less<>> iconRequestedAt_;

    // What the panel was last told, so per-frame updates reach the window only on change.
    std::optional<Rect> shownVisibleRegion_;
    std::optional<Rect> acceptedRegion_;
    // When the full-screen scan last answered (media clock), and whether a wake-up waits for it.
    std::optional<double> lastFullScreenScan_;
    bool wakeAfterFullScreenScan_ = false;
    // The tray's menu rows as last given, to skip giving the same again.
    std::vector<StatusMenu::Row> trayRows_;
    bool trayMenuGiven_ = false;
    // What the status menu reads from files and the desktop, kept until they change.
    StatusMenuFacts menuFacts_;
    // Asks for permission to script players, which may wait for the user's answer.
    std::shared_ptr<platform::SerialQueue> automationQueue_;
    const bool expandedAtLaunch_;
    bool launched_ = false;
    bool terminated_ = false;
    // Artwork: disk-cache reads and writes, decoding, local files. Made on first use.
    std::shared_ptr<platform::SerialQueue> artworkQueue_;
    // Lets go of the pictures kept in memory when memory runs short; made with the first one.
    platform::Subscription memoryPressureObserver_;
};
