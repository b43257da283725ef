#include "platform/linux/AppleNotch.h"

#include "platform/posix/BoundedFile.h"

#include <array>
#include <cstdint>
#include <string>

namespace platform::linux_impl {

namespace {

// A sysfs or device-tree file, whole; absent when it cannot be read. These files are small.
std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    const auto bytes = posix::readRegularFile(path, 4096);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool notchRowsShown(const std::filesystem::path& root) {
    auto value = readSmallFile(root / "sys/module/apple_dcp/parameters/show_notch");
    return value && !value->empty() &&
           (value->front() == 'Y' || value->front() == 'y' || value->front() == '1');
}

// The device-tree path the "dcp" alias holds ("/soc/dcp@…"), without its terminating NUL.
std::optional<std::filesystem::path> displayControllerNode(const std::filesystem::path& tree) {
    auto alias = readSmallFile(tree / "aliases/dcp");
    if (!alias)
        return std::nullopt;
    alias->resize(alias->find('\0') == std::string::npos ? alias->size() : alias->find('\0'));
    const std::filesystem::path node(*alias);
    if (!node.is_absolute())
        return std::nullopt;
    return node.relative_path();
}

std::optional<int> notchHeight(const std::filesystem::path& node) {
    auto property = readSmallFile(node / "apple,notch-height");
    if (!property || property->size() != 4)
        return std::nullopt;
    std::uint32_t rows = 0;
    for (unsigned char byte : *property)
        rows = (rows << 8) | byte;
    if (rows == 0 || rows > 1000) // no panel has a notch taller than that
        return std::nullopt;
    return static_cast<int>(rows);
}

// The first model in the tree's "compatible" list (most specific first, NUL-separated) that
// the table knows.
std::optional<int> modelNotchWidth(const std::filesystem::path& tree) {
    auto compatible = readSmallFile(tree / "compatible");
    if (!compatible)
        return std::nullopt;
    std::string_view rest(*compatible);
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        if (auto width = appleNotchWidth(rest.substr(0, end)))
            return width;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

} // namespace

std::optional<int> appleNotchWidth(std::string_view model) {
    struct Entry {
        std::string_view model;
        int width;
    };
    // 14" and 16" MacBook Pro (M1 and M2 Pro/Max): 254 pixels per inch; 13" and 15" MacBook
    // Air (M2): 224 pixels per inch, the same camera housing.
    static constexpr std::array table{
        Entry{"apple,j314s", 384}, Entry{"apple,j314c", 384}, Entry{"apple,j316s", 384},
        Entry{"apple,j316c", 384}, Entry{"apple,j414s", 384}, Entry{"apple,j414c", 384},
        Entry{"apple,j416s", 384}, Entry{"apple,j416c", 384}, Entry{"apple,j413", 340},
        Entry{"apple,j415", 340},
    };
    for (const auto& entry : table)
        if (entry.model == model)
            return entry.width;
    return std::nullopt;
}

std::optional<AppleNotch> readAppleNotch(const std::filesystem::path& root) {
    if (!notchRowsShown(root))
        return std::nullopt;
    const auto tree = root / "proc/device-tree";
    auto width = modelNotchWidth(tree);
    auto node = displayControllerNode(tree);
    if (!width || !node)
        return std::nullopt;
    auto height = notchHeight(tree / *node);
    if (!height)
        return std::nullopt;
    return AppleNotch{*width, *height};
}

void applyNotch(Screen& screen, const AppleNotch& notch, double scale) {
    if (scale <= 0)
        scale = 1;
    const Rect& frame = screen.frame;
    const double width = notch.width / scale;
    const double height = notch.height / scale;
    const double left = frame.midX() - width / 2;
    const double right = frame.midX() + width / 2;
    const double bottom = frame.maxY() - height;
    screen.auxiliaryTopLeftArea = Rect{frame.minX(), bottom, left - frame.minX(), height};
    screen.auxiliaryTopRightArea = Rect{right, bottom, frame.maxX() - right, height};
    screen.safeAreaTopInset = height;
}

} // namespace platform::linux_impl
