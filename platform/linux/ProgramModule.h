#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace platform::linux_impl {

// A shared object of the program's own bundle, loaded by path with every symbol bound at once.
// It stays mapped for the rest of the run even after this handle goes: the libraries such
// modules pull in are not made to be unloaded. A module that cannot be loaded is reported on
// standard error and makes nothing.
class ProgramModule {
public:
    // The module of that file name in the running executable's folder.
    static std::filesystem::path besideExecutable(const std::string& fileName);

    explicit ProgramModule(const std::filesystem::path& file);
    ~ProgramModule();
    ProgramModule(const ProgramModule&) = delete;
    ProgramModule& operator=(const ProgramModule&) = delete;

    // What the module's entry point `T* entry()` makes, now the caller's; null without the
    // module or the entry point.
    template <typename T> std::unique_ptr<T> make(const char* entry) const {
        using Make = T* (*)();
        const auto function = reinterpret_cast<Make>(symbol(entry));
        return std::unique_ptr<T>(function ? function() : nullptr);
    }

private:
    void* symbol(const char* name) const;

    void* handle_ = nullptr;
};

} // namespace platform::linux_impl
