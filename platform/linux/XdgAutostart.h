#pragma once

#include "platform/LoginItem.h"

#include <filesystem>
#include <string>

namespace platform::linux_impl {

// The login item as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/noctavel.desktop, that
// starts the program of the running bundle.
//
// Status: no entry is notRegistered; an entry the user turned off in the desktop's startup
// settings (Hidden=true or X-GNOME-Autostart-enabled=false) requires approval, since turning it
// back on is the user's choice, not ours; an entry whose program is gone (the bundle moved), or
// that cannot be read as a desktop entry, is notFound; otherwise it is enabled.
//
// Registering writes the entry atomically, replacing one of ours whose program is gone, but
// never a file it cannot read as a desktop entry (the user may have written it) nor one the
// user turned off. Unregistering removes it. Main thread only.
class XdgAutostart : public LoginItem {
public:
    // The entry in the user's configuration folder, for the running program.
    XdgAutostart();
    XdgAutostart(std::filesystem::path entry, std::filesystem::path program);

    LoginItemStatus status() override;
    // The autostart folder's entries, or, while there is no such folder, its parent (for the
    // folder's creation): watching a missing path would make GIO poll for it.
    Subscription observeStatus(std::function<void()> changed) override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;
    // GNOME's or KDE's startup settings where installed, else the autostart folder in the file
    // manager.
    void openSettings() override;

    const std::filesystem::path& entry() const { return entry_; }
    // The Exec value that runs the program: quoted as desktop entries quote arguments where its
    // path needs it.
    static std::string execLine(const std::filesystem::path& program);

private:
    std::filesystem::path entry_;
    std::filesystem::path program_;
};

} // namespace platform::linux_impl
