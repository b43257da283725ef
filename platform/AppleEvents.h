#pragma once

#include "platform/Clock.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

// Four ASCII characters packed into 32 bits, the first in the most significant byte.
using FourCharCode = std::uint32_t;

constexpr FourCharCode fourCharCode(std::string_view text) {
    FourCharCode code = 0;
    for (char c : text)
        code = (code << 8) + static_cast<unsigned char>(c);
    return code;
}

// The descriptor types the players' vocabulary uses.
namespace descriptorType {
inline constexpr FourCharCode null = fourCharCode("null");
inline constexpr FourCharCode typeCode = fourCharCode("type");
inline constexpr FourCharCode enumeration = fourCharCode("enum");
inline constexpr FourCharCode int32 = fourCharCode("long");
inline constexpr FourCharCode int16 = fourCharCode("shor");
inline constexpr FourCharCode float64 = fourCharCode("doub");
inline constexpr FourCharCode float32 = fourCharCode("sing");
inline constexpr FourCharCode boolean = fourCharCode("bool");
inline constexpr FourCharCode trueValue = fourCharCode("true");
inline constexpr FourCharCode falseValue = fourCharCode("fals");
inline constexpr FourCharCode utf8Text = fourCharCode("utf8");
inline constexpr FourCharCode record = fourCharCode("reco");
inline constexpr FourCharCode objectSpecifier = fourCharCode("obj ");
} // namespace descriptorType

// Keywords of replies and object specifiers.
namespace keyword {
inline constexpr FourCharCode directObject = fourCharCode("----");
inline constexpr FourCharCode data = fourCharCode("data");
inline constexpr FourCharCode errorNumber = fourCharCode("errn");
inline constexpr FourCharCode desiredClass = fourCharCode("want");
inline constexpr FourCharCode keyForm = fourCharCode("form");
inline constexpr FourCharCode keyData = fourCharCode("seld");
inline constexpr FourCharCode container = fourCharCode("from");
} // namespace keyword

// One typed Apple Event value: a type code with its bytes, or (records, object specifiers) a
// list of keyed values. Values are copied; a descriptor owns everything it holds.
class AppleEventDescriptor {
public:
    using Field = std::pair<FourCharCode, AppleEventDescriptor>;

    static AppleEventDescriptor null();
    static AppleEventDescriptor typeCode(FourCharCode code);
    static AppleEventDescriptor enumCode(FourCharCode code);
    static AppleEventDescriptor int32(std::int32_t value);
    static AppleEventDescriptor real(double value);
    static AppleEventDescriptor boolean(bool value);
    static AppleEventDescriptor text(std::string_view utf8);
    static AppleEventDescriptor bytes(FourCharCode type, std::vector<std::uint8_t> data);
    static AppleEventDescriptor record(std::vector<Field> fields = {});

    FourCharCode type() const { return type_; }
    // The raw bytes of a plain descriptor (empty for records).
    const std::vector<std::uint8_t>& data() const { return data_; }
    const std::vector<Field>& fields() const { return fields_; }

    // The value under the key in a record or specifier; null when absent. A later set replaces.
    const AppleEventDescriptor* field(FourCharCode key) const;
    void setField(FourCharCode key, AppleEventDescriptor value);

    // The same contents under another type: a record becomes an object specifier this way.
    AppleEventDescriptor retyped(FourCharCode type) const;

    // Coercions as the scripting system makes them; absent when the value does not coerce.
    std::optional<std::string> stringValue() const;    // text types only
    std::optional<double> doubleValue() const;         // any number
    std::optional<std::int32_t> int32Value() const;    // integers and whole floats in range
    std::optional<bool> booleanValue() const;          // booleans and integers
    std::optional<FourCharCode> enumCodeValue() const; // enumerations and type codes

private:
    AppleEventDescriptor(FourCharCode type, std::vector<std::uint8_t> data);

    FourCharCode type_ = descriptorType::null;
    std::vector<std::uint8_t> data_;
    std::vector<Field> fields_;
};

// Descriptors are small and shared by the core and the fakes, so they live here in full.

inline AppleEventDescriptor::AppleEventDescriptor(FourCharCode type, std::vector<std::uint8_t> data)
    : type_(type), data_(std::move(data)) {}

inline AppleEventDescriptor AppleEventDescriptor::null() {
    return {descriptorType::null, {}};
}

