#include "platform/Services.h"

namespace platform {

namespace {
Services& registry() {
    static Services installed;
    return installed;
}
} // namespace

Services& services() {
    return registry();
}

void install(const Services& installed) {
    registry() = installed;
}

} // namespace platform
