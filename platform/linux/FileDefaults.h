#pragma once

#include "platform/Defaults.h"

#include <filesystem>
#include <mutex>

namespace platform::linux_impl {

// Preferences kept as one JSON object in a file, by default
// $XDG_CONFIG_HOME/noctavel/defaults.json (~/.config when the variable is unset).
//
// The file is read once, at construction; reads are answered from memory. A file that cannot
// be read, is not JSON or is not a JSON object is renamed to "defaults.json.corrupt" (replacing
// an older one) with a warning on standard error, and the store starts empty; if even the rename
// fails the file is left alone and nothing is saved this run.
//
// Every change is written through at once: under an advisory lock on "defaults.json.lock" the
// current file is read again, only the changed key is applied to it (so processes changing
// different keys keep each other's changes), and the result replaces the file atomically
// (temporary file, fsync, rename, fsync of the directory). A crash at any point leaves either
// the old or the new file. Strings that are not valid UTF-8 are saved with U+FFFD in place of
// the bad bytes so the file always parses. A failure to save is reported on standard error and
// the value stays in memory for this run. Safe to use from several threads.
class FileDefaults : public Defaults {
public:
    static std::filesystem::path standardPath();

    FileDefaults();
    explicit FileDefaults(std::filesystem::path file);
    FileDefaults(const FileDefaults&) = delete;
    FileDefaults& operator=(const FileDefaults&) = delete;

    std::optional<nlohmann::json> value(const std::string& key) override;
    void setValue(const std::string& key, nlohmann::json value) override;
    void removeValue(const std::string& key) override;

    const std::filesystem::path& path() const { return file_; }

private:
    void load();
    void persist(const std::string& key);
    std::optional<nlohmann::json> cached(const std::string& key);

    const std::filesystem::path file_;
    std::mutex cacheMutex_;
    nlohmann::json values_ = nlohmann::json::object(); // guarded by cacheMutex_
    // One save at a time, each writing the newest value of its key, so the file never ends up
    // older than memory when two threads change the same key.
    std::mutex writeMutex_;
    bool keepFileUntouched_ = false; // a damaged file that could not be moved aside
};

} // namespace platform::linux_impl
