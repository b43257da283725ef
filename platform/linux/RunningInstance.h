#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::linux_impl {

// The id the running application owns on the session bus.
constexpr const char* defaultApplicationId = "local.mirelight.Noctavel";

// The quick way for a second start to reach the instance that already runs: the URLs (or, with
// none, an activation) go straight over the session bus to the running application object, before
// this process starts a toolkit, an audio connection or anything else. It is the Open (or
// Activate) call a GtkApplication makes for its later starts, with the URL texts as its hint, and
// it needs only GIO. The bus is never started for it. False when no instance owns the id or the
// bus cannot be reached; the caller then starts normally.
bool handOverToRunningInstance(const std::string& applicationId,
                               const std::vector<std::string>& urls);

// The arguments that are URLs (they start with a URI scheme), in order.
std::vector<std::string> urlArguments(const std::vector<std::string>& arguments);

// The hint an Open call carries with it: the URL texts exactly as given. The running instance
// reads them instead of the URIs GIO remade from them, which gvfs rewrites ("MIRELIGHT://quit"
// arrives as "mirelight://quit/").
std::string urlTextsHint(const std::vector<std::string>& urls);
// The URL texts of such a hint; absent for any other hint.
std::optional<std::vector<std::string>> urlTextsFromHint(const char* hint);

// The object path the application object serves for an id: "local.mirelight.Noctavel" →
// "/local/mirelight/Noctavel".
std::string applicationObjectPath(const std::string& applicationId);

} // namespace platform::linux_impl