namespace detail {
template <typename T> std::vector<std::uint8_t> bytesOf(const T& value) {
    std::vector<std::uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

template <typename T> std::optional<T> valueOf(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}
} // namespace detail

inline AppleEventDescriptor AppleEventDescriptor::typeCode(FourCharCode code) {
    return {descriptorType::typeCode, detail::bytesOf(code)};
}

inline AppleEventDescriptor AppleEventDescriptor::enumCode(FourCharCode code) {
    return {descriptorType::enumeration, detail::bytesOf(code)};
}

inline AppleEventDescriptor AppleEventDescriptor::int32(std::int32_t value) {
    return {descriptorType::int32, detail::bytesOf(value)};
}

inline AppleEventDescriptor AppleEventDescriptor::real(double value) {
    return {descriptorType::float64, detail::bytesOf(value)};
}

inline AppleEventDescriptor AppleEventDescriptor::boolean(bool value) {
    return {descriptorType::boolean, {static_cast<std::uint8_t>(value ? 1 : 0)}};
}

inline AppleEventDescriptor AppleEventDescriptor::text(std::string_view utf8) {
    return {descriptorType::utf8Text, std::vector<std::uint8_t>(utf8.begin(), utf8.end())};
}

inline AppleEventDescriptor AppleEventDescriptor::bytes(FourCharCode type,
                                                        std::vector<std::uint8_t> data) {
    return {type, std::move(data)};
}

inline AppleEventDescriptor AppleEventDescriptor::record(std::vector<Field> fields) {
    AppleEventDescriptor result{descriptorType::record, {}};
    for (auto& [key, value] : fields)
        result.setField(key, std::move(value));
    return result;
}

inline const AppleEventDescriptor* AppleEventDescriptor::field(FourCharCode key) const {
    for (const auto& [fieldKey, value] : fields_)
        if (fieldKey == key)
            return &value;
    return nullptr;
}

inline void AppleEventDescriptor::setField(FourCharCode key, AppleEventDescriptor value) {
    for (auto& [fieldKey, existing] : fields_)
        if (fieldKey == key) {
            existing = std::move(value);
            return;
        }
    fields_.emplace_back(key, std::move(value));
}

inline AppleEventDescriptor AppleEventDescriptor::retyped(FourCharCode type) const {
    AppleEventDescriptor copy = *this;
    copy.type_ = type;
    return copy;
}

inline std::optional<std::string> AppleEventDescriptor::stringValue() const {
    if (type_ != descriptorType::utf8Text)
        return std::nullopt;
    return std::string(data_.begin(), data_.end());
}

inline std::optional<double> AppleEventDescriptor::doubleValue() const {
    switch (type_) {
    case descriptorType::float64:
        return detail::valueOf<double>(data_);
    case descriptorType::float32:
        if (auto value = detail::valueOf<float>(data_))
            return *value;
        return std::nullopt;
    case descriptorType::int32:
        if (auto value = detail::valueOf<std::int32_t>(data_))
            return *value;
        return std::nullopt;
    case descriptorType::int16:
        if (auto value = detail::valueOf<std::int16_t>(data_))
            return *value;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

inline std::optional<std::int32_t> AppleEventDescriptor::int32Value() const {
    if (type_ == descriptorType::int32)
        return detail::valueOf<std::int32_t>(data_);
    auto value = doubleValue();
    if (!value || *value != std::trunc(*value) || *value < -2147483648.0 || *value > 2147483647.0)
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

inline std::optional<bool> AppleEventDescriptor::booleanValue() const {
    switch (type_) {
    case descriptorType::boolean:
        if (data_.size() != 1)
            return std::nullopt;
        return data_[0] != 0;
    case descriptorType::trueValue:
        return true;
    case descriptorType::falseValue:
        return false;
    default:
        if (auto number = int32Value())
            return *number != 0;
        return std::nullopt;
    }
}

inline std::optional<FourCharCode> AppleEventDescriptor::enumCodeValue() const {
    if (type_ != descriptorType::enumeration && type_ != descriptorType::typeCode)
        return std::nullopt;
    return detail::valueOf<FourCharCode>(data_);
}

// An event to one process. The return id −1 asks the system to generate one.
struct AppleEvent {
    FourCharCode eventClass = 0;
    FourCharCode eventID = 0;
    pid_t target = 0;
    std::int16_t returnID = -1;
    std::int32_t transactionID = 0;
    AppleEventDescriptor parameters = AppleEventDescriptor::record();
};

// Send options: wait for the reply and never let the target interact with the user.
namespace sendOption {
inline constexpr std::uint32_t waitForReply = 0x03;
inline constexpr std::uint32_t neverInteract = 0x10;
} // namespace sendOption

// Status codes the transport and the permission query answer with.
namespace appleEventStatus {
inline constexpr std::int32_t noError = 0;
inline constexpr std::int32_t processNotFound = -600;
inline constexpr std::int32_t timedOut = -1712;
inline constexpr std::int32_t notPermitted = -1743;
} // namespace appleEventStatus

// Scripting other applications: sending events and asking whether we may.
class AppleEvents {
public:
    virtual ~AppleEvents() = default;
    // Sends the event and waits at most the timeout for the reply: a record of the reply's
    // parameters ("errn", "----", ...). Absent when the event could not be sent or answered.
    virtual std::optional<AppleEventDescriptor> send(const AppleEvent& event, std::uint32_t options,
                                                     Seconds timeout) = 0;
    // noError when events of that class and id may be sent to the process. With askUserIfNeeded
    // the system may show its consent prompt (and block until the user answers).
    virtual std::int32_t permissionToAutomate(pid_t target, FourCharCode eventClass,
                                              FourCharCode eventID, bool askUserIfNeeded) = 0;
};

} // namespace platform
