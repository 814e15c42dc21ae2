/*
 * Builds project, scheme and help files byte by byte and saves them through the store, so tests
 * can have input files with known contents. Project rows are first encoded in memory from the
 * field layouts, then written together with their list, index and header. Scheme and help files
 * are encoded as they are written. The writers share the little-endian and blank-padded text
 * helpers, and the store must be initialised before they are called. A failed create or open
 * throws, with the name of the step as its message.
 */
#include "converter/core/tests/fixturewriter.h"

#include "converter/store/store.h"
#include "platform/text/codepage.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pelta::converter::testing {

namespace {

using namespace pelta::store;

// Field lists of the 17 kinds: T<width> text, S short, F float.
const std::vector<std::vector<std::string>>& layouts() {
    // The position in this list is the kind number, 0 to 16; callers use at(), so another kind
    // throws. Field order fixes the byte offsets, so a changed entry moves the fields after it.
    static const std::vector<std::vector<std::string>> l = {
        {"T18", "T25", "T20", "T3", "T5", "T1", "T8", "T18"},
        {"T3", "T10", "F", "F", "T8"},
        {"T3", "F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "F"},
        {"T3", "F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "F", "F"},
        {"T3", "T10", "T1", "F", "T3", "T10", "T1", "F", "T3", "T10", "T1", "F",
         "T3", "T10", "T1", "F", "T3", "T10", "T1", "F", "T3", "T10", "T1", "F"},
        {"T1", "T1", "T3", "T10", "T20", "F",  "T3", "T3", "S",  "F", "F", "F", "F",
         "F",  "F",  "F",  "F",   "F",   "F",  "S",  "F",  "F",  "F", "F", "F", "T3",
         "T1", "T1", "T1", "F",   "S",   "T1", "F",  "S",  "T1", "F", "S", "T1"},
        {"T1", "T1", "T3", "T10", "T1", "T3", "T10", "T1", "S",  "S", "S",
         "F",  "T1", "F",  "F",   "T3", "T3", "F",   "S",  "T1", "S", "F"},
        {"T1", "T3", "T10", "T1", "T3", "T10", "T1", "T1", "F", "F", "F", "F", "F", "F", "F", "F", "S",
         "T20"},
        {"T1", "T3", "T10", "T1", "T3", "T10", "T1", "T3", "T10", "T1", "F", "F", "S", "F", "F", "S", "F",
         "S"},
        {"T1", "T3", "T10", "T1", "T3", "T10", "T1", "F", "F", "S", "F", "F", "S", "F", "S"},
        {"T3", "T10", "T1", "F", "F", "F", "F", "F", "F", "S", "F", "T1", "F", "F", "S"},
        {"T1", "T3", "T10", "T1", "T3", "T10", "T1", "T3", "T10", "T1", "F", "F", "S", "S", "F", "F", "F",
         "S", "T16"},
        {"T1", "T3", "T10", "T1", "T3", "T10", "T1", "F", "F", "S", "F", "S", "T10"},
        {"T25", "T5", "T3",  "T10", "F", "F", "F",  "T3",  "T10", "F", "F",
         "F",   "T3", "T10", "F",   "F", "F", "T3", "T10", "F",   "F", "F"},
        {"T5", "S",  "T3",  "T10", "F", "F", "F",  "T3",  "T10", "F", "F",
         "F",  "T3", "T10", "F",   "F", "F", "T3", "T10", "F",   "F", "F"},
        {"T3", "T10", "T1", "S",  "F", "F", "F", "F", "F", "F", "S", "T1",
         "F",  "F",   "F",  "T1", "S", "S", "F", "F", "F", "F", "F", "F"},
        {"T72"},
    };
    return l;
}

// Walks the fields of a kind: the offset of each and the end.
std::vector<int> offsets(int kind) {
    // Offsets count from the end of the two-byte kind number. For kind 1 (T3, T10, F, F, T8) the
    // result is 0, 4, 16, 20, 24 and the end, 33.
    std::vector<int> result;
    int at = 0;
    for (const std::string& f : layouts().at(static_cast<std::size_t>(kind))) {
        if (f[0] == 'T') {
            result.push_back(at);
            const int w = std::stoi(f.substr(1));
            // A text wider than one byte has one more byte after it, which stays zero in the row;
            // a T1 field is a single bare byte.
            at += w > 1 ? w + 1 : 1;
        } else {
            // Numbers start at even offsets. In kind 1 the T10 field ends at 15, so the float
            // after it moves to 16.
            if (at % 2)
                ++at;
            result.push_back(at);
            at += f[0] == 'S' ? 2 : 4;
        }
    }
    result.push_back(at);
    return result;
}

// Low byte first. Negative values keep their two's complement bits, and at() throws rather than
// write past the buffer.
void put16(std::vector<std::uint8_t>& b, std::size_t at, int v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + static_cast<std::size_t>(i)) =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// Field widths count code page 866 bytes, so text must be converted before it is cut or padded:
// "УС" is two bytes here but four in UTF-8.
std::string oem(const std::string& utf8) {
    return text::fromUtf8(text::CodePage::Cp866, utf8);
}

// `text` (866 bytes) into `width` bytes at `at`, padded with blanks.
void putText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& text, std::size_t width) {
    // Text longer than the field is cut at `width`, and no terminator is written.
    for (std::size_t i = 0; i < width; ++i)
        b.at(at + i) = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

} // namespace

// Adds the two bytes of the kind number and rounds up to an even length: kind 1 packs to 33 + 2 =
// 35 bytes and takes 36.
int fixtureRowLength(int kind) {
    const int packed = offsets(kind).back() + 2;
    return packed % 2 ? packed + 1 : packed;
}

// `field` counts from 1, and the result leaves out the kind number: field 3 of kind 1 gives 16 but
// lies at byte 18 of the row.
int fixtureFieldOffset(int kind, int field) {
    return offsets(kind).at(static_cast<std::size_t>(field - 1));
}

// Encodes one row and keeps it until write(). Keys of `fields` count from 1; a field not given
// becomes blanks or zero, and a key beyond the layout is ignored. The value must hold the type of
// its field (string for T, int for S, double for F), otherwise std::get throws.
void ProjectFixture::add(int kind, const std::map<int, FieldValue>& fields) {
    const auto& layout = layouts().at(static_cast<std::size_t>(kind));
    const std::vector<int> at = offsets(kind);
    // Starting from zeros supplies the byte after each wide text and the alignment gaps, which the
    // loop does not write.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(fixtureRowLength(kind)), 0);
    put16(row, 0, kind);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const std::size_t offset = 2 + static_cast<std::size_t>(at[i]);
        const auto given = fields.find(static_cast<int>(i) + 1);
        if (layout[i][0] == 'T') {
            const auto width = static_cast<std::size_t>(std::stoi(layout[i].substr(1)));
            std::string text;
            if (given != fields.end()) {
                const std::string& v = std::get<std::string>(given->second);
                // A leading \x01 marks text given as raw bytes: the mark is dropped and the rest
                // is stored without conversion.
                text = !v.empty() && v[0] == '\x01' ? v.substr(1) : oem(v);
            }
            putText(row, offset, text, width);
        } else if (layout[i][0] == 'S') {
            put16(row, offset, given == fields.end() ? 0 : std::get<int>(given->second));
        } else {
            const float v =
                given == fields.end() ? 0.0f : static_cast<float>(std::get<double>(given->second));
            // The float is copied as its bit pattern, so it can be stored low byte first like an
            // integer.
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            put32(row, offset, static_cast<std::int32_t>(bits));
        }
    }
    rows_.push_back(std::move(row));
}

// Stores the rows in the order they were added. The header record is created first to serve as the
// root, but it is rewritten at the end, because it needs handles and counts known only after the
// rows are stored.
void ProjectFixture::write(const std::string& path) const {
    check(storeCreate(path, 1) == 0, "storeCreate");
    StoreFile* f = storeOpen(path);
    check(f != nullptr, "storeOpen");
    std::vector<std::uint8_t> header(131, 0);
    for (std::size_t i = 118; i < 127; ++i)
        header[i] = ' ';
    const RecordHandle headerHandle = storeAddRecord(f, header.data(), 131);
    storeSetRoot(f, headerHandle);
    const RecordHandle kindIndex = storeCreateIndex(f, 0, 1, KeyBytes, 2);
    const RecordHandle spareIndex = storeCreateIndex(f, 0, 1, KeyBytes, 2);
    const RecordHandle list = storeCreateLongRecord(f);
    // Room for 8000 four-byte handles, where row n has its handle at byte 4 * (n - 1). More rows
    // would make put32 throw.
    std::vector<std::uint8_t> listBytes(32000, 0);
    std::vector<int> kindCounts(17, 0);
    StoreCursor* cursor = storeOpenIndex(f, kindIndex);
    std::vector<RecordHandle> handles;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& row = rows_[i];
        const RecordHandle h = storeAddRecord(f, row.data(), static_cast<int>(row.size()));
        // The index key is the kind number as it stands in the first two bytes of the row; a row
        // too short for it gets zeros.
        const std::uint8_t kindKey[2] = {row.empty() ? std::uint8_t(0) : row[0],
                                         row.size() < 2 ? std::uint8_t(0) : row[1]};
        storeInsertKey(cursor, h, kindKey);
        put32(listBytes, 4 * i, h);
        handles.push_back(h);
        // Only rows with a kind from 0 to 16 are counted by kind, while the total in the header
        // takes in every row.
        if (row.size() >= 2 && row[0] < 17 && row[1] == 0)
            ++kindCounts[static_cast<std::size_t>(row[0])];
    }
    storeCloseCursor(cursor);
    // Makes one list entry point to the record of another row, both numbered from 1. With row 5
    // and sameAs 2, bytes 16 to 19 receive the handle of row 2. This has to follow the loop that
    // fills `handles`, and the record of row 5 itself stays stored, indexed and counted.
    for (const auto& [row, sameAs] : repeated_)
        put32(listBytes, 4 * static_cast<std::size_t>(row - 1),
              handles.at(static_cast<std::size_t>(sameAs - 1)));
    LongRecordStream* s = longRecordOpen(f, list, "w");
    check(s && longRecordWrite(listBytes.data(), 32000, s) == 0, "row list");
    longRecordClose(s);
    put32(header, 0, list);
    put16(header, 6, static_cast<int>(rows_.size()));
    for (int k = 0; k < 17; ++k)
        put16(header, 8 + 2 * static_cast<std::size_t>(k), kindCounts[static_cast<std::size_t>(k)]);
    put32(header, 42, kindIndex);
    put32(header, 46, spareIndex);
    storeWriteRecord(f, headerHandle, header.data(), 131);
    storeClose(f);
}

