/*
 * Builds a graph of nodes and sections from project rows, then lays positions and polylines on it
 * from a binary scheme file or one of two coordinate texts. LoadFromProject, ReadCxe and ReadTxt
 * may create nodes, and they go through FindOrAddNode and Connect, so a node or pair met again is
 * updated, not doubled. ReadTxt2 only places nodes already present, so the model must be filled
 * before it runs. Keys hold 1251 bytes whatever the source, which is why the scheme file's 866
 * texts are converted on the way in.
 */
#include "converter/core/oldscheme.h"

#include "converter/core/converterror.h"
#include "converter/core/oldproject.h"
#include "converter/core/oldtext.h"
#include "converter/store/store.h"
#include "converter/store/storehandles.h"
#include "platform/fs/uniquefd.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8validity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>

namespace pelta::converter {

namespace {

// Little-endian, put together byte by byte so `p` needs no alignment: 2C 01 00 00 gives 300, four
// FF bytes give -1. The caller must have checked that four bytes are there.
std::int32_t readI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// Bytes [offset, offset + width) of a record up to the first NUL, trailing blanks removed.
std::string fieldAt(const std::vector<std::uint8_t>& record, std::size_t offset, std::size_t width) {
    // The offset is not checked here; the callers' size checks (55 bytes for a node, 30 for a
    // section) cover the fields they ask for.
    const auto* p = reinterpret_cast<const char*>(record.data()) + offset;
    return trimRight(std::string_view(p, strnlen(p, width)));
}

// Lines of a coordinate text as 1251 bytes: a line in UTF-8 is converted, any
// other is taken as 1251; each line is cut to 1023 characters. Only a regular
// file is read (a FIFO or a device could hang or never end).
std::vector<std::string> readTextLines(const std::string& path) {
    // O_NONBLOCK keeps the open itself from waiting for a writer on a FIFO. The type is checked
    // afterwards on the descriptor, so the file checked is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw ConvertError("Не удалось открыть файл координат \"" + path + "\"");
    fs::UniqueFd file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw ConvertError("Файл координат \"" + path + "\" не является обычным файлом");
    std::vector<std::string> lines;
    std::string line;
    bool cut = false;
    // Ends the current line. The order matters: the carriage return goes first, then the
    // conversion to 1251, where one character is one byte, and only then the cut, so 1023 counts
    // characters and not UTF-8 bytes.
    auto finish = [&] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (text::isValidUtf8(line))
            line = text::fromUtf8(text::CodePage::Cp1251, line);
        if (line.size() > 1023)
            line.resize(1023);
        lines.push_back(std::move(line));
        // A moved-from string has no specified content, so it is cleared before the next line is
        // gathered.
        line.clear();
        cut = false;
    };
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A signal that arrives before any data is read is not a failure; the read is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ConvertError("Не удалось прочитать файл координат \"" + path + "\"");
        if (got == 0)
            break;
        // `line` and `cut` live outside the read loop, so a line split between two buffers goes on
        // where it stopped.
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[static_cast<std::size_t>(i)] == '\n') {
                finish();
            } else if (!cut) {
                // 1023 characters of four bytes take 4092 bytes, below the limit of 4096. Once
                // `cut` is set, the bytes up to the next line end are dropped.
                line.push_back(buffer[static_cast<std::size_t>(i)]);
                // A line longer than any the format holds is cut here, so a
                // file without line ends cannot fill the memory; the margin
                // keeps a UTF-8 line of 1023 characters whole.
                cut = line.size() >= 4 * 1024;
            }
        }
    }
    // A last line without a line end still counts. Empty lines inside the text were already stored
    // as empty strings, and ReadTxt2 stops at one.
    if (!line.empty())
        finish();
    return lines;
}

// A coordinate of a text as the scheme's integer, or nothing when it is not
// a finite number in the integer range.
std::optional<std::int32_t> coordinateOf(double v) {
    // The bounds lie one unit outside the integer range because the fraction is cut off
    // afterwards: 2147483647.9 becomes 2147483647 and is accepted, 2147483648.0 is not. NaN would
    // pass both comparisons, hence the test for finiteness; converting an out-of-range double is
    // undefined.
    if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0)
        return std::nullopt;
    return static_cast<std::int32_t>(std::trunc(v));
}

