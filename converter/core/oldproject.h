#pragma once
// `COldProject`: the reading side of an old project file (*.mag), a keyed-
// record store file holding a header record, a row list (a long record of
// 8000 handles) and one record per row: an i16 kind and the kind's packed
// fields. Every structure is checked before use; a damaged file raises
// ConvertError (or the store's StoreError).

#include "converter/core/oldlayout.h"
#include "converter/core/oldrow.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::store {
class StoreFile;
}

namespace pelta::converter {

constexpr int HeaderLength = 131;
constexpr int RowListBytes = 32000;
constexpr int MaxRows = RowListBytes / 4;

// A float as the older product showed it in `width` characters: "%g" when it
// fits, else cut after the integer part, "*" for a value that cannot be shown,
// 0 for a small one.
std::string formatFloatField(double value, int width);

class COldProject {
public:
    COldProject() = default;
    ~COldProject();
    COldProject(const COldProject&) = delete;
    COldProject& operator=(const COldProject&) = delete;

    // Opens an existing project file. The store library must be initialised.
    void Open(const std::string& path);
    // Closes the store file; the project is only read, so nothing is written back.
    void Close();
    bool isOpen() const { return file_ != nullptr; }

    int GetRecordCount() const { return rowCount_; }
    // Rows of a kind (counted over the rows when the file is opened).
    int kindRecordCount(int kind) const;

    // Makes row n (1-based) current; false outside 1..GetRecordCount().
    bool MoveTo(int n);
    // Kind of the current row, -1 when there is none.
    int GetCurrentKind() const { return kind_; }

    // The current row (kind -1 when there is none).
    const OldRow& row() const { return row_; }

    // Text of field `field` as the older product showed it: a text converted
    // to 1251 bytes, a number in its width; trailing blanks removed. Empty when the
    // field does not exist.
    std::string GetFieldText(int field) const;
    // Column 0 is the kind code (UTF-8); column c > 0 is field c.
    std::string GetColumnText(int column) const;

private:
    store::StoreFile* file_ = nullptr;
    int rowCount_ = 0;
    std::array<int, KindCount> kindCounts_{};
    std::vector<std::int32_t> rowHandles_;
    int current_ = 0;
    int kind_ = -1;
    OldRow row_;
};

} // namespace pelta::converter
