#pragma once

#include "platform/Accessibility.h"
#include "platform/Appearance.h"
#include "platform/AppleEvents.h"
#include "platform/Application.h"
#include "platform/AudioOutputs.h"
#include "platform/AudioSystem.h"
#include "platform/Clock.h"
#include "platform/DataCache.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FileChanges.h"
#include "platform/Launcher.h"
#include "platform/LocalArtwork.h"
#include "platform/LoginItem.h"
#include "platform/MediaKeys.h"
#include "platform/MediaPlayers.h"
#include "platform/MemoryPressure.h"
#include "platform/Menus.h"
#include "platform/MessagePort.h"
#include "platform/PanelWindow.h"
#include "platform/Pasteboard.h"
#include "platform/PlaybackNotifications.h"
#include "platform/PointerMonitor.h"
#include "platform/PowerSources.h"
#include "platform/Screens.h"
#include "platform/SessionLock.h"
#include "platform/Sound.h"
#include "platform/TextComparison.h"
#include "platform/URLLoading.h"
#include "platform/UserNotifications.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

namespace platform {

// The operating-system services the program uses. main() installs the Linux set before any queue
// starts; tests install fakes. Nothing else in the program is global.
struct Services {
    Clock* clock = nullptr;
    Dispatch* dispatch = nullptr;
    Defaults* defaults = nullptr;
    Appearance* appearance = nullptr;
    MessagePorts* messagePorts = nullptr;
    Workspace* workspace = nullptr;
    Accessibility* accessibility = nullptr;
    AudioSystem* audioSystem = nullptr;
    AudioOutputs* audioOutputs = nullptr;
    // Absent where the desktop has no way for players to publish themselves.
    MediaPlayers* mediaPlayers = nullptr;
    PowerSources* powerSources = nullptr;
    TextComparison* textComparison = nullptr;
    AppleEvents* appleEvents = nullptr;
    LocalArtwork* localArtwork = nullptr;
    URLLoading* urlLoading = nullptr;
    // Downloaded artwork kept across runs; absent where nothing is kept.
    DataCache* artworkCache = nullptr;
    // Warnings that memory runs short; absent where the system gives none.
    MemoryPressure* memoryPressure = nullptr;
    // The running application's desktop: absent in the one-shot modes.
    Application* application = nullptr;
    Panels* panels = nullptr;
    Screens* screens = nullptr;
    PointerMonitor* pointer = nullptr;
    WindowList* windowList = nullptr;
    SessionLock* sessionLock = nullptr;
    PlaybackNotifications* playbackNotifications = nullptr;
    Sound* sound = nullptr;
    // Absent in the one-shot modes.
    UserNotifications* notifications = nullptr;
    // Absent where the desktop offers no way to press them.
    MediaKeys* mediaKeys = nullptr;
    // Menus, dialogs, the clipboard, the login item and starting other applications.
    Menus* menus = nullptr;
    Dialogs* dialogs = nullptr;
    Pasteboard* pasteboard = nullptr;
    LoginItem* loginItem = nullptr;
    Launcher* launcher = nullptr;
    // Absent where nothing tells of changes on disk: what was read from files is read again.
    FileChanges* fileChanges = nullptr;
    // Absent in the one-shot modes; where the desktop has no tray, the item shows nowhere.
    TrayItem* tray = nullptr;
};

// The installed set, readable from any thread. It never changes in place: to change one entry,
// copy the set, change the copy and install it.
const Services& services();
// Publishes a new set at once: a reader on any thread sees the whole old set or the whole new
// one. Every set installed stays readable until the process ends, so a queue thread still
// holding the previous one reads valid, if stale, entries instead of a half-written struct.
void install(const Services& installed);

} // namespace platform
