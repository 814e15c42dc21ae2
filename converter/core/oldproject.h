#pragma once
// `COldProject`: an old project file (*.mag), a keyed-record store file
// holding a header record, a row list (a long record of 8000 handles) and one
// record per row: an i16 kind and the kind's packed fields. The converter
// reads it in place (OpenReadOnly); the editing side (Open, Create, setting
// fields, adding and deleting rows, Close) serves the older product's table
// editor. Every structure is checked before use; a damaged file raises
// ConvertError (or the store's StoreError). Each editing operation is one
// store operation: a failure leaves the file as it was.

#include "converter/core/oldlayout.h"
#include "converter/core/oldrow.h"
#include "converter/store/storehandles.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::converter {

class HelpTexts;

constexpr int HeaderLength = 131;
constexpr int RowListBytes = 32000;
constexpr int MaxRows = RowListBytes / 4;

// A number as the older product showed it in `width` characters: "%g" when
// it fits, else cut after the integer part, "*" for a value that cannot be
// shown, 0 for a small one.
std::string formatFloatField(double value, int width);
std::string formatDoubleField(double value, int width);

// Visible columns per kind: column c (1-based) shows field columns[kind][c-1].
using KindColumns = std::array<std::vector<int>, KindCount>;
// Every kind shows all its fields in order.
KindColumns initKindIndexes();

// The rows of one kind through the file's kind index.
class KindIterator {
public:
    KindIterator(store::StoreCursorHandle cursor, int kind, int count);
    // Handle of the next row of the kind; false at the end.
    bool next(store::RecordHandle& handle);
    int count() const { return count_; }

private:
    store::StoreCursorHandle cursor_;
    int kind_;
    int count_;
    bool started_ = false;
};

class COldProject {
public:
    COldProject();
    ~COldProject();
    COldProject(const COldProject&) = delete;
    COldProject& operator=(const COldProject&) = delete;

    // Opens a project for editing; a missing or empty file is first created
    // as a project with no rows. The store library must be initialised.
    void Open(const std::string& path);
    // Opens a project for reading only: the file is never written.
    void OpenReadOnly(const std::string& path);
    // Creates an empty project file (replacing a file of that name); false
    // when it cannot be created.
    static bool Create(const std::string& path);
    // Writes the header and the row list back when an edit changed them and
    // closes the file. A write failure raises (the file keeps its last
    // complete state) and the project is closed all the same.
    void Close();
    bool isOpen() const { return file_ != nullptr; }
    bool isReadOnly() const { return readOnly_; }

    int GetRecordCount() const { return rowCount_; }
    // Rows of a kind.
    int kindRecordCount(int kind) const;
    // Why row n cannot be converted (its slot repeats an earlier row's);
    // empty for a sound row.
    std::string rowProblem(int n) const;

    // Makes row n (1-based) current; false outside 1..GetRecordCount().
    bool MoveTo(int n);
    int currentRow() const { return current_; }
    // Kind of the current row, -1 when there is none.
    int GetCurrentKind() const { return kind_; }
    const OldRow& row() const { return row_; }

    // Text of field `field` as the older product showed it: a text converted
    // to 1251 bytes, a number in its width; trailing blanks removed. Empty
    // when the field does not exist.
    std::string GetFieldText(int field) const;
    // Column 0 is the kind code (UTF-8); column c > 0 is visible column c.
    std::string GetColumnText(int column) const;

    int GetKindCount() const { return KindCount; }
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    int GetMaxRowWidth() const;
    // Title of the current kind (UTF-8); empty when there is none.
    std::string GetKindTitle() const;
    // Column title from the field help texts (UTF-8); empty without them.
    std::string GetFieldName(int column) const;
    void setHelpTexts(const HelpTexts* help) { help_ = help; }
    bool HasValueList(int column) const;

    // Checks a value for field `field` of the current row; false with the
    // reason in GetMessage().
    bool ValidateField(int field, std::string_view ansi);
    // Stores a value (texts in 1251 bytes as GetFieldText gives them) and
    // writes the row; false when refused or there is no such field.
    bool SetFieldText(int field, std::string_view ansi);
    bool SetColumnText(int column, std::string_view ansi);
    // One-character column: the next allowed character (blank after the last).
    bool CycleValue(int column);
    // Last refusal message (UTF-8).
    const std::string& GetMessage() const { return message_; }
    bool ResetChanged();

    // A new row record of a kind (kind word first) filled with defaults.
    static std::vector<std::uint8_t> NewRow(int kind);
    // New row of a kind after the last row / before the current row; false
    // when the row list is full or the kind is unknown. The new row is current.
    bool AppendRow(int kind);
    bool InsertRow(int kind);
    // Deletes the current row; afterwards no row is current.
    bool DeleteRow();
    // Writes the current row record back.
    void WriteRow();

    // Rows of a kind through the kind index; null when there are none.
    std::unique_ptr<KindIterator> openKindIterator(int kind);

private:
    void openFile(const std::string& path, bool readOnly);
    void reset();
    void requireWritable() const;
    store::RecordHandle kindIndexDescriptor() const;
    void setHeaderI16(int offset, int value);
    // Adds a row record and its index entry; returns its handle.
    store::RecordHandle addRowRecord(int kind);
    // A new row of a kind at row number `at`, made current.
    bool addRow(int kind, int at);
    void removeIndexEntry(int kind, store::RecordHandle handle);
    void rebuildKindIndex();
    int fieldOfColumn(int column) const;
    // Notes the slots that name the record of an earlier slot.
    void findRepeatedRows();

    store::StoreFileHandle file_;
    bool readOnly_ = true;
    bool changed_ = false;     // cleared by ResetChanged
    bool listChanged_ = false; // header and row list to write back at Close
    std::string path_;
    std::vector<std::uint8_t> header_;
    store::RecordHandle headerHandle_ = 0;
    std::vector<std::int32_t> rowHandles_; // MaxRows slots
    int rowCount_ = 0;
    std::array<int, KindCount> kindCounts_{};
    std::map<int, int> repeatedRows_; // row -> earlier row with the same record
    int current_ = 0;
    int kind_ = -1;
    OldRow row_;
    KindColumns columns_;
    const HelpTexts* help_ = nullptr;
    std::string message_;
};

} // namespace pelta::converter
