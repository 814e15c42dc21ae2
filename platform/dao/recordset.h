#pragma once
// DAO's recordset over a table name or a SELECT text (Jet SQL).
//
// - Dynaset: over one table (a table name, or a SELECT from one table without
//   grouping, aggregates, DISTINCT or joins) it keeps the row ids of its rows: the rows of the
//   source at open, then those added through it (appended at the end). Without
//   ORDER BY the ids are read page by page in row-id order up to the highest row
//   id at open (a forward scan costs one pass); recordCount, moveLast, bookmarks,
//   seek and find read the rest of the ids first. Values are read in batches of
//   rows as moves reach them; a jump (absolute position, bookmark, first, last,
//   seek, find, Edit) reads its row afresh. Positions stay stable while rows are
//   added or deleted: a row deleted through the recordset reads as "no current
//   record" until moved off, and moveNext then goes to the row that followed; a
//   row deleted by another statement reads as "no current record" (3021). No
//   SQLite statement stays active between calls, so no read lock is held.
//   Other texts open as a read-only snapshot of their rows.
// - Snapshot: read-only. Over one table it reads rows as a dynaset does; over any
//   other text (joins, grouping, aggregates, DISTINCT, attached tables) the rows'
//   values are read at open and never change.
// - Table: a dynaset over a table name with its indexes (setIndex, seek); the
//   current index orders its rows.
// - ForwardOnly: as Snapshot; moveLast and movePrev give 3251.
// Positions are 0-based for absolutePosition (as DAO); recordCount is always exact.
// Bookmarks are row ids (row numbers from 1 in a snapshot of a query).
// Field values read from the file take the field's DAO type (Bool -1/0, Date
// from ISO text, Currency scaled); expression columns take SQLite's storage type.
// A recordset closes when its database closes; its calls then give 3420.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/fielddef.h"
#include "platform/dao/indexdef.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/variant.h"

