/*
 * Runs AudioStatus against a fake device list and checks listing, naming and selecting of outputs.
 * Each test fills platform.audioOutputs, calls the static AudioStatus functions and compares what
 * they return, or how many writes reached the fake. Nothing is passed to AudioStatus directly, so
 * the device list and the default must be set before each group of checks.
 */
#include "media/AudioStatus.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using platform::AudioDevice;

namespace {

// Keeps the order of the outputs and drops the rest, so one comparison checks both selection and
// sorting.
std::vector<std::string> names(const std::vector<AudioStatus::OutputDevice>& outputs) {
    std::vector<std::string> list;
    for (const auto& output : outputs)
        list.push_back(output.name);
    return list;
}

class AudioOutputs : public ::testing::Test {
protected:
    platform::fake::FakePlatform platform;
};

TEST_F(AudioOutputs, DefaultFirstThenNamesInNaturalOrder) {
    // Ignoring case, "alpha" comes before "speaker", and 9 before 10 although "1" sorts before "9"
    // as text. Devices 2 and 8 have equal keys, so "speaker 9" stays ahead of "Speaker 9" as in
    // this list.
    platform.audioOutputs.deviceList =
        std::vector<AudioDevice>{{1, "Speaker 10", true},  {2, "speaker 9", true},
                                 {3, "Microphone", false}, {4, "Zebra Dock", std::nullopt},
                                 {5, std::nullopt, true},  {6, "HDMI", std::nullopt},
                                 {7, "alpha", true},       {8, "Speaker 9", true}};
    platform.audioOutputs.defaultDevice = 6;
    // The default is kept although its flag cannot be read; an output without a readable flag
    // or name, and an input-only device, are left out. Case is ignored and numbers compare as
    // numbers; equal keys keep their order.
    EXPECT_EQ(names(AudioStatus::availableOutputs()),
              (std::vector<std::string>{"HDMI", "alpha", "speaker 9", "Speaker 9", "Speaker 10"}));
    EXPECT_EQ(AudioStatus::outputName(), "HDMI");
    EXPECT_EQ(AudioStatus::currentOutput(), 6u);

    // Device 0 means no default is known. HDMI was listed only for being the default, so it now
    // drops out as its flag is unreadable.
    platform.audioOutputs.defaultDevice = 0;
    EXPECT_EQ(names(AudioStatus::availableOutputs()),
              (std::vector<std::string>{"alpha", "speaker 9", "Speaker 9", "Speaker 10"}));
    EXPECT_FALSE(AudioStatus::currentOutput());
    EXPECT_FALSE(AudioStatus::outputName());
}

TEST_F(AudioOutputs, FailedReadsGiveNothing) {
    platform.audioOutputs.deviceList = std::nullopt;
    platform.audioOutputs.defaultDevice = 1;
    EXPECT_TRUE(AudioStatus::availableOutputs().empty());
    EXPECT_FALSE(AudioStatus::outputName());
    // The default's id does not depend on the list, so it is still known when the list cannot be
    // read.
    EXPECT_EQ(AudioStatus::currentOutput(), 1u);

    platform.audioOutputs.deviceList = std::vector<AudioDevice>{{1, std::nullopt, true}};
    EXPECT_FALSE(AudioStatus::outputName()); // a default without a name
    EXPECT_TRUE(AudioStatus::availableOutputs().empty());
}

TEST_F(AudioOutputs, SelectingWritesOnlyAChange) {
    platform.audioOutputs.deviceList =
        std::vector<AudioDevice>{{1, "Speakers", true}, {2, "Headphones", true}};
    platform.audioOutputs.defaultDevice = 1;
    EXPECT_TRUE(AudioStatus::selectOutput(1));
    EXPECT_EQ(platform.audioOutputs.writes, 0);

    EXPECT_TRUE(AudioStatus::selectOutput(2));
    EXPECT_EQ(platform.audioOutputs.writes, 1);
    EXPECT_EQ(AudioStatus::outputName(), "Headphones");
    EXPECT_EQ(names(AudioStatus::availableOutputs()),
              (std::vector<std::string>{"Headphones", "Speakers"}));

    // An unknown device is still handed on as a write, and its failure is the result.
    EXPECT_FALSE(AudioStatus::selectOutput(3));
    platform.audioOutputs.refuseWrites = true;
    EXPECT_FALSE(AudioStatus::selectOutput(1));
    EXPECT_EQ(AudioStatus::currentOutput(), 2u);

    // With no known default, even device 0 is a write (which fails).
    platform.audioOutputs.defaultDevice = 0;
    platform.audioOutputs.refuseWrites = false;
    EXPECT_FALSE(AudioStatus::selectOutput(0));
    // Refused writes count too: one for device 2, then one each for the failed attempts at 3, 1
    // and 0.
    EXPECT_EQ(platform.audioOutputs.writes, 4);
}

} // namespace