// The root record holds the handles of seven indexes at bytes 16 to 43. Nodes go into the one at
// byte 24 and sections into the one at byte 32; the other five stay empty.
void SchemeFixture::write(const std::string& path) const {
    check(storeCreate(path, 1) == 0, "storeCreate");
    StoreFile* f = storeOpen(path);
    check(f != nullptr, "storeOpen");
    std::vector<std::uint8_t> root(54, 0);
    for (int i = 0; i < 7; ++i)
        put32(root, 16 + 4 * static_cast<std::size_t>(i), storeCreateIndex(f, 0, 1, KeyBytes, 16));
    const RecordHandle rootHandle = storeAddRecord(f, root.data(), static_cast<int>(root.size()));
    storeSetRoot(f, rootHandle);
    // Rebuilds a handle from the bytes that put32 wrote into `root`, so `at` has to be one of 16,
    // 20, ... 40.
    auto index = [&](std::size_t at) {
        return storeOpenIndex(f, static_cast<RecordHandle>(root[at] | (root[at + 1] << 8) |
                                                           (root[at + 2] << 16) | (root[at + 3] << 24)));
    };
    StoreCursor* nodeCursor = index(24);
    int serial = 0;
    // Fourteen bytes of text are followed by a running number shared by nodes and sections, so
    // records whose names are equal or cut short still get different keys.
    auto key = [&](const std::string& text) {
        std::vector<std::uint8_t> k(16, 0);
        putText(k, 0, text, 14);
        put16(k, 14, ++serial);
        return k;
    };
    for (const SchemeNodeRecord& n : nodes) {
        std::vector<std::uint8_t> r(56, 0);
        put32(r, 0, n.x1);
        put32(r, 4, n.y1);
        put32(r, 8, n.x2);
        put32(r, 12, n.y2);
        // A node name takes 13 bytes, a code of 3 and a name of 10; the byte after it stays zero.
        auto putNode = [&](std::size_t at, const std::string& code, const std::string& name) {
            if (code.empty() && name.empty()) {
                putText(r, at, "", 13);
                return;
            }
            putText(r, at, oem(code), 3);
            putText(r, at + 3, oem(name), 10);
        };
        putNode(16, n.supplyCode, n.supplyName);
        putNode(30, n.returnCode, n.returnName);
        putText(r, 44, oem(n.supplyLabel), 5);
        putText(r, 50, oem(n.returnLabel), 5);
        const RecordHandle h = storeAddRecord(f, r.data(), static_cast<int>(r.size()));
        storeInsertKey(nodeCursor, h, key(oem(n.supplyCode + n.supplyName + n.returnName)));
    }
    storeCloseCursor(nodeCursor);
    StoreCursor* sectionCursor = index(32);
    for (const SchemeSectionRecord& s : sections) {
        // A fixed part of 30 bytes is followed by 8 bytes per point, x then y. With three points
        // the record has 54 bytes, and the last point is at 46 and 50.
        std::vector<std::uint8_t> r(30 + 8 * s.points.size(), 0);
        putText(r, 0, oem(s.code1), 3);
        putText(r, 3, oem(s.name1), 10);
        putText(r, 14, oem(s.side1), 1);
        putText(r, 15, oem(s.code2), 3);
        putText(r, 18, oem(s.name2), 10);
        putText(r, 29, oem(s.side2), 1);
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            put32(r, 30 + 8 * i, s.points[i].first);
            put32(r, 34 + 8 * i, s.points[i].second);
        }
        const RecordHandle h = storeAddRecord(f, r.data(), static_cast<int>(r.size()));
        storeInsertKey(sectionCursor, h, key(oem(s.name1 + s.name2)));
    }
    storeCloseCursor(sectionCursor);
    storeClose(f);
}

