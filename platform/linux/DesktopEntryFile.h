#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

typedef struct _GKeyFile GKeyFile;

namespace platform::linux_impl {

// One desktop entry file of ours in the user's folders (the autostart entry, the entry that
// opens links): read, asked which program it starts, and written atomically.
class DesktopEntryFile {
public:
    static constexpr const char* group = "Desktop Entry";

    // What is at the path, read as a desktop entry; `kind` names it in problems ("startup
    // entry").
    static DesktopEntryFile read(const std::filesystem::path& path, const std::string& kind);

    bool exists() const { return exists_; }
    // Null when nothing readable is there.
    GKeyFile* file() const { return file_.get(); }
    // Why it cannot be read; empty when it was.
    const std::string& problem() const { return problem_; }
    // The program its Exec line starts, unquoted; empty when there is none.
    std::string program() const;
    // A key's raw value; absent when the key is missing.
    std::optional<std::string> value(const char* key) const;

    // Writes the text to a temporary file beside the path, flushes it and renames it into
    // place; the reason when it could not.
    static std::optional<std::string> write(const std::filesystem::path& path,
                                            const std::string& text);

    // The program the user starts. The panel runs as noctavel-panel, which `noctavel` beside it
    // hands over to, and entries name what the user would type.
    static std::filesystem::path runningProgram();
    // An absolute path to a program that may be run.
    static bool isExecutable(const std::string& program);
    static bool hasControlCharacters(const std::string& text);
    // The Exec value that runs the program: quoted as desktop entries quote arguments where its
    // path needs it.
    static std::string execLine(const std::filesystem::path& program);

private:
    struct KeyFileFree {
        void operator()(GKeyFile* file) const;
    };

    bool exists_ = false;
    std::unique_ptr<GKeyFile, KeyFileFree> file_;
    std::string problem_;
};

} // namespace platform::linux_impl
