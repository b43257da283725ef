#pragma once

#include "platform/Defaults.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

namespace platform::linux_impl {

// Preferences kept as one JSON object in a file, by default
// $XDG_CONFIG_HOME/noctavel/defaults.json (~/.config when the variable is unset).
//
// The file is read once, at construction; reads are answered from memory. A file that cannot
// be read, is not a regular file, is over 1 MiB, nests more than 32 levels deep, is not JSON
// or is not a JSON object is renamed to "defaults.json.corrupt" (replacing an older one) with a
// warning on standard error, and the store starts empty; if even the rename fails the file is
// left alone and nothing is saved this run.
//
// A change goes into memory at once and is saved by the store's own writer thread, so the
// caller never waits for the disk. Changes made while a save is under way are gathered and
// saved together next, each key with its newest value. flush() waits until every change made
// before it is saved; the destructor flushes.
//
// A save happens under an advisory lock on "defaults.json.lock" (never a link to elsewhere): the
// current file is read again, only the changed keys are applied to it (so processes changing
// different keys keep each other's changes), and the result replaces the file atomically (temporary
// file, fsync, rename, fsync of the directory). A crash at any point leaves either the old or the
// new file. Strings that are not valid UTF-8 are saved with U+FFFD in place of the bad bytes so the
// file always parses. A failure to save is reported on standard error; the value stays in memory
// for this run and its key is saved again with the next change. Safe to use from several threads.
class FileDefaults : public Defaults {
public:
    static std::filesystem::path standardPath();

    FileDefaults();
    explicit FileDefaults(std::filesystem::path file);
    ~FileDefaults() override;
    FileDefaults(const FileDefaults&) = delete;
    FileDefaults& operator=(const FileDefaults&) = delete;

    std::optional<nlohmann::json> value(const std::string& key) override;
    void setValue(const std::string& key, nlohmann::json value) override;
    void removeValue(const std::string& key) override;
    void flush() override;

    const std::filesystem::path& path() const { return file_; }

private:
    // The newest value of each key to save; absent for a removed key.
    using Changes = std::map<std::string, std::optional<nlohmann::json>, std::less<>>;

    void load();
    void changed(const std::string& key);
    void writeChanges();
    Changes takeChanges(std::uint64_t& generation);
    bool save(const Changes& changes);
    nlohmann::json snapshot();

    const std::filesystem::path file_;

    std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object(); // guarded by mutex_
    std::set<std::string, std::less<>> pendingKeys_;   // changed, not yet taken by the writer
    std::uint64_t requested_ = 0;                      // changes made so far
    std::uint64_t completed_ = 0;                      // changes the writer is done with
    bool stopping_ = false;
    std::condition_variable wakeWriter_;
    std::condition_variable writerDone_;

    // The writer thread's own state.
    std::set<std::string, std::less<>> unsaved_; // keys whose last save failed
    bool keepFileUntouched_ = false;             // a damaged file that could not be moved aside

    std::thread writer_; // started by the first change, under the mutex
};

} // namespace platform::linux_impl