// Each kind has its texts in a linked chain of records, and a directory record holds the head and
// length of each chain. The root of the file is the index through which the directory is found.
void writeHelpFixture(const std::string& path, const std::map<int, std::vector<std::string>>& texts) {
    check(storeCreate(path, 1) == 0, "storeCreate");
    StoreFile* f = storeOpen(path);
    check(f != nullptr, "storeOpen");
    const RecordHandle descriptor = storeCreateIndex(f, 0, 0, KeyBytes, 6);
    storeSetRoot(f, descriptor);
    // Heads take bytes 272 to 339 and counts 340 to 373, which is room for kinds 0 to 16. Kind 2
    // has its head at 280 and its count at 344.
    std::vector<std::uint8_t> directory(374, 0);
    for (const auto& [kind, list] : texts) {
        // Written last to first, so each record knows the handle of the next.
        RecordHandle next = 0;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const std::string t = oem(*it);
            // Four bytes for the handle of the next record, then the text and a closing zero. A
            // next handle of 0 ends the chain, and an empty list leaves both head and count at 0.
            std::vector<std::uint8_t> r(4 + t.size() + 1, 0);
            put32(r, 0, next);
            std::copy(t.begin(), t.end(), r.begin() + 4);
            next = storeAddRecord(f, r.data(), static_cast<int>(r.size()));
        }
        put32(directory, 272 + 4 * static_cast<std::size_t>(kind), next);
        put16(directory, 340 + 2 * static_cast<std::size_t>(kind), static_cast<int>(list.size()));
    }
    const RecordHandle dir = storeAddRecord(f, directory.data(), static_cast<int>(directory.size()));
    StoreCursor* c = storeOpenIndex(f, descriptor);
    // The index holds a second entry besides the directory, so a reader has to look the directory
    // up by its key. Both keys fill the six bytes the index was created with.
    const std::uint8_t other[] = {'*', '0', '0', '*', '0', '0'};
    storeInsertKey(c, storeAddRecord(f, nullptr, 8), other);
    const std::uint8_t key[] = {'*', '0', '1', '*', '9', '3'};
    storeInsertKey(c, dir, key);
    storeCloseCursor(c);
    storeClose(f);
}

// Binary mode keeps line ends unchanged. A file that cannot be opened gives an empty vector, the
// same as an empty file.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each byte is XORed in before the multiplication, which wraps at 64 bits, so the order of the
// bytes affects the result. Without any bytes the starting constant is returned.
std::uint64_t fileHash(const std::string& path) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : fileBytes(path)) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace pelta::converter::testing
