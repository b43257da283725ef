#pragma once

#include "platform/linux/ProgramModule.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::linux_impl {

// What a module of the program's own makes, loaded and made once, on first use from any thread.
// Null when the module or its entry point is missing.
template <typename T> class LazyModuleObject {
public:
    LazyModuleObject(std::filesystem::path file, const char* entryPoint)
        : file_(std::move(file)), entryPoint_(entryPoint) {}

    T* get() {
        std::call_once(loaded_, [this] {
            module_.emplace(file_);
            object_ = module_->make<T>(entryPoint_);
        });
        return object_.get();
    }

private:
    std::filesystem::path file_;
    const char* entryPoint_;
    std::once_flag loaded_;
    std::optional<ProgramModule> module_;
    std::unique_ptr<T> object_; // made by the module: goes before it
};

} // namespace platform::linux_impl
