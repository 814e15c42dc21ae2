#pragma once
// The database work of the element windows' dialogs and trees: one database
// of the window's set at a time, chosen by its number (only the low byte
// counts), at most one record set, and the statements that read and write one
// field, find or append a row, rewrite an element's key and fill the code and
// text lists of a drop-down. Every statement is one dao::SqlText: names from
// the caller are checked against the database's schema and quoted, values are
// bound; a name the schema does not know fails the call before anything runs.
//
// Each call selects its database, does its work, closes its record set and
// forgets the database again. Reads fail silently (false, no message); a
// database that does not open, a statement that does not run and a field
// write that is refused show the layer's description through the library's
// message sink. A field write runs in a savepoint of its own: a refused write
// rolls back only itself, and the window's transaction goes on.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"

namespace pelta::dao {
class Database;
} // namespace pelta::dao

namespace pelta::dialogs {

class CDatabaseSet;

// One node named by its key texts.
struct NodeKeyText {
    std::string kod;
    std::string uzel;
    std::string pr;
};

// The key of one network element: which nodes it names, the nodes, and the
// coordinates of a point element (used only when its row is inserted).
struct ElementKeyRecord {
    enum Flags : unsigned { FirstNode = 1, SecondNode = 2, Section = 4 };
    unsigned flags = 0;
    NodeKeyText first;
    NodeKeyText second;
    NodeKeyText section;
    double x = 0;
    double y = 0;
};

// A condition written into a statement after its WHERE (names checked,
// values bound); an empty one means none.
using SqlCondition = std::function<void(dao::SqlText&)>;

// The condition of an element key: the section's key (with the section flag),
// then kod1/uzel1/pr1 and kod2/uzel2/pr2 (both node flags), else kod/uzel/pr
// of the flagged node.
SqlCondition buildElementWhere(const ElementKeyRecord& key);
void appendElementWhere(dao::SqlText& q, const ElementKeyRecord& key);

// Numbered lists of texts, as a drop-down keeps its stored codes and its
// shown texts in two of them, item by item.
class ComboLists {
public:
    void resize(int list, std::size_t count) { lists_[list].assign(count, std::string()); }
    void set(int list, std::size_t index, std::string text);
    // Empty when the list is not there.
    const std::vector<std::string>& list(int number) const;

private:
    std::map<int, std::vector<std::string>> lists_;
};

// Type codes of SelectFieldInfo (the VARIANT types of the field's DAO type).
enum FieldTypeCode : int {
    FieldNull = 1,
    FieldShort = 2,
    FieldLong = 3,
    FieldFloat = 4,
    FieldDouble = 5,
    FieldDate = 7,
    FieldText = 8,
    FieldBool = 11,
};
int fieldTypeCode(int daoType);

class CDaoWork {
public:
    explicit CDaoWork(CDatabaseSet* databases);
    ~CDaoWork();
    CDaoWork(const CDaoWork&) = delete;
    CDaoWork& operator=(const CDaoWork&) = delete;

    // Makes the database of `number` current, opening it (a locked file
    // read-only). False, with none current, for a number outside 0-12 or a
    // file that does not open (with a message).
    bool SelectDatabase(int number);
    void ReleaseDatabase();
    // Closes the current database's record set and forgets it.
    void CloseDatabase();
    // Opens a record set on the current database; false silently on failure.
    bool OpenRecordset(const dao::SqlText& sql, dao::RecordsetType type = dao::RecordsetType::Dynaset);
    void CloseRecordset();
    // The open recordset; null when none is open.
    dao::Recordset* recordset() const {
        return recordset_ && recordset_->isOpen() ? recordset_.get() : nullptr;
    }
    dao::Database* database() const { return database_; }
    // The window's databases this work reads and writes.
    CDatabaseSet* databaseSet() const { return databases_; }

    static std::string Bracket(std::string_view name);

    // Runs a statement on database `number`; false with a message on failure.
    bool ExecuteSql(const dao::SqlText& sql, int number);