namespace pelta::dao {

class Database;

enum class RecordsetType : int { Table = 1, Dynaset = 2, Snapshot = 4, ForwardOnly = 8 };

// DAO's recordset options used here.
enum RecordsetOptions : int {
    DenyWrite = 1,
    ReadOnly = 4,
    AppendOnly = 8,
    ForwardOnlyOption = 256,
    SeeChanges = 512,
    // Of this layer: a read-only forward walk over most rows of one table. Its
    // pages are read in row-id order with the condition tested on each row,
    // never through an index (which would sort each page), so that the walk
    // reads the table once and its pages can be read ahead. The rows and their
    // order are those of a walk without it.
    ScanTableOption = 65536,
};

enum class EditMode : int { None = 0, InProgress = 1, Add = 2 };

// The comparison of a seek: the first row in index order whose key is equal,
// greater or greater-or-equal; the last row whose key is less or less-or-equal.
enum class SeekComparison { Equal, Less, LessOrEqual, Greater, GreaterOrEqual };

using Bookmark = std::int64_t;

class Recordset {
public:
    explicit Recordset(Database& db);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Opens a table name (any text not beginning with SELECT/TRANSFORM/PARAMETERS,
    // after blanks) or a Jet SELECT text. Errors: 3078 table not found, 3061 unknown
    // field, 3075 syntax error.
    void open(std::string_view source, RecordsetType type = RecordsetType::Dynaset, int options = 0);
    void open(std::string_view jetSql, const Params& params, RecordsetType type = RecordsetType::Dynaset,
              int options = 0);
    void open(const SqlText& source, RecordsetType type = RecordsetType::Dynaset, int options = 0);
    void close();
    bool isOpen() const;
    // Made on `db` (false once that database has ended).
    bool isOn(const Database& db) const;

    RecordsetType type() const;
    bool canUpdate() const;
    // The table a dynaset edits ("" for a snapshot of a query).
    const std::string& tableName() const;
    const std::string& sourceText() const;

    // Rows of the recordset (those added since open included, deleted ones excluded).
    long recordCount() const;
    // A bound of recordCount that costs no pass over the rows: the count once
    // known, else for a keyset read page by page the span of row ids from the
    // first to the highest at open; -1 when there is none.
    long rowsAtMost() const;
    // Keeps, of a forward-only read-only read of a whole table (ScanTableOption),
    // the rows with row ids from `first` to `last`, read from the first of them;
    // false (the rows untouched) for any other recordset.
    bool keepRowIds(std::int64_t first, std::int64_t last);
    bool isBOF() const;
    bool isEOF() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrev();
    void move(long rows);
    // 0-based; -1 at BOF/EOF. setAbsolutePosition outside 0..count-1 gives 3001.
    long absolutePosition() const;
    void setAbsolutePosition(long position);

    // Fields.
    int fieldCount() const;
    const FieldDef& field(int index) const;
    // Index of a field by name without regard to case; -1 when absent.
    int fieldIndex(std::string_view name) const;
    // Index of a field, 3265 naming the field when absent.
    int requireField(std::string_view name) const;

    // Value of the current row (or of the edit buffer during AddNew/Edit).
    // 3021 without a current row. The reference is valid until the next move or write.
    const Variant& value(int index) const {
        if (row_ && static_cast<unsigned>(index) < static_cast<unsigned>(rowFields_))
            return row_[index]; // a forward walk reading its batch
        return valueOfCurrentRow(index);
    }
    const Variant& value(std::string_view name) const { return value(requireField(name)); }
    // Sets a value of the edit buffer; converts to the field's type (3421 when it
    // cannot, 3349 out of range, 3163 text too long, 3164 counter or expression).
    void setValue(int index, const Variant& v);
    void setValue(std::string_view name, const Variant& v) { setValue(requireField(name), v); }
    // Sets a value from text, as DAO does for a text assigned to any field (C locale);
    // empty text stores Null.
    void setValueFromText(int index, std::string_view text);

    // Editing.
    void addNew();
    void edit();
    // Writes the edit buffer (3020 without AddNew/Edit, 3022 duplicate key,
    // 3314 required, 3163 too long); on failure the row is unchanged and the
    // edit stays open.
    void update();
    void cancelUpdate();
    void deleteRecord();
    EditMode editMode() const;

    Bookmark bookmark() const; // 3021 without a current row
    void setBookmark(Bookmark bookmark);
    // The row last added or changed through this recordset (3021 when none).
    Bookmark lastModified() const;
    // Runs the source again; positions at the first row.
    void requery();

    // Indexes of the table (Table and Dynaset over one table).
    std::vector<IndexDef> indexes() const;
    // Makes an index current for seek (3015 when absent; 3251 for a snapshot).
    void setIndex(std::string_view indexName);
    const std::string& index() const;
    // Seeks the current index; keys in index order. Returns !noMatch(); on no
    // match the position is undefined (EOF).
    bool seek(SeekComparison comparison, const std::vector<Variant>& keys);
    // DAO's form: op one of "=", "<", "<=", ">", ">=" (3001 for any other).
    bool seek(std::string_view op, const std::vector<Variant>& keys);

    // Finds by a Jet criteria text ("nomer=5", "[uzel]='x'"); values from outside
    // go in `params` for "?" markers. On no match the position stays where it was.
    bool findFirst(std::string_view criteria, const Params& params = {});
    bool findLast(std::string_view criteria, const Params& params = {});
    bool findNext(std::string_view criteria, const Params& params = {});
    bool findPrev(std::string_view criteria, const Params& params = {});
    bool noMatch() const;

private:
    const Variant& valueOfCurrentRow(int index) const;

    friend class Database;
    // Called by a database that ends before its recordsets.
    void detachFromDatabase();

    struct Impl;
    std::unique_ptr<Impl> d_;
    // The current row's values while a forward walk reads them from memory. Set
    // only by moveNext and the value reader; every other call clears it first.
    mutable const Variant* row_ = nullptr;
    mutable int rowFields_ = 0;
};

} // namespace pelta::dao
