#include "platform/linux/FileDefaults.h"

#include "platform/Fd.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::linux_impl {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using platform::Fd;

std::string describe(int error) {
    return std::error_code(error, std::generic_category()).message();
}

void warn(const std::string& line) {
    std::fprintf(stderr, "noctavel: %s\n", line.c_str());
}

fs::path directoryOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

fs::path sibling(const fs::path& file, const char* suffix) {
    return fs::path(file.string() + suffix);
}

// What the file on disk holds.
struct Stored {
    enum class Kind { object, missing, damaged } kind;
    json values;
    std::string problem; // why a damaged file cannot be used
};

// The store holds a few dozen small records; anything near this size is not ours.
constexpr size_t largestFile = 1 << 20;
// Our own records nest three levels deep; deeper text is damage, and parsing it is slow.
constexpr int deepestNesting = 32;

// Whether arrays and objects nest deeper than the limit, brackets inside strings aside.
bool nestsTooDeeply(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepestNesting)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Opened without blocking, so a FIFO or device at the path cannot stall start-up; only a
// regular file of sensible size is read.
Stored readStored(const fs::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {Stored::Kind::missing, {}, {}};
        return {Stored::Kind::damaged, {}, "it cannot be read: " + describe(errno)};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return {Stored::Kind::damaged, {}, "it cannot be read: " + describe(errno)};
    if (!S_ISREG(info.st_mode))
        return {Stored::Kind::damaged, {}, "it is not a regular file"};
    std::string text;
    char buffer[16384];
    while (true) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return {Stored::Kind::damaged, {}, "it cannot be read: " + describe(errno)};
        }
        text.append(buffer, static_cast<size_t>(count));
        if (text.size() > largestFile)
            return {Stored::Kind::damaged, {}, "it is larger than 1 MiB"};
    }
    if (nestsTooDeeply(text))
        return {Stored::Kind::damaged, {}, "it nests too deeply"};
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return {Stored::Kind::damaged, {}, "it is not valid JSON"};
    if (!parsed.is_object())
        return {Stored::Kind::damaged, {}, "it does not hold a JSON object"};
    return {Stored::Kind::object, std::move(parsed), {}};
}

void syncDirectory(const fs::path& directory) {
    Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

// Creates the missing directories of the path, each private to the user.
bool makeDirectories(const fs::path& directory, std::string& problem) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    fs::path partial;
    for (const auto& part : directory) {
        partial /= part;
        // Something already there is fine: if it is not a directory, the next step says so.
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST)
            continue;
        const int error = errno;
        if (::stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        problem = "cannot create the directory " + partial.string() + ": " + describe(error);
        return false;
    }
    return true;
}

// A link planted at the lock's path is refused rather than followed: following it would
// create a file wherever it points.
Fd lockExclusively(const fs::path& lockFile, std::string& problem) {
    Fd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        problem = "cannot open the lock file " + lockFile.string() + ": " + describe(errno);
        return Fd();
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            problem = "cannot lock " + lockFile.string() + ": " + describe(errno);
            return Fd();
        }
    }
    return fd;
}

const char* const temporarySuffix = ".tmp.";

// Under the lock nobody else is writing, so any temporary file left is from a writer that died.
void removeStaleTemporaryFiles(const fs::path& file) {
    const std::string prefix = file.filename().string() + temporarySuffix;
    std::error_code error;
    std::vector<fs::path> stale;
    for (fs::directory_iterator entry(directoryOf(file), error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with(prefix))
            stale.push_back(entry->path());
    }
    for (const auto& path : stale)
        fs::remove(path, error);
}

// Replaces the file so that a crash at any moment leaves either the old or the new contents.
bool replaceFile(const fs::path& file, const std::string& text, std::string& problem) {
    const auto failure = posix::AtomicFile::replace(
        file, text, {.temporaryPrefix = file.string() + temporarySuffix});
    if (failure) {
        problem = failure->step == posix::AtomicFile::Failure::Step::create
                      ? "cannot create a temporary file: " + describe(failure->error)
                      : "cannot write " + failure->temporary + ": " + describe(failure->error);
        return false;
    }
    syncDirectory(directoryOf(file));
    return true;
}

// Keeps a damaged file for the user to look at instead of overwriting it.
bool setAside(const fs::path& file, const std::string& problem) {
    const fs::path corrupt = sibling(file, ".corrupt");
    if (::rename(file.c_str(), corrupt.c_str()) != 0) {
        warn("the preferences file " + file.string() + " cannot be used (" + problem +
             ") nor moved aside (" + describe(errno) + "); preferences will not be saved");
        return false;
    }
    syncDirectory(directoryOf(file));
    warn("the preferences file " + file.string() + " cannot be used (" + problem +
         "); moved it to " + corrupt.string() + " and started with empty preferences");
    return true;
}