    // One field of the first row of `table` meeting `condition` (none when
    // empty) as shown text; false when a name is empty or unknown or no row
    // comes back.
    bool SelectField(std::string& text, int number, std::string_view table, std::string_view field,
                     const SqlCondition& condition);
    // The condition [keyField] = value, the value bound as text.
    bool SelectFieldByText(std::string& text, int number, std::string_view table, std::string_view field,
                           std::string_view keyField, std::string_view value);
    // The condition [keyField] = key, the key a whole number (else false).
    bool SelectFieldByKey(std::string& text, int number, std::string_view table, std::string_view field,
                          std::string_view keyField, std::string_view keyText);
    // As SelectFieldByKey, with the field's type code, size and validity rule
    // in words ("" when it has none).
    bool SelectFieldInfo(int& typeCode, int& size, std::string& text, std::string& rule, int number,
                         std::string_view table, std::string_view field, std::string_view keyField,
                         std::string_view keyText);
    bool SelectFieldInfo(int& typeCode, int& size, std::string& text, std::string& rule, int number,
                         std::string_view table, std::string_view field, const SqlCondition& condition);

    // Writes `valueText` into the field of the first row meeting `condition`:
    // a text field takes it as it is; another field converts it from text,
    // and an empty text leaves the value as it was. False (with the layer's
    // message) when the write is refused; the stored value then stays.
    bool UpdateField(std::string_view valueText, int number, std::string_view table, std::string_view field,
                     const SqlCondition& condition);
    bool UpdateFieldByKey(std::string_view valueText, int number, std::string_view table,
                          std::string_view field, std::string_view keyField, std::string_view keyText);

    // True only when a row was appended: when `row` is negative or names no
    // row, a row numbered one above the largest (at least 1) is inserted and
    // `row` set to it.
    bool FindOrInsertRow(int number, std::string_view table, std::string_view keyField, int& row);
    // The nomer of the element's row; with `create`, a row is inserted when
    // there is none (into the scheme database).
    bool FindOrInsertElement(int number, std::string_view table, const ElementKeyRecord& key, int& row,
                             bool create);
    bool SelectElementField(int number, std::string_view table, const ElementKeyRecord& key,
                            std::string& text, std::string_view field);
    // Rewrites the element's key columns to `newKey` (on the scheme database).
    bool UpdateElementFields(int number, std::string_view table, const ElementKeyRecord& oldKey,
                             const NodeKeyText& newKey);

    // Fills list A (codes) and, when the numbers differ, list B (texts) with
    // the distinct values of columns A and B of `table`; a `table` beginning
    // with "SELECT " is the whole statement, run as written. The number of
    // rows; 0 when `combo` is null or anything fails.
    int FillComboFromTable(int listA, int listB, int number, std::string_view table, std::string_view columnB,
                           std::string_view columnA, ComboLists* combo);

private:
    bool readFirstValue(std::string& text, const dao::SqlText& sql);

    CDatabaseSet* databases_;
    dao::Database* database_ = nullptr;
    std::unique_ptr<dao::Recordset> recordset_;
};

// The fixed code lists: each sizes both lists and sets shown texts and codes.
void fillCommonSupplyReturnCombo(int codes, int texts, ComboLists* combo);
void fillSupplyReturnCombo(int codes, int texts, ComboLists* combo);
void fillCommonCombo(int codes, int texts, ComboLists* combo);
void fillOpenClosedCombo(int codes, int texts, ComboLists* combo);
void fillOpenClosedPartCombo(int codes, int texts, ComboLists* combo);
void fillYesNoCombo(int codes, int texts, ComboLists* combo);
void fillWinterSummerCombo(int codes, int texts, ComboLists* combo);
void fillPlateTubeCombo(int codes, int texts, ComboLists* combo);
// `texts` and `codes` item by item into the two lists.
void fillComboList(ComboLists* combo, int textList, int codeList, const std::vector<std::string>& texts,
                   const std::vector<std::string>& codes);

} // namespace pelta::dialogs
