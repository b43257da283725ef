/*
 * Answers what the menu needs to know about an installed player, the browser extension and the
 * login item. Each question goes through its own member, whose get() receives one function that
 * starts a watch for changes and another that looks the fact up. The platform services behind them
 * may be absent, which gives a fixed answer instead. After stop() the watch functions yield null,
 * so no new watch begins.
 */
#include "app/StatusMenuFacts.h"

#include "bridge/AppBundle.h"
#include "bridge/ChromeWire.h"
#include "model/PlayerBundles.h"
#include "platform/Services.h"

#include <vector>

namespace {

const platform::Services& os() {
    return platform::services();
}

std::filesystem::path extensionFolder(const std::filesystem::path& bundle) {
    return bundle / "Contents" / "Resources" / "ChromeExtension";
}

std::filesystem::path infoFile(const std::filesystem::path& bundle) {
    return bundle / "Contents" / "Info.json";
}

bool isDirectory(const std::filesystem::path& path) {
    // With an error_code, a path that is missing or cannot be examined gives false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// Several watches as one; null unless every one of them could be made.
class WatchSet final : public platform::SubscriptionToken {
public:
    explicit WatchSet(std::vector<platform::Subscription> watches) : watches_(std::move(watches)) {}

private:
    std::vector<platform::Subscription> watches_;
};

// When one path cannot be watched, the watches already made are released with the local vector and
// the caller gets null. A partial set would look complete while missing changes to the remaining
// paths.
platform::Subscription watchFiles(const std::vector<std::filesystem::path>& paths,
                                  const std::function<void()>& changed) {
    if (!os().fileChanges)
        return nullptr;
    std::vector<platform::Subscription> watches;
    for (const auto& path : paths) {
        auto watch = os().fileChanges->observe(path.string(), changed);
        if (!watch)
            return nullptr;
        watches.push_back(std::move(watch));
    }
    return std::make_unique<WatchSet>(std::move(watches));
}

// Gives the same null as a watch that could not be made, so stopping needs no separate case in the
// callers.
platform::Subscription noWatch(std::function<void()>) {
    return nullptr;
}

} // namespace

bool StatusMenuFacts::iinaInstalled() {
    if (!os().launcher)
        return false;
    return iinaInstalled_.get(
        [this](std::function<void()> changed) {
            return stopped_ ? noWatch(changed)
                            : os().launcher->observeInstalledApplications(std::move(changed));
        },
        [] { return os().launcher->applicationLocation(PlayerBundles::iina).has_value(); });
}

bool StatusMenuFacts::browserExtensionAvailable(const std::filesystem::path& bundle) {
    // The stored answer holds for one bundle path only; without this reset, a question about
    // another bundle could get the answer of the previous one.
    if (bundle != extensionBundle_) {
        browserExtension_.reset();
        extensionBundle_ = bundle;
    }
    // Both functions refer to the caller's `bundle`, so they must not be kept beyond this call.
    return browserExtension_.get(
        [this, &bundle](std::function<void()> changed) {
            return stopped_ ? noWatch(changed)
                            : watchFiles({infoFile(bundle), extensionFolder(bundle)}, changed);
        },
        [&bundle] {
            // A bundle that cannot be opened is not a failure here: the unpacked folder alone then
            // decides.
            const auto opened = AppBundle::open(bundle);
            return (opened && ChromeWire::storeExtension(*opened).has_value()) ||
                   isDirectory(extensionFolder(bundle));
        });
}

platform::LoginItemStatus StatusMenuFacts::loginItemStatus() {
    if (!os().loginItem)
        return platform::LoginItemStatus::notFound;
    return loginItem_.get(
        [this](std::function<void()> changed) {
            return stopped_ ? noWatch(changed) : os().loginItem->observeStatus(std::move(changed));
        },
        [] { return os().loginItem->status(); });
}

// Besides dropping the three stored answers, this sets stopped_, since a question asked later
// would otherwise start a watch again.
void StatusMenuFacts::stop() {
    stopped_ = true;
    iinaInstalled_.reset();
    browserExtension_.reset();
    loginItem_.reset();
}