// An old scheme store file open, read only, for reading its node and section indexes.
class OldStoreFile {
public:
    explicit OldStoreFile(const std::string& path) : file_(store::storeOpenReadOnly(path)) {
        if (!file_)
            throw ConvertError("Не удалось открыть файл схемы \"" + path + "\"");
        const store::RecordHandle root = store::storeGetRoot(file_.get());
        const auto record = root ? store::storeReadRecord(file_.get(), root) : std::nullopt;
        // The root record holds the handle of the node index at byte 24 and that of the section
        // index at byte 32, so the size check must come before both reads.
        if (!record || record->size() < 50)
            throw ConvertError("Файл схемы повреждён: нет корневой записи");
        nodeIndex_.reset(store::storeOpenIndex(file_.get(), readI32(record->data() + 24)));
        sectionIndex_.reset(store::storeOpenIndex(file_.get(), readI32(record->data() + 32)));
    }

    store::StoreCursor* nodeIndex() const { return nodeIndex_.get(); }
    store::StoreCursor* sectionIndex() const { return sectionIndex_.get(); }

    // Every record of an index in key order.
    template <class F> void walk(store::StoreCursor* cursor, F&& visit) {
        // The cursor is positioned once and then stepped; the first non-zero result of a step ends
        // the walk. `visit` gets a record that lives only for that call, so it must copy what it
        // keeps.
        store::RecordHandle handle = 0;
        store::storeSeek(cursor, -1, &handle, {});
        while (store::storeStep(cursor, 1, &handle, {}) == 0) {
            const auto record = store::storeReadRecord(file_.get(), handle);
            if (!record)
                throw ConvertError("Файл схемы повреждён: запись индекса не читается");
            visit(*record);
        }
    }

private:
    // Declared before the cursors: members are destroyed in reverse order, so the cursors go while
    // the file is still held.
    store::StoreFileHandle file_;
    store::StoreCursorHandle nodeIndex_;
    store::StoreCursorHandle sectionIndex_;
};

} // namespace

// As signed bytes the sides sort return (0xCE, -50), supply (0xCF, -49), blank (32). ReadTxt
// relies on this when it searches from side 0x80, which is -128 and so the lowest possible.
bool NodeKey::operator<(const NodeKey& other) const {
    if (int c = code.compare(other.code); c != 0)
        return c < 0;
    if (int c = name.compare(other.name); c != 0)
        return c < 0;
    return static_cast<signed char>(side) < static_cast<signed char>(other.side);
}

// The first corner becomes the node's position. A width from 10 to 300 is 290 and is kept as 34; a
// point given as both corners has size 0.
void COldNode::SetBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, char boxKind) {
    x = x1;
    y = y1;
    // Box sizes keep 8 bits; the difference is taken without overflow.
    width = static_cast<std::uint8_t>(static_cast<std::uint32_t>(x2) - static_cast<std::uint32_t>(x1));
    height = static_cast<std::uint8_t>(static_cast<std::uint32_t>(y2) - static_cast<std::uint32_t>(y1));
    kind = boxKind;
}

// Works in three passes whose order shows in the result. "ТК-12/А" becomes "тк-12-а", then
// "тк12а". "З-1" ends as "31": the dash goes while "з" is still a letter, and only then does "з"
// turn into "3". The dash in "1-2" stays.
std::string normalizeNodeName(const std::string& ansi) {
    std::string s = ansi;
    for (char& ch : s) {
        // Unsigned, since the Cyrillic bytes would compare as negative in a signed char. Capitals
        // 0xC0..0xDF lie 32 below their small letters, but "Ё" lies only 16 below, so it has its
        // own case.
        auto b = static_cast<unsigned char>(ch);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b + 32);
        else if (b >= 0xC0 && b <= 0xDF)
            b = static_cast<unsigned char>(b + 32);
        else if (b == 0xA8)
            b = 0xB8;
        if (b == '_' || b == '/')
            b = '-';
        ch = static_cast<char>(b);
    }
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string out;
    // Neighbours are looked up in `s`, not in `out`, so dropping one dash does not affect the test
    // of the next. A dash at either end of the name is kept.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '-' && i > 0 && i + 1 < s.size() && digit(s[i - 1]) != digit(s[i + 1]))
            continue;
        out.push_back(s[i]);
    }
    for (char& ch : out) {
        if (ch == 'a')
            ch = static_cast<char>(0xE0);                // "а"
        else if (static_cast<unsigned char>(ch) == 0xE7) // "з"
            ch = '3';
    }
    return out;
}

