#pragma once
// The files of the scheme's drawing resources that the editors write: the
// raster symbol font "flibrt.ras" (256 records of 34 bytes) and the
// pictograms "pics/qq%03d.pic" (1024 bytes each). They are written into the
// user's data folder (the program folder is read-only), each as a whole:
// a temporary file beside the target, flushed, then renamed over it. Reading
// takes the user's copy first, then the one shipped in the program folder.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "view/glyphs/glyphprogram.h"

namespace pelta::app {

using Bytes = std::vector<std::uint8_t>;

// Replaces `path` by `bytes` as a whole: the old file stays intact when
// anything fails (fs::FsError then says why). Makes the folder when missing.
void writeFileAtomically(const std::filesystem::path& path, const Bytes& bytes);

// One glyph record: 2 header bytes, then a 16 x 16 bitmap, two bytes a row.
struct SymbolRecord {
    std::array<std::uint8_t, 2> header{};
    std::array<std::uint8_t, 32> bitmap{};
    bool bit(int x, int y) const { return (bitmap[y * 2 + x / 8] >> (7 - x % 8)) & 1; }
    void setBit(int x, int y, bool on);
    bool operator==(const SymbolRecord&) const = default;
};

// The in-memory symbol font: 256 records in code order.
class RasterSymbolFont {
public:
    static constexpr std::size_t kRecordSize = 34;
    static constexpr std::size_t kRecordCount = 256;
    static constexpr std::size_t kFileSize = kRecordSize * kRecordCount; // 8704
    static constexpr const char* kFileName = "flibrt.ras";

    std::array<SymbolRecord, kRecordCount> records{};

    Bytes serialize() const;
    // Reads up to 256 whole records; a shorter file leaves the rest empty.
    static RasterSymbolFont parse(const Bytes& bytes);
};

// Folders the drawing files live in: the user's data folder of pelta (written)
// and the program folder (read-only, shipped copies).
struct ResourceFolders {
    std::filesystem::path userData;
    std::filesystem::path program;
};

// "flibrt.ras" from the user's folder, else the program folder; nothing when
// neither has it.
std::optional<RasterSymbolFont> loadRasterFont(const ResourceFolders& folders);
// Writes "flibrt.ras" into the user's folder; returns its path.
std::filesystem::path saveRasterFont(const ResourceFolders& folders, const RasterSymbolFont& font);

inline constexpr std::size_t kPictogramFileSize = 1024;
inline constexpr std::size_t kPictogramBufferSize = 4096;

// "pics/qq%03d.pic" for pictogram `number`.
std::string pictogramFileName(int number);
// The pictogram buffer (4096 bytes, the file in its first 1024), or nothing
// when neither folder has the file.
std::optional<Bytes> readPictogram(const ResourceFolders& folders, int number);
// Writes the program `values` (little-endian 32-bit integers, nothing else) as
// pictogram `number` into the user's folder; returns the path. A program of
// more than 256 values, which no reader would take whole, is refused
// (std::length_error with the message), as is an unwritable folder (fs::FsError).
std::filesystem::path writePictogram(const ResourceFolders& folders, int number,
                                     std::span<const std::int32_t> values);
// The program in the first 1024 bytes of a pictogram file, or nothing when it
// cannot be opened.
std::optional<view::GlyphProgram> readPictogramProgram(const std::filesystem::path& path);
// Refreshes pictogram `number` in the application's symbol cache from its
// file; nothing when there is none.
void cacheSymbolBlock(const ResourceFolders& folders, int number);
// Fills the application's symbol cache with every pictogram of both folders;
// returns how many were read.
std::size_t loadPictograms(const ResourceFolders& folders);
// The pictograms of both "pics" folders by number (the user's copy wins),
// found by listing the folders: the working directory is never changed.
std::map<int, std::filesystem::path> scanPictograms(const ResourceFolders& folders);

} // namespace pelta::app
