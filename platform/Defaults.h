#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace platform {

// The user's preferences: a small persistent map from keys to JSON values.
//
// A change is visible to value() as soon as setValue() or removeValue() returns; a store may
// write it to disk later, off the calling thread, so that callers never wait for the disk.
// flush() waits until every change made before it is saved (or its failure reported); a store
// does the same when it is destroyed, so a normal exit loses nothing.
//
// Every store is safe to use from several threads at once: the media queue reads preferences
// while the main thread changes them. A value() that runs beside a setValue() of the same key
// returns the old value or the new one, never a mix.
class Defaults {
public:
    virtual ~Defaults() = default;
    virtual std::optional<nlohmann::json> value(const std::string& key) = 0;
    // Stores the value; a failure to persist is reported on standard error and keeps the
    // value for this run.
    virtual void setValue(const std::string& key, nlohmann::json value) = 0;
    virtual void removeValue(const std::string& key) = 0;
    // Returns once the changes made so far are on disk. Stores that save as they go have
    // nothing to wait for.
    virtual void flush() {}
};

} // namespace platform
