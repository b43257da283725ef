#pragma once

#include "platform/LoginItem.h"
#include "platform/Subscription.h"

#include <filesystem>
#include <functional>
#include <optional>

// What the status menu shows from the disk and the desktop: whether mpv is installed, whether
// the browser extension ships in the bundle, and the login item. The menu is built every
// second for the tray, so each fact is read once and again only after its source reported a
// change; a fact whose source cannot report changes is read every time. Main thread only.
class StatusMenuFacts {
public:
    bool iinaInstalled();
    // Its store identifier in the bundle's Info.json, or the extension's folder in the bundle.
    bool browserExtensionAvailable(const std::filesystem::path& bundle);
    platform::LoginItemStatus loginItemStatus();
    // The program changed the login item itself: read it again at once.
    void forgetLoginItem() { loginItem_.forget(); }
    // Ends the watches; the facts are read every time after this.
    void stop();

private:
    // One fact, its last value and the watch that clears it.
    template <typename T> struct Fact {
        std::optional<T> value;
        platform::Subscription watch;
        bool watchAsked = false;

        T get(const std::function<platform::Subscription(std::function<void()>)>& startWatch,
              const std::function<T()>& read) {
            if (!watchAsked) {
                watchAsked = true;
                watch = startWatch([this] { value.reset(); });
            }
            if (value)
                return *value;
            T fresh = read();
            if (watch)
                value = fresh;
            return fresh;
        }
        void forget() { value.reset(); }
        void reset() {
            value.reset();
            watch.reset();
            watchAsked = false;
        }
    };

    Fact<bool> iinaInstalled_;
    Fact<bool> browserExtension_;
    std::filesystem::path extensionBundle_; // the bundle the extension fact is about
    Fact<platform::LoginItemStatus> loginItem_;
    bool stopped_ = false;
};