// Blanks and commas before a field are skipped together, so an empty field vanishes: `A,,5` yields
// "A", then "5". From `"ТК 1",10` the quoted name is taken and position 6, the comma, is returned;
// the next call skips it. An unclosed quote takes the rest of the line. The result never passes
// the line's end, where a further call gives an empty field.
std::size_t nextCsvField(const std::string& line, std::size_t pos, std::string& field) {
    field.clear();
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == ','))
        ++pos;
    if (pos < line.size() && line[pos] == '"') {
        const std::size_t end = line.find('"', pos + 1);
        const std::size_t stop = end == std::string::npos ? line.size() : end;
        field = line.substr(pos + 1, stop - pos - 1);
        return std::min(stop + 1, line.size());
    }
    std::size_t end = pos;
    while (end < line.size() && line[end] != ',' && line[end] != '\n')
        ++end;
    field = line.substr(pos, end - pos);
    return std::min(end + 1, line.size());
}

// Links keep pointers to nodes, which is sound because a std::map does not move its elements when
// others are added.
COldNode& COldScheme::FindOrAddNode(const NodeKey& key) {
    auto it = nodes_.find(key);
    if (it == nodes_.end()) {
        it = nodes_.emplace(key, COldNode{}).first;
        it->second.key = key;
    }
    return it->second;
}

const COldNode* COldScheme::findNode(const NodeKey& key) const {
    auto it = nodes_.find(key);
    return it == nodes_.end() ? nullptr : &it->second;
}

// Returns the link at the `first` end, or null when both keys are equal; that test comes before
// any node is added. A pair already joined is found in either direction, so the link returned need
// not be the section's first end.
COldLink* COldScheme::Connect(const NodeKey& first, const NodeKey& second) {
    if (first == second)
        return nullptr;
    COldNode& a = FindOrAddNode(first);
    COldNode& b = FindOrAddNode(second);
    for (COldLink* link : a.links)
        if (link->partner && link->partner->node == &b)
            return link;
    // Growing a deque at its end leaves existing elements in place, so the pointers between links,
    // nodes and sections stay valid. A vector would break them.
    COldSection& section = sections_.emplace_back();
    COldLink& la = links_.emplace_back();
    COldLink& lb = links_.emplace_back();
    la.node = &a;
    lb.node = &b;
    la.section = lb.section = &section;
    la.partner = &lb;
    lb.partner = &la;
    la.flags = 1;
    lb.flags = 0;
    a.links.insert(a.links.begin(), &la);
    b.links.insert(b.links.begin(), &lb);
    // Clears bits 2 and 3 and leaves the others, so the consumer bit survives: 0x0D becomes 0x01.
    a.flags &= static_cast<std::uint8_t>(~0x0C);
    b.flags &= static_cast<std::uint8_t>(~0x0C);
    return &la;
}

// The latest row to name a node sets its serial, while the consumer bit, once set, is not taken
// back by a later row.
void COldScheme::MarkNode(const std::string& code, const std::string& name, char side, std::int32_t serial,
                          bool consumer) {
    COldNode& node = FindOrAddNode(NodeKey{code, name, side});
    node.serial = serial;
    if (consumer)
        node.flags |= 1;
}

void COldScheme::MarkSection(const NodeKey& first, const NodeKey& second, std::int32_t serial, int kind) {
    COldLink* link = Connect(first, second);
    if (!link)
        return;
    // Unlike a node, a section keeps the serial and kind of the first row that named it. A section
    // drawn earlier without a row has serial -1 and is claimed here.
    if (link->section->serial < 0) {
        link->section->serial = serial;
        link->section->kind = kind;
    }
    link->section->schemeOnly = false;
}

