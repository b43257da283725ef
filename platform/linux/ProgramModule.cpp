/*
 * Opens a shared object at construction and looks up its entry points by name; a failed load
 * leaves a null handle, which later lookups answer with null.
 */
#include "platform/linux/ProgramModule.h"

#include <cstdio>
#include <dlfcn.h>

namespace platform::linux_impl {

std::filesystem::path ProgramModule::besideExecutable(const std::string& fileName) {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, the name is returned without a folder, and dlopen searches the
    // library path for a name without a slash.
    return error ? std::filesystem::path(fileName) : executable.parent_path() / fileName;
}

ProgramModule::ProgramModule(const std::filesystem::path& file)
    : handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (!handle_)
        std::fprintf(stderr, "noctavel: %s\n", dlerror());
}

ProgramModule::~ProgramModule() {
    if (handle_)
        dlclose(handle_);
}

void* ProgramModule::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

} // namespace platform::linux_impl
