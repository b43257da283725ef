#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::linux_impl {

// Makes this copy of the program the desktop's opener of mirelight:// links, the way a user
// who moved the folder somewhere would expect without any set-up:
// - the entry $XDG_DATA_HOME/applications/noctavel.desktop, which names the scheme's MIME type,
//   is written when missing, and rewritten when the program it starts is gone (the folder moved);
//   an entry that starts another program that exists, or that cannot be read, is the user's or
//   another copy's and is left as it is; where the system's folders ($XDG_DATA_DIRS) already
//   hold an entry that starts this program (an installed package), none is written;
// - the default for x-scheme-handler/mirelight in $XDG_CONFIG_HOME/mimeapps.list is set to that
//   entry when no default is set (what `xdg-mime default` writes); a default the user chose
//   stays;
// - update-desktop-database refreshes the folder's cache where the tool is installed.
// Main thread only; cheap when everything is in place already.
class XdgLinkHandler {
public:
    // The running program in the user's folders.
    XdgLinkHandler();
    XdgLinkHandler(std::filesystem::path applications, std::filesystem::path mimeApps,
                   std::filesystem::path program,
                   std::vector<std::filesystem::path> systemApplications = {});

    // Puts everything in place; the reason when something could not be, else nothing.
    std::optional<std::string> ensure();

    static constexpr const char* entryName = "noctavel.desktop";
    static constexpr const char* mimeType = "x-scheme-handler/mirelight";

private:
    std::optional<std::string> ensureEntry(bool& written);
    std::optional<std::string> ensureDefault();
    bool installedForThisProgram() const;

    std::filesystem::path applications_;
    std::filesystem::path mimeApps_;
    std::filesystem::path program_;
    std::vector<std::filesystem::path> systemApplications_;
};

} // namespace platform::linux_impl
