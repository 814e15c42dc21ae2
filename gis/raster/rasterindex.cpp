/*
 * Keeps a map from each plan's full path to its placement record, filled from the folder's stored
 * list or from the raster headers themselves. When the list opens, its records are taken as they
 * stand. Otherwise the folder is scanned, each matching raster goes through addFile, and the
 * records are written out in the same layout, so the next load can take the short way. open
 * empties the map first, while load and addFile merge into it and replace an entry that has the
 * same path. The lookups at the end work from the map alone.
 */
#include "gis/raster/rasterindex.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <sys/stat.h>

namespace pelta::raster {

// Four doubles fill bytes 0 to 31 and three 32-bit integers follow at 32, 36 and 40, which makes 4
// × 8 + 3 × 4 = 44 bytes. The length is not checked here, so the caller must have kIndexRecordSize
// bytes readable at `b`.
RasterIndexRecord RasterIndexRecord::parse(const std::uint8_t* b) {
    RasterIndexRecord r;
    r.placement.x0 = readF64(b);
    r.placement.y0 = readF64(b + 8);
    r.placement.width = readF64(b + 16);
    r.placement.height = readF64(b + 24);
    r.placement.pixelWidth = readI32(b + 32);
    r.placement.pixelHeight = readI32(b + 36);
    r.kind = readI32(b + 40);
    return r;
}

// Mirrors parse offset for offset; a change to one needs the same change in the other and in
// kIndexRecordSize, and lists already on disk would no longer read correctly.
void RasterIndexRecord::write(std::uint8_t* b) const {
    writeF64(b, placement.x0);
    writeF64(b + 8, placement.y0);
    writeF64(b + 16, placement.width);
    writeF64(b + 24, placement.height);
    writeI32(b + 32, placement.pixelWidth);
    writeI32(b + 36, placement.pixelHeight);
    writeI32(b + 40, kind);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The map is touched only after a whole header has been read, so a failure leaves an earlier entry
// for the same path as it was.
bool RasterIndex::addFile(const std::string& path, RasterKind kind, std::string& message) {
    std::FILE* file = openRegularFile(path, message);
    if (!file) {
        message += ", пропущен";
        return false;
    }
    std::uint8_t head[kPlaneHeaderSize] = {};
    // The two header kinds differ in size, and `head` is sized for the plane header, so
    // kBlockHeaderSize must not grow past kPlaneHeaderSize.
    const std::size_t size = kind == RasterKind::Grf ? kBlockHeaderSize : kPlaneHeaderSize;
    const bool whole = std::fread(head, 1, size, file) == size;
    std::fclose(file);
    if (!whole) {
        message = "Файл " + path + " короче заголовка растрового плана, пропущен";
        return false;
    }
    RasterIndexRecord record;
    record.kind = static_cast<int>(kind);
    record.placement = kind == RasterKind::Grf ? BlockRasterHeader::parse(head).placement
                                               : PlaneRasterHeader::parse(head).placement;
    entries_[path] = record;
    return true;
}

bool RasterIndex::open(const std::string& path, std::string& message) {
    entries_.clear();
    return addFile(path, RasterKind::Grf, message);
}

namespace {
std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can give for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}
} // namespace

namespace {

// Whether `name` of the index stays inside the folder: a relative path
// (subfolders are allowed) with no ".." among its parts.
bool staysInsideFolder(const std::string& name) {
    // A zero byte is refused because c_str() would end there, and stat would then look at another
    // path than the one stored as the key.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos)
        return false;
    // Compares whole parts between slashes: "a/../b" is refused at its second part, while "a..b"
    // passes as an ordinary name.
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

std::vector<std::string> RasterIndex::load(const std::string& folder) {
    std::vector<std::string> skipped;
    const std::string indexPath = folder + "/filelist.lst";
    std::string ignored;
    // Once the list opens the folder is not scanned, even if the list holds no records.
    if (std::FILE* index = openRegularFile(indexPath, ignored)) {
        std::string bytes;
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, index)) > 0;)
            bytes.append(buffer, got);
        std::fclose(index);
        std::size_t at = 0;
        while (at + kIndexRecordSize <= bytes.size()) {
            const auto* record = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
            // The search starts behind the 44 binary bytes, since any of them may equal '\n'. For
            // a record at 0 named "a.grf", the name takes bytes 44 to 48, the newline is at 49 and
            // the next record starts at 50.
            const std::size_t end = bytes.find('\n', at + kIndexRecordSize);
            const std::string name =
                bytes.substr(at + kIndexRecordSize,
                             (end == std::string::npos ? bytes.size() : end) - (at + kIndexRecordSize));
            // An empty name ends the reading, and whatever follows it in the list is ignored.
            if (name.empty())
                break;
            at = end == std::string::npos ? bytes.size() : end + 1;
            // Only names inside the folder are taken, and of those only
            // regular files (or files not there now): a FIFO would hold every
            // reader of it until something writes into it.
            const std::string path = folder + "/" + name;
            struct stat st {};
            if (!staysInsideFolder(name))
                skipped.push_back("Имя " + name + " в " + indexPath + " ведёт из папки, пропущено");
            else if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                skipped.push_back("Файл " + path + " не обычный файл, пропущен");
            else
                entries_[path] = RasterIndexRecord::parse(record);
        }
        return skipped;
    }

    // Rebuild: list the folder, kinds in the order grf, ggg, bbb, names sorted.
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(folder, error))
        if (item.is_regular_file(error))
            files.push_back(item.path());
    // Directory order is unspecified; sorting makes the rebuilt list come out the same for the
    // same files.
    std::sort(files.begin(), files.end());
    std::string listed;
    const std::pair<const char*, RasterKind> kinds[] = {
        {".grf", RasterKind::Grf}, {".ggg", RasterKind::Ggg}, {".bbb", RasterKind::Bbb}};
    for (const auto& [extension, kind] : kinds) {
        for (const auto& file : files) {
            if (lowerExtension(file) != extension)
                continue;
            const std::string name = file.filename().string();
            // Joined exactly as in the branch that reads the list, so a plan has the same key
            // whichever way it was loaded.
            const std::string path = folder + "/" + name;
            std::string message;
            if (!addFile(path, kind, message)) {
                skipped.push_back(message);
                continue;
            }
            std::uint8_t record[kIndexRecordSize];
            entries_[path].write(record);
            listed.append(reinterpret_cast<const char*>(record), kIndexRecordSize);
            // Only the bare name is stored, so the list stays valid when the folder is moved.
            listed += name;
            listed += '\n';
        }
    }
    // A folder that cannot be written keeps the index in memory only.
    if (std::ofstream out{indexPath, std::ios::binary}) {
        out.write(listed.data(), static_cast<std::streamsize>(listed.size()));
        // A partly written list must go: the next load would open it and take its records instead
        // of scanning the folder.
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(indexPath, error);
        }
    }
    return skipped;
}

std::vector<std::string> RasterIndex::planNames() const {
    std::vector<std::string> names;
    for (const auto& entry : entries_)
        names.push_back(fileNameOf(entry.first));
    return names;
}

// Plans keep y upwards, so the middle, y0 + height / 2, is negated. With x0 = 40000, y0 = 39870
// and both sides 130, the result is (40065, -39935).
std::optional<std::pair<double, double>> RasterIndex::planCentre(const std::string& name) const {
    for (const auto& [path, record] : entries_)
        if (fileNameOf(path) == name)
            return std::pair{record.placement.x0 + record.placement.width / 2,
                             -record.placement.y0 - record.placement.height / 2};
    return std::nullopt;
}

} // namespace pelta::raster
