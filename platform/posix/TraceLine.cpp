#include "platform/posix/TraceLine.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace platform::posix {

namespace {

// A reader that went away must not kill the program with SIGPIPE: the signal is held back on
// this thread for the write and a resulting pending one is consumed.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    ~SigpipeGuard() {
        if (brokenPipe) {
            timespec noWait{};
            sigtimedwait(&pipeOnly_, nullptr, &noWait);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

    bool brokenPipe = false;

private:
    sigset_t pipeOnly_{};
    sigset_t previous_{};
};

} // namespace

void writeTraceLine(std::string_view text, int fd) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    SigpipeGuard guard;
    const char* cursor = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(fd, cursor, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            guard.brokenPipe = written < 0 && errno == EPIPE;
            return;
        }
        cursor += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace platform::posix
