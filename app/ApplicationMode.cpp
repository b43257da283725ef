#include "app/Modes.h"

#include <cstdio>

int runApplication(const ApplicationRun&, int, char**) {
    std::fputs("The notch panel is not part of this build yet; try --check-media.\n", stderr);
    return 1;
}