std::string serialize(const json& values) {
    // Replacing invalid UTF-8 keeps the file parseable whatever text reached a value.
    return values.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace

fs::path FileDefaults::standardPath() {
    const fs::path configHome = posix::UserFolders::base("XDG_CONFIG_HOME", ".config");
    return configHome / "noctavel" / "defaults.json";
}

FileDefaults::FileDefaults() : FileDefaults(standardPath()) {}

FileDefaults::FileDefaults(fs::path file) : file_(std::move(file)) {
    load();
}

FileDefaults::~FileDefaults() {
    flush();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wakeWriter_.notify_one();
    if (writer_.joinable())
        writer_.join();
}

void FileDefaults::load() {
    Stored stored = readStored(file_);
    if (stored.kind == Stored::Kind::damaged) {
        // Look again under the lock: another process may have repaired it meanwhile, and two
        // starting processes must not both move files aside.
        std::string problem;
        Fd lock = lockExclusively(sibling(file_, ".lock"), problem);
        stored = readStored(file_);
        if (stored.kind == Stored::Kind::damaged && !setAside(file_, stored.problem))
            keepFileUntouched_ = true;
    }
    if (stored.kind == Stored::Kind::object)
        values_ = std::move(stored.values);
}

std::optional<json> FileDefaults::value(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return *found;
}

void FileDefaults::setValue(const std::string& key, json value) {
    {
        std::lock_guard lock(mutex_);
        values_[key] = std::move(value);
    }
    changed(key);
}

void FileDefaults::removeValue(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        values_.erase(key);
    }
    changed(key);
}

void FileDefaults::changed(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        pendingKeys_.insert(key);
        ++requested_;
        // The writer starts with the first change: a store that is only read (the media
        // check) never makes a thread.
        if (!writer_.joinable())
            writer_ = std::thread([this] { writeChanges(); });
    }
    wakeWriter_.notify_one();
}

void FileDefaults::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = requested_;
    writerDone_.wait(lock, [&] { return completed_ >= target; });
}

void FileDefaults::writeChanges() {
    while (true) {
        std::uint64_t generation = 0;
        const Changes changes = takeChanges(generation);
        if (changes.empty())
            return; // stopping, with everything saved
        // A key that failed stays in unsaved_ and goes along with the next save.
        if (save(changes))
            unsaved_.clear();
        {
            std::lock_guard lock(mutex_);
            completed_ = generation;
        }
        writerDone_.notify_all();
    }
}

// Waits for changed keys and takes them with their newest values, together with the keys an
// earlier save failed to write. Empty only when the store is stopping and nothing is pending.
FileDefaults::Changes FileDefaults::takeChanges(std::uint64_t& generation) {
    std::unique_lock lock(mutex_);
    wakeWriter_.wait(lock, [&] { return stopping_ || !pendingKeys_.empty(); });
    if (pendingKeys_.empty())
        return {};
    generation = requested_;
    unsaved_.merge(pendingKeys_);
    pendingKeys_.clear();
    Changes changes;
    for (const std::string& key : unsaved_) {
        auto found = values_.find(key);
        changes.emplace(key, found == values_.end() ? std::nullopt : std::optional<json>(*found));
    }
    return changes;
}

json FileDefaults::snapshot() {
    std::lock_guard lock(mutex_);
    return values_;
}

bool FileDefaults::save(const Changes& changes) {
    const auto failed = [&](const std::string& problem) {
        warn("cannot save preferences to " + file_.string() + ": " + problem);
        return false;
    };
    try {
        if (keepFileUntouched_)
            return failed("the damaged file could not be moved aside");
        std::string problem;
        if (!makeDirectories(directoryOf(file_), problem))
            return failed(problem);
        Fd lock = lockExclusively(sibling(file_, ".lock"), problem);
        if (!lock)
            return failed(problem);
        removeStaleTemporaryFiles(file_);

        Stored stored = readStored(file_);
        bool modified = false;
        if (stored.kind == Stored::Kind::missing) {
            stored.values = json::object();
        } else if (stored.kind == Stored::Kind::damaged) {
            // Damaged behind our back: keep it aside and write what this process knows.
            if (!setAside(file_, stored.problem)) {
                keepFileUntouched_ = true;
                return failed("the damaged file could not be moved aside");
            }
            stored.values = snapshot();
            modified = true;
        }
        for (const auto& [key, newest] : changes) {
            auto current = stored.values.find(key);
            if (newest && (current == stored.values.end() || *current != *newest)) {
                stored.values[key] = *newest;
                modified = true;
            } else if (!newest && current != stored.values.end()) {
                stored.values.erase(current);
                modified = true;
            }
        }
        if (modified && !replaceFile(file_, serialize(stored.values), problem))
            return failed(problem);
        return true;
    } catch (const std::exception& error) {
        return failed(error.what());
    }
}

} // namespace platform::linux_impl
