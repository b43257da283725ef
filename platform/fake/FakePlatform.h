#pragma once

#include "platform/Services.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/FakeAppearance.h"
#include "platform/fake/FakeAppleEvents.h"
#include "platform/fake/FakeAudioOutputs.h"
#include "platform/fake/FakeAudioSystem.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeMessagePorts.h"
#include "platform/fake/FakePowerSources.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/ManualDispatch.h"
#include "platform/fake/MemoryDefaults.h"
#include "platform/linux/GLibTextComparison.h"

namespace platform::fake {

// Installs a full set of fakes for the lifetime of a test and restores the previous set after.
class FakePlatform {
public:
    FakePlatform() : previous_(services()) { install(fakeServices()); }
    ~FakePlatform() { install(previous_); }
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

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
        set.powerSources = &powerSources;
        set.textComparison = &textComparison;
        set.appleEvents = &appleEvents;
        return set;
    }

    FakeClock clock;
    ManualDispatch dispatch{clock};
    MemoryDefaults defaults;
    FakeAppearance appearance;
    FakeMessagePorts messagePorts;
    FakeWorkspace workspace;
    FakeAccessibility accessibility;
    FakeAudioSystem audioSystem;
    FakeAudioOutputs audioOutputs;
    FakePowerSources powerSources;
    linux_impl::GLibTextComparison textComparison;
    FakeAppleEvents appleEvents;

private:
    Services previous_;
};

} // namespace platform::fake