void COldScheme::LoadFromProject(COldProject& project) {
    auto sideOf = [](const std::string& column) { return column.empty() ? ' ' : column[0]; };
    for (int n = 1; n <= project.GetRecordCount(); ++n) {
        if (!project.rowProblem(n).empty())
            continue; // the table writers list it
        // The kind and column calls below read the row that MoveTo makes current.
        project.MoveTo(n);
        const int kind = project.GetCurrentKind();
        auto col = [&](int c) { return project.GetColumnText(c); };
        if (kind == 4) {
            // Six groups of four columns; group 2 reads columns 9, 10 and 11. The serial packs row
            // and group: row 10, group 2 gives 62, and dividing by 6 gives both back.
            for (int g = 0; g < 6; ++g) {
                const std::string code = col(4 * g + 1), name = col(4 * g + 2), side = col(4 * g + 3);
                if (name.empty())
                    continue;
                // Without a side the row stands for both pipes, so the supply and return nodes
                // share one serial.
                if (side.empty()) {
                    MarkNode(code, name, SideSupply, 6 * n + g, false);
                    MarkNode(code, name, SideReturn, 6 * n + g, false);
                } else {
                    MarkNode(code, name, side[0], 6 * n + g, false);
                }
            }
        } else if (kind == 5) {
            MarkNode(col(3), col(4), SideSupply, 6 * n, true);
            MarkNode(col(3), col(4), SideReturn, 6 * n, true);
        } else if (kind == 6 || kind == 7 || kind == 8 || kind == 9 || kind == 11 || kind == 12) {
            // Kind 6 has its six key columns at 3..8, the other kinds listed at 2..7.
            const int f = kind == 6 ? 3 : 2;
            const std::string code1 = col(f), name1 = col(f + 1), side1 = col(f + 2);
            const std::string code2 = col(f + 3), name2 = col(f + 4), side2 = col(f + 5);
            // Both sides must be empty to get a supply and a return section. If just one is empty,
            // a single section is made and that end gets the blank side.
            if (side1.empty() && side2.empty()) {
                MarkSection({code1, name1, SideSupply}, {code2, name2, SideSupply}, n, kind);
                MarkSection({code1, name1, SideReturn}, {code2, name2, SideReturn}, n, kind);
            } else {
                MarkSection({code1, name1, sideOf(side1)}, {code2, name2, sideOf(side2)}, n, kind);
            }
        }
    }
    loadedFromProject_ = true;
}

void COldScheme::ReadCxe(const std::string& path) {
    OldStoreFile scheme(path);
    scheme.walk(scheme.nodeIndex(), [&](const std::vector<std::uint8_t>& r) {
        // 55 is the end of the last field, the return label at 50..54. Before it come the box in
        // 0..15, two keys of 14 bytes at 16 and 30, and the supply label at 44.
        if (r.size() < 55)
            throw ConvertError("Файл схемы повреждён: запись узла короче 55 байт");
        const std::int32_t x1 = readI32(r.data()), y1 = readI32(r.data() + 4);
        const std::int32_t x2 = readI32(r.data() + 8), y2 = readI32(r.data() + 12);
        const std::string supply = fieldAt(r, 16, 14), ret = fieldAt(r, 30, 14);
        // Places one side of the record's node. The label stays as five raw bytes, blanks
        // included, and a blank one leaves any earlier label alone. The box kind is the side, or a
        // blank when the record names both sides.
        auto place = [&](std::size_t at, char side, std::size_t labelAt, bool other) {
            const NodeKey key{oemToAnsiText(fieldAt(r, at, 3)), oemToAnsiText(fieldAt(r, at + 3, 11)), side};
            COldNode& node = FindOrAddNode(key);
            const std::string label(reinterpret_cast<const char*>(r.data()) + labelAt, 5);
            if (label.find_first_not_of(' ') != std::string::npos)
                node.label = label;
            node.SetBox(x1, y1, x2, y2, other ? ' ' : side);
        };
        if (!supply.empty())
            place(16, SideSupply, 44, !ret.empty());
        if (!ret.empty())
            place(30, SideReturn, 50, !supply.empty());
    });
    scheme.walk(scheme.sectionIndex(), [&](const std::vector<std::uint8_t>& r) {
        if (r.size() < 30)
            throw ConvertError("Файл схемы повреждён: запись участка короче 30 байт");
        // Each end takes 15 bytes, with code and name first and the side in the last one, at 14
        // and 29.
        const std::string code1 = oemToAnsiText(fieldAt(r, 0, 3)), name1 = oemToAnsiText(fieldAt(r, 3, 10));
        const std::string code2 = oemToAnsiText(fieldAt(r, 15, 3)), name2 = oemToAnsiText(fieldAt(r, 18, 10));
        std::vector<std::pair<std::int32_t, std::int32_t>> points;
        // Points are pairs of 4-byte integers from byte 30: a record of 46 bytes has two, and a
        // tail shorter than 8 bytes is ignored.
        for (std::size_t at = 30; at + 8 <= r.size(); at += 8)
            points.emplace_back(readI32(r.data() + at), readI32(r.data() + at + 4));
        auto draw = [&](const NodeKey& a, const NodeKey& b) {
            COldLink* link = Connect(a, b);
            if (!link)
                return;
            link->section->hasPolyline = true;
            link->section->polyline = points;
            // A section that already has a project row keeps its standing; one without is marked
            // until MarkSection names it.
            if (link->section->serial < 0)
                link->section->schemeOnly = true;
        };
        const char side1 = static_cast<char>(r[14]), side2 = static_cast<char>(r[29]);
        // A blank first side means one record draws both pipes with the same points.
        if (side1 == ' ') {
            draw({code1, name1, SideSupply}, {code2, name2, SideSupply});
            draw({code1, name1, SideReturn}, {code2, name2, SideReturn});
        } else {
            // The side byte is 866 and must become 1251 to match the keys: 0x8F turns into 0xCF,
            // SideSupply. A NUL converts to an empty text and counts as blank.
            const std::string s1 = oemToAnsiText(std::string(1, side1)),
                              s2 = oemToAnsiText(std::string(1, side2));
            draw({code1, name1, s1.empty() ? ' ' : s1[0]}, {code2, name2, s2.empty() ? ' ' : s2[0]});
        }
    });
    coordinatesRead_ = true;
}

