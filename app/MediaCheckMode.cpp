#include "app/Modes.h"

#include <cstdio>

int runMediaCheck() {
    std::fputs("The media check is not part of this build yet.\n", stderr);
    return 1;
}
