#pragma once
// Writes files of the older product for the tests: project files (*.mag),
// scheme files (*.cxe) and the field help file "devuzed.hlp". The layouts are
// written down here a second time, from the file descriptions, so that the
// readers are tested against an independent writer.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace pelta::converter::testing {

// A field value: text (UTF-8, written in code page 866), a short or a float.
using FieldValue = std::variant<std::string, int, double>;

// Packed length of a row of `kind` and the byte offset of field `field` (1-based).
int fixtureRowLength(int kind);
int fixtureFieldOffset(int kind, int field);

class ProjectFixture {
public:
    // Adds a row of `kind`; fields not given are blank texts and zero numbers.
    // Raw bytes for a text field can be given with rawText.
    void add(int kind, const std::map<int, FieldValue>& fields);
    // Text given as raw 866 bytes.
    static FieldValue raw(const std::string& bytes) { return FieldValue(std::string("\x01") + bytes); }

    // Adds a row record as given (kind word first), for damaged rows.
    void addRaw(std::vector<std::uint8_t> record) { rows_.push_back(std::move(record)); }

    // Slot `row` of the row list names the record of row `sameAs` (1-based),
    // as in a damaged file.
    void repeatSlot(int row, int sameAs) { repeated_[row] = sameAs; }

    void write(const std::string& path) const;

    // Row record bytes (kind word and packed fields).
    const std::vector<std::vector<std::uint8_t>>& rows() const { return rows_; }

private:
    std::vector<std::vector<std::uint8_t>> rows_;
    std::map<int, int> repeated_;
};

struct SchemeNodeRecord {
    std::int32_t x1, y1, x2, y2;
    std::string supplyCode, supplyName; // empty: no supply node
    std::string returnCode, returnName; // empty: no return node
    std::string supplyLabel = "     ", returnLabel = "     ";
};

struct SchemeSectionRecord {
    std::string code1, name1;
    std::string side1; // "П", "О" or " "
    std::string code2, name2;
    std::string side2;
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
};

class SchemeFixture {
public:
    std::vector<SchemeNodeRecord> nodes;
    std::vector<SchemeSectionRecord> sections;
    void write(const std::string& path) const;
};

// Help texts per kind (field 1 first), UTF-8.
void writeHelpFixture(const std::string& path, const std::map<int, std::vector<std::string>>& texts);

// Bytes of a file; FNV-1a hash of a file's bytes.
std::vector<std::uint8_t> fileBytes(const std::string& path);
std::uint64_t fileHash(const std::string& path);

} // namespace pelta::converter::testing