void COldScheme::ReadTxt(const std::string& path) {
    for (const std::string& line : readTextLines(path)) {
        std::istringstream fields(line);
        std::string code, name, xs, ys;
        // Fields are split at white space, and anything after the fourth is ignored. Lines with
        // fewer fields, or with no number where a coordinate belongs, are passed over without a
        // report; only out-of-range values are listed.
        if (!(fields >> code >> name >> xs >> ys))
            continue;
        std::size_t usedX = 0, usedY = 0;
        const double xValue = text::parseDouble(xs, &usedX), yValue = text::parseDouble(ys, &usedY);
        if (usedX == 0 || usedY == 0)
            continue;
        const auto x = coordinateOf(xValue), y = coordinateOf(yValue);
        if (!x || !y) {
            dropped_.push_back("Узел " + ansiToUtf8(code) + " " + ansiToUtf8(name) +
                               " пропущен: координаты вне допустимого диапазона (" + ansiToUtf8(xs) + " " +
                               ansiToUtf8(ys) + ")");
            continue;
        }
        // The project keys its nodes by side; a point of the text places every
        // side of the node it names.
        bool placed = false;
        for (auto it = nodes_.lower_bound(NodeKey{code, name, static_cast<char>(0x80)});
             it != nodes_.end() && it->first.code == code && it->first.name == name; ++it) {
            it->second.SetBox(*x, *y, *x, *y, ' ');
            placed = true;
        }
        // A point that matches no node still enters the model, under the blank side.
        if (!placed)
            FindOrAddNode(NodeKey{code, name, ' '}).SetBox(*x, *y, *x, *y, ' ');
    }
    coordinatesRead_ = true;
}

void COldScheme::ReadTxt2(const std::string& path) {
    for (const std::string& line : readTextLines(path)) {
        std::string name, xs, ys;
        std::size_t pos = nextCsvField(line, 0, name);
        pos = nextCsvField(line, pos, xs);
        nextCsvField(line, pos, ys);
        // The first line that lacks a field, an empty one included, ends the reading; a name of
        // one or two bytes only skips its line.
        if (name.empty() || xs.empty() || ys.empty())
            break;
        if (name.size() <= 2)
            continue;
        const auto x = coordinateOf(text::parseDouble(xs)), y = coordinateOf(text::parseDouble(ys));
        if (!x || !y) {
            dropped_.push_back("Узел " + ansiToUtf8(name) +
                               " пропущен: координаты вне допустимого диапазона (" + ansiToUtf8(xs) + " " +
                               ansiToUtf8(ys) + ")");
            continue;
        }
        const std::string wanted = normalizeNodeName(name);
        // The text gives no object code, so names are compared in normalized form and the first
        // match in key order takes the point. A name without a match adds nothing.
        for (auto& entry : nodes_) {
            if (normalizeNodeName(entry.first.name) == wanted) {
                entry.second.SetBox(*x, *y, *x, *y, ' ');
                break;
            }
        }
    }
    coordinatesRead_ = true;
}

} // namespace pelta::converter
