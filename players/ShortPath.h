#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A path shortened for a message: within `limit` code points, the middle gives way to "…" so
// the start and the last component, the part the user looks for, stay whole. A last component
// longer than the limit is kept whole all the same.
std::string shortPath(std::string_view path, std::size_t limit = 48);
