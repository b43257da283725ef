#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Collects mpv's replies to a batch of numbered requests from the bytes its IPC socket sends:
// one JSON object per line, matched to the requests by "request_id". Events, malformed lines
// and ids outside the batch are ignored. Objects keep their keys in the order mpv sent them.
class MpvReplies {
public:
    using Reply = nlohmann::ordered_json;

    // mpv's answers are small; a longer line, finished or not, is a broken or hostile peer.
    static constexpr std::size_t bufferLimit = 262'143;

    explicit MpvReplies(std::size_t requestCount) : requestCount_(requestCount) {}

    // Takes received bytes and every complete line in them. False when a line, with its line
    // feed, or the unfinished rest is longer than the limit allows: stop reading.
    bool append(std::string_view bytes);

    // Every request has its reply.
    bool complete() const { return replies_.size() == requestCount_; }
    const std::map<std::size_t, Reply>& replies() const { return replies_; }
    std::map<std::size_t, Reply> take() { return std::move(replies_); }

    // The reply one line carries: its request id and the object, or absent for anything that
    // is not an object with an integer "request_id" below requestCount.
    static std::optional<std::pair<std::size_t, Reply>> parseLine(std::string_view line,
                                                                  std::size_t requestCount);

private:
    std::size_t requestCount_;
    std::string buffer_;
    std::map<std::size_t, Reply> replies_;
};
