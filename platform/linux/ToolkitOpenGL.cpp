#include "platform/linux/ToolkitOpenGL.h"

#include <cstdlib>
#include <cstring>

namespace platform::linux_impl {

namespace {
constexpr const char* variable = "GDK_GL";
// "disable" is GDK's word; GDK ignores the second, which marks the value as the program's own.
constexpr const char* ownValue = "disable:noctavel";
} // namespace

void switchToolkitOpenGLOff() {
    ::setenv(variable, ownValue, 0);
}

void forgetToolkitOpenGLSwitch() {
    const char* value = std::getenv(variable);
    if (value && std::strcmp(value, ownValue) == 0)
        ::unsetenv(variable);
}

} // namespace platform::linux_impl
