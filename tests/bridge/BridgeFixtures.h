/*
 * Builds the inputs the bridge tests feed in: requests, length-prefixed messages and pictures made
 * byte by byte. makePNG assembles a picture from chunks, padPNG stretches it to an exact size and
 * base64 turns it into the text a request carries, so tests can sit right on a size limit.
 * RuntimeDirectory gives a test its own runtime folder for as long as the object lives.
 */
#pragma once

// Helpers shared by the bridge tests: PNG and Base64 encoders for favicons, request builders,
// and a private runtime directory.

#include "bridge/ChromeWire.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TemporaryDirectory.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bridge_test {

// Computes the CRC-32 that PNG chunks use, one bit at a time. Subtracting the low bit from zero
// gives all ones or all zeros, so the polynomial is mixed in only when the bit shifted out was 1.
inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data. Swapping
// either rule makes a decoder reject the chunk.
inline void putChunk(std::string& png, const std::string& type, const std::string& data) {
    putBigEndian(png, static_cast<std::uint32_t>(data.size()));
    std::string typed = type + data;
    png += typed;
    putBigEndian(png, crc32(typed));
}

// An RGBA PNG of the given size filled with one colour, compressed with stored deflate blocks.
// `declaredWidth`/`declaredHeight` let a test claim another size in the header than the data
// holds (a small file posing as a huge picture).
inline std::string makePNG(int width, int height,
                           std::array<std::uint8_t, 4> rgba = {255, 0, 0, 255},
                           std::optional<std::uint32_t> declaredWidth = std::nullopt,
                           std::optional<std::uint32_t> declaredHeight = std::nullopt) {
    // Each row is one filter byte followed by four bytes per pixel, so a 16 x 16 picture gives 16
    // · (1 + 64) = 1040 bytes.
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0'); // filter: none
        for (int x = 0; x < width; ++x)
            raw.append(reinterpret_cast<const char*>(rgba.data()), 4);
    }
    std::string zlib = "\x78\x01";
    std::size_t at = 0;
    // A stored block holds at most 65535 bytes because its length field has 16 bits. The length
    // goes low byte first and is followed by its complement, and only the last block has the final
    // flag. Testing at the end of the loop gives even empty data the one final block the format
    // requires.
    do {
        std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        bool last = at + length == raw.size();
        zlib.push_back(last ? '\x01' : '\x00');
        zlib.push_back(static_cast<char>(length & 0xFF));
        zlib.push_back(static_cast<char>(length >> 8));
        zlib.push_back(static_cast<char>(~length & 0xFF));
        zlib.push_back(static_cast<char>((~length >> 8) & 0xFF));
        zlib.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    // This is the Adler-32 checksum that ends a zlib stream. It runs over the uncompressed rows,
    // not over the block headers, and is stored high byte first.
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(zlib, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBigEndian(header, declaredWidth.value_or(static_cast<std::uint32_t>(width)));
    putBigEndian(header, declaredHeight.value_or(static_cast<std::uint32_t>(height)));
    // The explicit length keeps the zero bytes, which would otherwise end the string after the
    // second byte.
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlib);
    putChunk(png, "IEND", "");
    return png;
}

// The PNG grown to exactly `total` bytes by a text chunk placed before its end chunk.
inline std::string padPNG(const std::string& png, std::size_t total) {
    // An end chunk has no data, so it is four bytes each of length, type and checksum.
    const std::size_t endChunk = 12;
    const std::string keyword("Comment\0", 8);
    // The new chunk costs 12 bytes of framing and 8 of keyword before any filler. An 8 x 8 picture
    // from makePNG has 332 bytes, so growing it to 6144 takes 6144 - 332 - 20 = 5792 filler bytes.
    // A total too small for the 20 extra bytes returns the picture unchanged.
    std::size_t overhead = 12 + keyword.size();
    if (total < png.size() + overhead)
        return png;
    std::string padded = png.substr(0, png.size() - endChunk);
    putChunk(padded, "tEXt", keyword + std::string(total - png.size() - overhead, 'x'));
    return padded + png.substr(png.size() - endChunk);
}

inline std::string base64(const std::string& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Three bytes become four characters of six bits each. One byte left over gives two characters
    // and "==", two give three characters and "=", so the result's length is a multiple of four.
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                          (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                          static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(alphabet[(n >> shift) & 63]);
    }
    if (i + 1 == bytes.size()) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        out += {alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                          (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], '='};
    }
    return out;
}

using testing_support::readFile;

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

// A state record that passes the validity test.
inline nlohmann::json stateJSON(std::int64_t tab = 7, const std::string& video = "dQw4w9WgXcQ",
                                bool playing = true, double time = 30, double duration = 200,
                                double age = 0, double rate = 1) {
    return {{"tab", tab},         {"id", video},
            {"title", "A video"}, {"channel", "A channel"},
            {"time", time},       {"duration", duration},
            {"age", age},         {"rate", rate},
            {"playing", playing}, {"previous", false},
            {"next", true}};
}

// The 37 bytes hold 36 characters and the terminator. The number fills the first and last groups
// in upper-case hex, so 1 gives 00000001-0000-4000-8000-000000000001, and for non-negative numbers
// the texts sort in the order of the numbers.
inline std::string uuidText(int n) {
    char text[37];
    std::snprintf(text, sizeof(text), "%08X-0000-4000-8000-%012X", n, n);
    return text;
}

// A 4-byte native-order length followed by the body.
inline std::string frame(const std::string& body) {
    // The length leaves out its own four bytes.
    auto length = static_cast<std::uint32_t>(body.size());
    std::string out(reinterpret_cast<const char*>(&length), 4);
    return out + body;
}

// Only the length, so a test can announce a body that it never sends or that has another size.
inline std::string header(std::uint32_t length) {
    return std::string(reinterpret_cast<const char*>(&length), 4);
}

using testing_support::TemporaryDirectory;

// Points $XDG_RUNTIME_DIR at a private temporary directory for the test (and the children it
// starts), restoring the previous value after.
class RuntimeDirectory {
public:
    RuntimeDirectory() : variable_("XDG_RUNTIME_DIR", directory_.path().string()) {}
    const std::filesystem::path& path() const { return directory_.path(); }
    std::filesystem::path portDirectory() const { return directory_.path() / "noctavel"; }

private:
    // The order of these two members matters: the variable's value comes from the directory's
    // path, so the directory must be built first. Destruction runs in reverse and restores the
    // variable before the directory goes.
    TemporaryDirectory directory_;
    testing_support::ScopedVariable variable_;
};

} // namespace bridge_test
