#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// Polls the condition every 20 ms until it holds or the time is up; whether it held.
template <typename Condition> bool eventually(Condition condition, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

} // namespace testing_support
