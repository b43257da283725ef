#pragma once

#include "platform/Application.h"

namespace platform::fake {

// The application object in tests: the test calls the delegate itself.
class FakeApplication : public Application {
public:
    int run(ApplicationDelegate& delegate, const std::vector<std::string>&) override {
        delegate.didFinishLaunching();
        return 0;
    }
    void terminate() override { ++terminations; }
    std::vector<std::string> limitations() override { return limits; }

    std::vector<std::string> limits;
    int terminations = 0;
};

} // namespace platform::fake
