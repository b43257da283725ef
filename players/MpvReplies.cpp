#include "players/MpvReplies.h"

bool MpvReplies::append(std::string_view bytes) {
    buffer_.append(bytes);
    std::size_t start = 0;
    for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n', start)) {
        // A line with its line feed is held whole before it is taken out, so it is bound by the
        // limit too, whether it came in one receive or many.
        if (end + 1 - start > bufferLimit) {
            buffer_.clear();
            return false;
        }
        if (auto reply =
                parseLine(std::string_view(buffer_).substr(start, end - start), requestCount_))
            replies_.insert_or_assign(reply->first, std::move(reply->second));
        start = end + 1;
    }
    buffer_.erase(0, start);
    // Each line is measured on its own, so the same bytes fare alike however they are split.
    return buffer_.size() <= bufferLimit;
}

std::optional<std::pair<std::size_t, MpvReplies::Reply>>
MpvReplies::parseLine(std::string_view line, std::size_t requestCount) {
    Reply reply = Reply::parse(line, nullptr, false);
    if (!reply.is_object())
        return std::nullopt;
    auto id = reply.find("request_id");
    if (id == reply.end())
        return std::nullopt;
    std::size_t index;
    if (id->is_number_unsigned())
        index = static_cast<std::size_t>(id->get<std::uint64_t>());
    else if (id->is_number_integer() && id->get<std::int64_t>() >= 0)
        index = static_cast<std::size_t>(id->get<std::int64_t>());
    else
        return std::nullopt;
    if (index >= requestCount)
        return std::nullopt;
    return std::make_pair(index, std::move(reply));
}
