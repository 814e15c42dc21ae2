/*
 * Loads and saves the symbol font and the pictograms, and keeps the application's symbol cache in
 * step with the pictogram files. Single files are looked up by locate, while scanPictograms lists
 * whole folders; both let the user's copy win. Both save functions build the complete content in
 * memory and hand it to writeFileAtomically. The cache is shared by the application:
 * loadPictograms rebuilds it, cacheSymbolBlock replaces one entry, and writePictogram leaves it
 * alone, so a caller that wants a new pictogram in the cache calls cacheSymbolBlock after writing.
 */
#include "app/shell/drawingresourcefiles.h"

#include "platform/fs/folders.h"
#include "platform/fs/fserror.h"
#include "platform/fs/tempfile.h"
#include "platform/text/numtext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace pelta::app {

namespace {

// Reads errno as it stands at the call, so it belongs directly after the system call that failed.
std::string reason() {
    return std::strerror(errno);
}

std::optional<Bytes> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Only a failed open gives nothing; an empty file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The user's copy first, then the shipped one; names found without regard to case.
std::optional<std::filesystem::path> locate(const ResourceFolders& folders, const std::string& name) {
    // An empty folder path is skipped, and a directory that happens to bear the name does not
    // count, so the search goes on to the program folder.
    for (const std::filesystem::path& folder : {folders.userData, folders.program})
        if (!folder.empty())
            if (auto found = fs::findNoCase(folder, name); found && std::filesystem::is_regular_file(*found))
                return found;
    return std::nullopt;
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, const Bytes& bytes) {
    const std::filesystem::path folder = path.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw fs::FsError("Не удается создать папку " + folder.string() + ": " + error.message());
    // The temporary file has to lie in the target's own folder, because rename replaces a file in
    // one step only within one file system.
    fs::TempFile temporary("." + path.filename().string() + ".", ".tmp", folder);
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from what was written; a call
    // interrupted by a signal is simply repeated.
    while (written < bytes.size()) {
        const ssize_t n = ::write(temporary.fd(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw fs::FsError("Не удается записать файл " + path.string() + ": " + reason());
        written += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename; otherwise a crash could leave the new name on a file
    // whose content never reached the disk. Both calls need the descriptor, so the handle is
    // closed after them.
    if (::fchmod(temporary.fd(), 0644) != 0 || ::fsync(temporary.fd()) != 0)
        throw fs::FsError("Не удается записать файл " + path.string() + ": " + reason());
    temporary.closeHandle();
    if (::rename(temporary.path().c_str(), path.c_str()) != 0)
        throw fs::FsError("Не удается заменить файл " + path.string() + ": " + reason());
    // Reached only once the rename has succeeded; every throw above leaves the temporary file in
    // the care of its TempFile object.
    temporary.keep();
    // The rename itself is durable once the folder is flushed.
    if (const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

void SymbolRecord::setBit(int x, int y, bool on) {
    // The leftmost pixel is the highest bit, as bit() reads it: x = 10, y = 3 gives byte 7 and
    // mask 0x20. Nothing checks the range, so x and y must lie within 0 to 15.
    std::uint8_t& byte = bitmap[y * 2 + x / 8];
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
    byte = on ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

Bytes RasterSymbolFont::serialize() const {
    Bytes bytes;
    bytes.reserve(kFileSize);
    for (const SymbolRecord& record : records) {
        bytes.insert(bytes.end(), record.header.begin(), record.header.end());
        bytes.insert(bytes.end(), record.bitmap.begin(), record.bitmap.end());
    }
    return bytes;
}

RasterSymbolFont RasterSymbolFont::parse(const Bytes& bytes) {
    RasterSymbolFont font;
    // Division drops an incomplete last record and the minimum drops anything past 256 records:
    // 100 bytes give 2 records, and the last 32 bytes are ignored.
    const std::size_t whole = std::min(bytes.size() / kRecordSize, kRecordCount);
    for (std::size_t code = 0; code < whole; ++code) {
        const auto* record = bytes.data() + code * kRecordSize;
        std::copy(record, record + 2, font.records[code].header.begin());
        std::copy(record + 2, record + kRecordSize, font.records[code].bitmap.begin());
    }
    return font;
}

std::optional<RasterSymbolFont> loadRasterFont(const ResourceFolders& folders) {
    const auto path = locate(folders, RasterSymbolFont::kFileName);
    if (!path)
        return std::nullopt;
    const auto bytes = readWholeFile(*path);
    if (!bytes)
        return std::nullopt;
    return RasterSymbolFont::parse(*bytes);
}

std::filesystem::path saveRasterFont(const ResourceFolders& folders, const RasterSymbolFont& font) {
    const std::filesystem::path path = folders.userData / RasterSymbolFont::kFileName;
    writeFileAtomically(path, font.serialize());
    return path;
}

std::string pictogramFileName(int number) {
    // Pictogram 7 becomes pics/qq007.pic. Numbers from 0 to 999 give the three digits that
    // scanPictograms accepts; it passes over a name such as qq1000.pic.
    return text::formatC("pics/qq%03d.pic", number);
}

std::optional<Bytes> readPictogram(const ResourceFolders& folders, int number) {
    const auto path = locate(folders, pictogramFileName(number));
    if (!path)
        return std::nullopt;
    auto bytes = readWholeFile(*path);
    if (!bytes)
        return std::nullopt;
    // Two steps on purpose: the first cuts or zero-fills to 1024 bytes, so that a longer file
    // cannot spill into the rest of the buffer, which the second fills with zeros.
    bytes->resize(kPictogramFileSize, 0);
    bytes->resize(kPictogramBufferSize, 0);
    return bytes;
}

std::filesystem::path writePictogram(const ResourceFolders& folders, int number,
                                     std::span<const std::int32_t> values) {
    // Checked before any file is touched: 256 values make exactly 1024 bytes and pass, 257 are
    // refused.
    if (values.size() * 4 > kPictogramFileSize)
        throw std::length_error(
            text::formatC("Пиктограмма %d слишком сложна: %d значений, в файле помещается %d", number,
                          static_cast<int>(values.size()), static_cast<int>(kPictogramFileSize / 4)));
    Bytes file;
    file.reserve(values.size() * 4);
    for (const std::int32_t value : values) {
        const auto bits = static_cast<std::uint32_t>(value);
        // Lowest byte first whatever the machine's own byte order: 258 is stored as 02 01 00 00.
        // The file is as long as the program, without padding.
        for (int shift = 0; shift < 32; shift += 8)
            file.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    const std::filesystem::path path = folders.userData / pictogramFileName(number);
    writeFileAtomically(path, file);
    return path;
}

std::optional<view::GlyphProgram> readPictogramProgram(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::array<char, kPictogramFileSize> bytes{};
    in.read(bytes.data(), bytes.size());
    // A file shorter than 1024 bytes puts the stream into a failed state, yet gcount still tells
    // how many bytes arrived; only those go to the program, not the zeros behind them.
    const auto count = static_cast<std::size_t>(in.gcount());
    return view::GlyphProgram::fromBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), count));
}

void cacheSymbolBlock(const ResourceFolders& folders, int number) {
    const auto path = locate(folders, pictogramFileName(number));
    // Without a readable file the cache entry stays as it was.
    if (!path)
        return;
    if (auto program = readPictogramProgram(*path))
        view::applicationSymbols().set(number, std::move(*program));
}

std::size_t loadPictograms(const ResourceFolders& folders) {
    view::SymbolCache& cache = view::applicationSymbols();
    // Emptied first, so pictograms whose files have gone do not linger. A file that cannot be
    // opened is neither cached nor counted.
    cache.clear();
    std::size_t read = 0;
    for (const auto& [number, path] : scanPictograms(folders))
        if (auto program = readPictogramProgram(path)) {
            cache.set(number, std::move(*program));
            ++read;
        }
    return read;
}

std::map<int, std::filesystem::path> scanPictograms(const ResourceFolders& folders) {
    std::map<int, std::filesystem::path> found;
    // The program folder first, so the user's copies replace its entries.
    for (const std::filesystem::path& base : {folders.program, folders.userData}) {
        if (base.empty())
            continue;
        const auto pics = fs::findNoCase(base, "pics");
        std::error_code error;
        if (!pics || !std::filesystem::is_directory(*pics, error))
            continue;
        // A folder that cannot be listed, or fails half-way, gives what was listed.
        for (std::filesystem::directory_iterator it(*pics, error), end; !error && it != end;
             it.increment(error)) {
            const auto& entry = *it;
            const std::string name = entry.path().filename().string();
            // qq + three digits + .pic, in any letter case
            if (name.size() != 9 || (name[0] | 0x20) != 'q' || (name[1] | 0x20) != 'q')
                continue;
            const std::string digits = name.substr(2, 3);
            const std::string suffix = name.substr(5);
            if (digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string lowerSuffix = suffix;
            // Setting bit 0x20 lowers the letters A to Z and leaves the dot unchanged, so .PIC
            // compares equal to .pic.
            for (char& c : lowerSuffix)
                c = static_cast<char>(c | 0x20);
            // Kept apart from the loop's own error code: an entry whose kind cannot be read is
            // skipped without ending the listing.
            std::error_code kindError;
            if (lowerSuffix != ".pic" || !entry.is_regular_file(kindError))
                continue;
            // Three checked digits cannot make stoi throw, and they are read as decimal: QQ007.PIC
            // is entered under 7.
            found[std::stoi(digits)] = entry.path();
        }
    }
    return found;
}

} // namespace pelta::app
