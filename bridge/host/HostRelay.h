#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The browser host's relay loop. Frames on input and output are a 4-byte unsigned length in
// native byte order followed by that many bytes of body. Each inbound body goes to `forward`
// unchanged and its reply goes back as one frame; the JSON is never looked at.
class HostRelay {
public:
    // Reads up to `size` bytes: the count read, 0 at end of input, -1 on failure (errno set).
    using Reader = std::function<ssize_t(char* buffer, std::size_t size)>;
    // Writes up to `size` bytes: the count written, -1 on failure (errno set).
    using Writer = std::function<ssize_t(const char* buffer, std::size_t size)>;
    using Forward = std::function<std::string(std::string_view body)>;

    // Exit statuses: a clean end (end of input, or a frame refused for its length), and a
    // failed read or write.
    static constexpr int finished = 0;
    static constexpr int failed = 1;

    HostRelay(Reader reader, Writer writer, Forward forward);

    // Relays frames until the input ends or a frame breaks the rules; returns the exit status.
    int run();

private:
    enum class Fill { complete, ended, failed };
    // How the run ends after a read that did not complete; nothing when it did.
    static std::optional<int> exitStatusOf(Fill fill);
    Fill readExactly(std::string& into, std::size_t count);
    bool writeAll(const std::string& bytes);

    Reader reader_;
    Writer writer_;
    Forward forward_;
};
