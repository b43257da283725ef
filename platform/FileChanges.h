#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <string>

namespace platform {

// Tells when a file or folder on disk changes, so what was read from it is read again only then
// instead of on every refresh. Main thread only.
class FileChanges {
public:
    virtual ~FileChanges() = default;
    // `changed` runs on the main queue after the file or folder at the path appeared, was
    // written, replaced or removed (for a folder, also when its entries change); a path that
    // does not exist yet is watched for its creation. Null when the path cannot be watched:
    // nothing then says when it changes.
    virtual Subscription observe(const std::string& path, std::function<void()> changed) = 0;
};

} // namespace platform
