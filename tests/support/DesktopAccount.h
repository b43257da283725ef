#pragma once

// The account a desktop and the programs on it run as in a test: the test's own, or "nobody"
// when the tests run as root, since compositors (sway, mutter) refuse root and users never run
// the panel as root.

#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace testing_support {

struct DesktopAccount {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    // What goes before a command to run it as this account.
    std::vector<std::string> prefix;

    // This account, or "nobody" under root; absent when root has no such account to use.
    static std::optional<DesktopAccount> unprivileged() {
        if (::getuid() != 0)
            return DesktopAccount{};
        const passwd* entry = ::getpwnam("nobody");
        const auto setpriv = findProgram("setpriv");
        if (!entry || entry->pw_uid == 0 || !setpriv)
            return std::nullopt;
        DesktopAccount account{entry->pw_uid, entry->pw_gid, {}};
        account.prefix = {*setpriv, "--reuid=" + std::to_string(account.uid),
                          "--regid=" + std::to_string(account.gid), "--clear-groups", "--"};
        return account;
    }

    std::vector<std::string> command(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), prefix.begin(), prefix.end());
        return arguments;
    }
    // Makes (or takes over) a directory this account owns, with the permissions.
    void ownDirectory(const std::filesystem::path& path, std::filesystem::perms perms) const {
        std::filesystem::create_directories(path);
        own(path);
        std::filesystem::permissions(path, perms);
    }
    // Gives a file or directory to this account.
    void own(const std::filesystem::path& path) const {
        if (::getuid() == 0 && ::chown(path.c_str(), uid, gid) != 0)
            throw std::runtime_error("cannot give " + path.string() + " to the desktop's user");
    }
};

} // namespace testing_support
