/*
 * Owns the fakes and publishes their addresses in a Services table. Code under test reaches them
 * through services(), while the test scripts and inspects the same objects as public members.
 * Construction saves the current table before installing the new one, and destruction puts the
 * saved one back. Instances may therefore nest, provided they are destroyed in reverse order: with
 * A then B, B restores A's table and A restores the first. Destroying A first would leave B to
 * reinstall pointers into a dead object.
 */
#pragma once

#include "platform/FileNameOrder.h"
#include "platform/Services.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/FakeAppearance.h"
#include "platform/fake/FakeAppleEvents.h"
#include "platform/fake/FakeApplication.h"
#include "platform/fake/FakeAudioOutputs.h"
#include "platform/fake/FakeAudioSystem.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeFileChanges.h"
#include "platform/fake/FakeLauncher.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakeMediaKeys.h"
#include "platform/fake/FakeMediaPlayers.h"
#include "platform/fake/FakeMemoryPressure.h"
#include "platform/fake/FakeMenus.h"
#include "platform/fake/FakeMessagePorts.h"
#include "platform/fake/FakePanelWindow.h"
#include "platform/fake/FakePasteboard.h"
#include "platform/fake/FakePlaybackNotifications.h"
#include "platform/fake/FakePointerMonitor.h"
#include "platform/fake/FakePowerSources.h"
#include "platform/fake/FakeScreens.h"
#include "platform/fake/FakeSessionLock.h"
#include "platform/fake/FakeSound.h"
#include "platform/fake/FakeURLLoading.h"
#include "platform/fake/FakeUserNotifications.h"
#include "platform/fake/FakeWindowList.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/ManualDispatch.h"
#include "platform/fake/MemoryDataCache.h"
#include "platform/fake/MemoryDefaults.h"

namespace platform::fake {

// Installs a full set of fakes for the lifetime of a test and restores the previous set after.
class FakePlatform {
public:
    // The body runs once all members are constructed, so the installed addresses refer to live
    // fakes.
    FakePlatform() : previous_(services()) { install(fakeServices()); }
    // Runs before the members are destroyed, so the table stops pointing at them while they still
    // exist.
    ~FakePlatform() { install(previous_); }
    // A copy would restore the previous set a second time, perhaps while the original is still in
    // use. Deleting the copy operations also rules out moves, which would leave the installed
    // addresses pointing at the old object.
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // Builds a fresh table on each call without installing it, so a test can replace single
    // entries and install the result itself. The destructor still restores the set saved at
    // construction. The pointers are borrowed and must not be used after this object is gone.
    Services fakeServices() {
        Services set;
        set.clock = &clock;
        set.dispatch = &dispatch;
        set.defaults = &defaults;
        set.appearance = &appearance;
        set.messagePorts = &messagePorts;
        set.workspace = &workspace;
        set.accessibility = &accessibility;
        set.audioSystem = &audioSystem;
        set.audioOutputs = &audioOutputs;
        set.mediaPlayers = &mediaPlayers;
        set.powerSources = &powerSources;
        set.textComparison = &textComparison;
        set.appleEvents = &appleEvents;
        set.application = &application;
        set.panels = &panels;
        set.screens = &screens;
        set.pointer = &pointer;
        set.windowList = &windowList;
        set.sessionLock = &sessionLock;
        set.playbackNotifications = &playbackNotifications;
        set.sound = &sound;
        set.notifications = &notifications;
        set.mediaKeys = &mediaKeys;
        set.menus = &menus;
        set.dialogs = &dialogs;
        set.pasteboard = &pasteboard;
        set.loginItem = &loginItem;
        set.launcher = &launcher;
        set.fileChanges = &fileChanges;
        set.tray = &tray;
        set.urlLoading = &urlLoading;
        set.artworkCache = &artworkCache;
        set.memoryPressure = &memoryPressure;
        return set;
    }

    FakeClock clock;
    // Needs clock declared above it: members are initialised in declaration order and destroyed in
    // reverse, so the clock exists before dispatch and outlasts it.
    ManualDispatch dispatch{clock};
    MemoryDefaults defaults;
    FakeAppearance appearance;
    FakeMessagePorts messagePorts;
    FakeWorkspace workspace;
    FakeAccessibility accessibility;
    FakeAudioSystem audioSystem;
    FakeAudioOutputs audioOutputs;
    FakeMediaPlayers mediaPlayers;
    FakePowerSources powerSources;
    // The one service here that does not come from platform/fake.
    FileNameOrder textComparison;
    FakeAppleEvents appleEvents;
    FakeApplication application;
    FakePanels panels;
    FakeScreens screens;
    FakePointerMonitor pointer;
    FakeWindowList windowList;
    FakeSessionLock sessionLock;
    FakePlaybackNotifications playbackNotifications;
    FakeSound sound;
    FakeUserNotifications notifications;
    FakeMediaKeys mediaKeys;
    FakeMenus menus;
    FakeDialogs dialogs;
    FakePasteboard pasteboard;
    FakeLoginItem loginItem;
    FakeLauncher launcher;
    FakeFileChanges fileChanges;
    FakeTrayItem tray;
    FakeURLLoading urlLoading;
    MemoryDataCache artworkCache;
    FakeMemoryPressure memoryPressure;

private:
    Services previous_;
};

} // namespace platform::fake
