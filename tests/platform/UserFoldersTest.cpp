/*
 * Checks how UserFolders picks the home folder and a base folder from the environment. Each case
 * sets its variables through ScopedVariable, which restores them at the end of the block, and
 * compares the answer with a fixed path or with the password entry. An unset, empty or relative
 * variable counts as unusable.
 */
#include "platform/posix/UserFolders.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

using platform::posix::UserFolders;

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    // Keeps only the pointer to the name, so that string must outlive the object. A null value
    // unsets the variable.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty old_ means the variable was unset before, which differs from set to an empty
    // string.
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Works out the expected fallback separately from the code under test, ending at "/" when there is
// no entry.
std::string passwordHome() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

TEST(UserFolders, HomeIsAnAbsoluteHomeVariableElseThePasswordEntry) {
    {
        ScopedVariable home("HOME", "/home/someone");
        EXPECT_EQ(UserFolders::home(), "/home/someone");
    }
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        ScopedVariable home("HOME", unusable);
        EXPECT_EQ(UserFolders::home(), passwordHome()) << (unusable ? unusable : "unset");
    }
}

TEST(UserFolders, ABaseFolderIsAnAbsoluteVariableElseBelowHome) {
    // Fixes the home folder, so the fallback is the same path for whoever runs the test.
    ScopedVariable home("HOME", "/home/someone");
    {
        ScopedVariable cache("XDG_CACHE_HOME", "/var/cache/someone");
        EXPECT_EQ(UserFolders::base("XDG_CACHE_HOME", ".cache"), "/var/cache/someone");
    }
    // "cache" is relative, so it is ignored, not joined to the home folder: the answer is
    // /home/someone/.cache.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "cache"}) {
        ScopedVariable cache("XDG_CACHE_HOME", unusable);
        EXPECT_EQ(UserFolders::base("XDG_CACHE_HOME", ".cache"), "/home/someone/.cache");
    }
}

} // namespace
