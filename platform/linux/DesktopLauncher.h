#pragma once

#include "platform/Launcher.h"

#include <vector>

namespace platform::linux_impl {

// Installed applications through their desktop entries: the names the catalogue knows for a
// bundle identifier (and the identifier itself, for reverse-DNS entries) as desktop-entry ids,
// else as programs on the PATH. A page is opened by starting the entry with the page as its
// argument (GIO passes it unchanged to an entry that takes URLs, so "chrome://extensions"
// reaches the browser, which xdg-open would refuse); a program is started with it as argv[1].
// Nothing goes through a shell. Main thread only.
class DesktopLauncher : public Launcher {
public:
    std::optional<std::string> applicationLocation(std::string_view bundleIdentifier) override;
    bool openPage(std::string_view bundleIdentifier, const std::string& page) override;
    // The desktop's list of installed entries changed, or a folder on the PATH did.
    Subscription observeInstalledApplications(std::function<void()> changed) override;

    // The names tried for a bundle identifier, in order.
    static std::vector<std::string> candidates(std::string_view bundleIdentifier);
};

} // namespace platform::linux_impl
