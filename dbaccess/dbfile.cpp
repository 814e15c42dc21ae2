/*
 * Gives access to tables through a cursor that sits on a shared connection and holds one recordset
 * at a time. Opening a recordset drops the previous one and reads the column types, the key column
 * and the well-known column numbers once; later reads, writes and searches rely on these. A write
 * runs from AddNew or Edit through the field setters to Update, and a refused value is remembered
 * along the way. Columns and rows count from 1 here and from 0 in the DAO layer, hence the n - 1
 * in many calls.
 */
#include "dbaccess/dbfile.h"

#include <charconv>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "data/columnbinder.h"
#include "dbaccess/appservices.h"
#include "dbaccess/databaseopen.h"
#include "dbaccess/fileutils.h"
#include "dbaccess/valuetext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/oledate.h"
#include "platform/dao/workspace.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dbaccess {

using dao::DaoException;
using dao::DataType;
using dao::Variant;

// The database a cursor opened, shared with its children. The children are
// listed so that their recordsets close before the database does.
struct CDbFile::SharedDatabase {
    std::unique_ptr<dao::Database> owned; // null when the caller owns the database
    dao::Database* database = nullptr;
    // Set when the owning cursor closes the database. Children still hold this struct through
    // their shared pointer and learn from the flag that the connection is gone.
    bool closed = false;
    // These are raw pointers, so a child must take itself out before it is destroyed;
    // CloseDatabase, which the destructor calls, does that.
    std::vector<CDbFile*> children;
    // Numbers of the well-known columns per table of this connection.
    std::optional<data::ColumnBinder> columnBinder;

    bool usable() const { return !closed && database && database->isOpen(); }
};

namespace {

// One column name and the role it fills. Several names may fill the same role, as X1 and EMINX do.
struct WellKnownName {
    const char* name;
    WellKnown first;
    WellKnown second; // a common state mark binds both state columns
    bool reducedList; // bound with the reduced list too
};

// Marks an entry that has no second role.
constexpr WellKnown kNone = WellKnown::Count;

// First list: geometry, extent, identity.
constexpr WellKnownName firstList[] = {
    {"COORD", WellKnown::Coord, kNone, true},
    {"SHAPE", WellKnown::Shape, kNone, false},
    {"X1", WellKnown::ExtentMinX, kNone, false},
    {"EMINX", WellKnown::ExtentMinX, kNone, false},
    {"X2", WellKnown::ExtentMaxX, kNone, false},
    {"EMAXX", WellKnown::ExtentMaxX, kNone, false},
    {"Y1", WellKnown::ExtentMinY, kNone, false},
    {"EMINY", WellKnown::ExtentMinY, kNone, false},
    {"Y2", WellKnown::ExtentMaxY, kNone, false},
    {"EMAXY", WellKnown::ExtentMaxY, kNone, false},
    {"ObjectText", WellKnown::ObjectText, kNone, false},
    {"ID", WellKnown::Id, kNone, false},
};

// Second list: node references, states, labels, edit stamp.
constexpr WellKnownName secondList[] = {
    {"COORD", WellKnown::Coord, kNone, true},
    {"COLOR_F", WellKnown::Colour, kNone, false},
    {"X", WellKnown::PointX, kNone, true},
    {"Y", WellKnown::PointY, kNone, true},
    {"kod", WellKnown::Kod, kNone, true},
    {"uzel", WellKnown::Uzel, kNone, true},
    {"pr", WellKnown::Pr, kNone, true},
    {"kod_p", WellKnown::KodP, kNone, true},
    {"uzel_p", WellKnown::UzelP, kNone, true},
    {"pr_p", WellKnown::PrP, kNone, true},
    {"kod1", WellKnown::Kod1, kNone, true},
    {"uzel1", WellKnown::Uzel1, kNone, true},
    {"pr1", WellKnown::Pr1, kNone, true},
    {"kod2", WellKnown::Kod2, kNone, true},
    {"uzel2", WellKnown::Uzel2, kNone, true},
    {"pr2", WellKnown::Pr2, kNone, true},
    {"kam", WellKnown::Kam, kNone, true},
    {"key_ut_p", WellKnown::SupplyState, kNone, true},
    {"key_ut_o", WellKnown::ReturnState, kNone, true},
    {"key_ns", WellKnown::SupplyState, WellKnown::ReturnState, true},
    {"key_zd", WellKnown::SupplyState, WellKnown::ReturnState, true},
    {"sostrd", WellKnown::SupplyState, WellKnown::ReturnState, true},
    {"sostrr", WellKnown::SupplyState, WellKnown::ReturnState, true},
    {"sostbp", WellKnown::SupplyState, WellKnown::ReturnState, true},
    {"sost", WellKnown::SupplyState, WellKnown::ReturnState, false},
    {"operator", WellKnown::Operator, kNone, false},
    {"date_archives", WellKnown::DateArchives, kNone, false},
    {"X_TEXT", WellKnown::TextX, kNone, false},
    {"Y_TEXT", WellKnown::TextY, kNone, false},
    {"A_TEXT", WellKnown::TextAngle, kNone, false},
    {"COEF_TEXT", WellKnown::TextScale, kNone, false},
    {"align", WellKnown::TextAlign, kNone, false},
};

// sscanf "%ld" / "%d", reading "0x.." as the hexadecimal text a Byte value
// gives. False when no digit was read or the number is outside int.
bool scanInt(std::string_view text, long& value) {
    // The sign is examined on a separate view, because the decimal reading below needs the text
    // with its sign still on.
    std::string_view rest = text::trimLeft(text);
    bool negative = false;
    std::string_view digits = rest;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A hexadecimal digit must follow the prefix, so a bare "0x" goes on to the decimal reading.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(digits[2]))) {
        long v = 0;
        for (std::size_t i = 2; i < digits.size() && std::isxdigit(static_cast<unsigned char>(digits[i]));
             ++i) {
            const char c = digits[i];
            // For "0x1F", '1' makes v 1; then 'F' | 0x20 is 'f', worth 15, and v becomes 1 * 16 +
            // 15 = 31.
            v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            if (v > std::numeric_limits<int>::max())
                return false;
        }
        value = negative ? -v : v;
        return true;
    }
    std::size_t consumed = 0;
    value = text::parseLong(rest, &consumed);
    // consumed tells a "0" that was read from text without a number. The range test lets callers
    // narrow the result to int.
    return consumed > 0 && value >= std::numeric_limits<int>::min() &&
           value <= std::numeric_limits<int>::max();
}

} // namespace

// Searches both lists whatever the policy says, so names outside the reduced list count too.
bool isWellKnownColumnName(std::string_view name) {
    auto named = [&](const auto& list) {
        return std::any_of(std::begin(list), std::end(list),
                           [&](const WellKnownName& entry) { return text::equalNoCase(entry.name, name); });
    };
    return named(firstList) || named(secondList);
}

// Construction -----------------------------------------------------------------

CDbFile::CDbFile(BuildPolicy policy) : policy_(policy) {
    // -1 marks a role without a column; real column numbers start at 1.
    wellKnown_.fill(-1);
}

// A child reads through its parent's connection and copies the parent's policy, path and read-only
// state at this moment. If the parent later opens another database, the child does not follow.
// Without a parent the cursor has no database until OpenDatabase is called.
CDbFile::CDbFile(CDbFile* parent) : policy_(parent ? parent->policy_ : programPolicy()) {
    wellKnown_.fill(-1);
    child_ = true;
    parent_ = parent;
    if (parent) {
        database_ = parent->database_;
        workspace_ = parent->workspace_;
        readOnly_ = parent->readOnly_;
        databasePath_ = parent->databasePath_;
        fileTitle_ = parent->fileTitle_;
        if (database_)
            database_->children.push_back(this);
    }
}

// Works on a database the caller owns. child_ is set although there is no parent, so CloseDatabase
// leaves the database open. The caller must keep it alive while this cursor or its children use
// it.
CDbFile::CDbFile(dao::Database& database, BuildPolicy policy) : policy_(policy) {
    wellKnown_.fill(-1);
    child_ = true;
    database_ = std::make_shared<SharedDatabase>();
    database_->database = &database;
    databasePath_ = database.path();
    fileTitle_ = getFileTitle(databasePath_);
    readOnly_ = database.isOpen() && database.isReadOnly();
}

CDbFile::~CDbFile() {
    CloseDatabase();
}

// Database ---------------------------------------------------------------------

int CDbFile::OpenDatabase(const std::string& path) {
    return OpenWithPolicy(path, std::nullopt);
}

int CDbFile::OpenDatabase(const std::string& path, const std::string& password) {
    return OpenWithPolicy(path, password);
}

int CDbFile::OpenWithPolicy(const std::string& requestedPath, std::optional<std::string> password) {
    // Must come first: a former child is taken off its old connection's list while child_ and
    // database_ still describe that connection. Only then does the cursor become the owner of a
    // new one.
    CloseDatabase();
    child_ = false;
    parent_ = nullptr;
    database_ = std::make_shared<SharedDatabase>();
    database_->owned =
        workspace_ ? std::make_unique<dao::Database>(*workspace_) : std::make_unique<dao::Database>();
    database_->database = database_->owned.get();
    const DatabaseOpenResult result = openDatabase(*database_->database, requestedPath, policy_, password);
    databasePath_ = result.path;
    fileTitle_ = getFileTitle(result.path);
    readOnly_ = result.readOnly;
    lastDaoError_ = result.daoError;
    // The error number may come from an attempt that a later retry made good, so the box also
    // depends on the open having failed.
    if (!result.opened && result.daoError != 0 && policy_.showsOpenErrors)
        ShowError(result.description);
    return result.opened ? 1 : 0;
}

// Only an owner closes the connection; a child just leaves the list. A second call finds database_
// null and changes nothing more.
int CDbFile::CloseDatabase() {
    CloseRecordset();
    if (database_) {
        auto& children = database_->children;
        if (child_) {
            children.erase(std::remove(children.begin(), children.end(), this), children.end());
        } else {
            // The children's recordsets go before the database they read.
            for (CDbFile* child : std::vector<CDbFile*>(children))
                child->CloseRecordset();
            // Children keep their pointer to the shared struct, so their own later CloseDatabase
            // searches an empty list and erases nothing.
            children.clear();
            if (database_->owned && database_->owned->isOpen()) {
                try {
                    database_->owned->close();
                } catch (const DaoException&) {
                }
            }
            // Set before this cursor lets go of the struct: the children may keep it alive, and
            // their usable() turns false through this flag.
            database_->closed = true;
        }
        database_.reset();
    }
    open_ = false;
    return 1;
}

int CDbFile::CloseRecordset() {
    columns_.clear();
    columnCount_ = 0;
    recordCount_ = 0;
    // No row is current. MoveTo and FindByKey use the same value for an unknown row.
    currentRow_ = -1;
    if (recordset_) {
        try {
            if (recordset_->isOpen())
                recordset_->close();
        } catch (const DaoException&) {
        }
        recordset_.reset();
    }
    open_ = false;
    return 1;
}

bool CDbFile::IsOpen() {
    // open_ alone is not enough: a database owned by the caller can be closed without this cursor
    // being told, and only usable() notices that.
    return open_ && recordset_ && database_ && database_->usable();
}

dao::Database* CDbFile::GetDatabase() const {
    return database_ && database_->usable() ? database_->database : nullptr;
}

dao::Recordset* CDbFile::GetRecordset() const {
    // Gives null instead of a recordset whose database has closed, so callers need one test for
    // both cases.
    return recordset_ && database_ && database_->usable() ? recordset_.get() : nullptr;
}

void CDbFile::ShowError(const std::string& text) const {
    prompt::prompter().messageBox(text, std::string(policy_.programName), prompt::Buttons::Ok,
                                  prompt::Icon::Error, prompt::Answer::Ok);
}

void CDbFile::RequireWritable() const {
    if (readOnly_)
        throw DaoException(dao::jet::kReadOnly, "База данных открыта только для чтения: " + databasePath_);
}

// The throwing counterpart of GetRecordset. The text readers catch the exception and turn it into
// a plain failure; the setters and the row-writing methods let it through.
dao::Recordset& CDbFile::OpenRecordsetOrThrow() const {
    dao::Recordset* rs = GetRecordset();
    if (!rs || !open_)
        throw DaoException(dao::jet::kObjectClosed, "Таблица не открыта");
    return *rs;
}

// Recordset --------------------------------------------------------------------

int CDbFile::OpenDynaset(const std::string& query, const dao::SqlText* statement, dao::RecordsetType type,
                         int options, bool showErrors, std::string_view source, bool count) {
    dao::Database* db = GetDatabase();
    if (!db)
        return 0;
    // The old recordset is given up before the new one is tried, so after a failed open the cursor
    // has none rather than the previous one.
    CloseRecordset();
    try {
        recordset_ = std::make_unique<dao::Recordset>(*db);
        // When a statement is given, query is not used; the SqlText overloads pass it empty.
        if (statement)
            recordset_->open(*statement, type, options);
        else
            recordset_->open(query, type, options);
    } catch (const DaoException& e) {
        recordset_.reset();
        if (showErrors)
            ShowError(e.description());
        return 0;
    }
    // An open that ends without an exception and without an open recordset is also a failure, but
    // has no error text to show.
    if (!recordset_->isOpen()) {
        recordset_.reset();
        return 0;
    }
    // This is the caller's text, not the SELECT built from it; Update names it when it refuses a
    // row.
    sourceText_ = std::string(source);
    return BindFields(count);
}

int CDbFile::OpenRecordset(std::string_view tableOrSelect, bool readOnly, bool showErrors) {
    const bool show = showErrors && policy_.recordsetErrorsMayShow;
    const std::string upper = text::toUpper(tableOrSelect);
    std::string query;
    // A prefix test: "select * from T" goes on as a query, while "Selection" has no blank after
    // its sixth letter and is taken as a table name.
    if (upper.rfind("SELECT ", 0) == 0) {
        query = std::string(tableOrSelect); // literals and paths keep their case
    } else {
        try {
            query = "SELECT * FROM " + dao::bracketName(tableOrSelect);
        } catch (const DaoException& e) {
            // Without a database nothing is shown, in line with OpenDynaset, which then returns 0
            // silently.
            if (show && GetDatabase())
                ShowError(e.description());
            return 0;
        }
    }
    int options = dao::SeeChanges;
    // ReadOnly replaces SeeChanges instead of joining it. A database opened read-only forces this
    // even if the caller wanted to write.
    if (readOnly || readOnly_)
        options = dao::ReadOnly;
    return OpenDynaset(query, nullptr, dao::RecordsetType::Dynaset, options, show, tableOrSelect);
}

int CDbFile::OpenRecordset(const dao::SqlText& statement, bool readOnly, bool showErrors) {
    const bool show = showErrors && policy_.recordsetErrorsMayShow;
    const int options = (readOnly || readOnly_) ? dao::ReadOnly : dao::SeeChanges;
    return OpenDynaset({}, &statement, dao::RecordsetType::Dynaset, options, show, statement.text());
}

int CDbFile::OpenForwardRead(const dao::SqlText& statement, bool wholeTable) {
    // The rows are not counted at open: recordCount_ stays at -1, BindFields makes no move to the
    // first row, and KnownRecordCount fetches the number if someone asks. Errors are not shown, so
    // the caller learns of them from the 0.
    const int options = dao::ReadOnly | (wholeTable ? dao::ScanTableOption : 0);
    return OpenDynaset({}, &statement, dao::RecordsetType::ForwardOnly, options, false, statement.text(),
                       false);
}

int CDbFile::OpenRecordset(std::string_view text, dao::RecordsetType type) {
    // Passed through, the text keeps the requested type and gets no options. Otherwise a Table
    // request becomes a dynaset over SELECT *, and the index search in BindFields does not apply
    // to it.
    if (policy_.passesRecordsetTextThrough)
        return OpenDynaset(std::string(text), nullptr, type, 0, false, text);
    if (type == dao::RecordsetType::Table) {
        std::string query;
        try {
            query = "SELECT * FROM " + dao::bracketName(text);
        } catch (const DaoException&) {
            return 0;
        }
        return OpenDynaset(query, nullptr, dao::RecordsetType::Dynaset, dao::SeeChanges, false, text);
    }
    return OpenDynaset(std::string(text), nullptr, type, dao::SeeChanges, false, text);
}

int CDbFile::BindFields(bool count) {
    dao::Recordset& rs = *recordset_;
    columnCount_ = rs.fieldCount();
    // Must be set before the key lookup below, because FindField answers -1 while open_ is false.
    open_ = true;
    currentRow_ = 1;
    // The layer's record count is exact at open, so no pass to the last row is needed.
    recordCount_ = count ? static_cast<int>(rs.recordCount()) : -1;
    try {
        // An empty or uncounted recordset is not moved. With no rows, MoveTo(1) still fails, as 1
        // is above the count of 0.
        if (recordCount_ > 0)
            rs.moveFirst();
    } catch (const DaoException&) {
    }

    columns_.assign(static_cast<std::size_t>(columnCount_), ColumnDescriptor{});
    for (int i = 0; i < columnCount_; ++i) {
        const dao::FieldDef& f = rs.field(i);
        columns_[i].type = static_cast<std::int16_t>(f.type);
        // A Text column takes its defined size, or 255 when it has none; the other types get 7.
        columns_[i].width =
            f.type == DataType::Text ? static_cast<std::int16_t>(f.size > 0 ? f.size : 255) : 7;
        columns_[i].flag = 0;
    }

    // Key column: index information exists only for table-type recordsets; the
    // dynasets opened by name or SELECT find by their first column.
    keyColumnName_.clear();
    keyColumnNumber_ = 1;
    indexCurrent_ = false;
    if (policy_.looksForPrimaryIndex && rs.type() == dao::RecordsetType::Table) {
        try {
            const std::vector<dao::IndexDef> indexes = rs.indexes();
            // Walked from the end, so the last fitting index wins. The name PrimaryKey is enough
            // without the flag. An index without fields is passed over, since its first field
            // becomes the key.
            for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
                if ((it->name == "PrimaryKey" || it->primary) && !it->fields.empty()) {
                    keyColumnName_ = it->fields.front().name;
                    keyColumnNumber_ = FindField(keyColumnName_);
                    // If the recordset lacks the key field, column 1 stands in.
                    if (keyColumnNumber_ < 1)
                        keyColumnNumber_ = 1;
                    if (policy_.makesPrimaryIndexCurrent) {
                        rs.setIndex(it->name);
                        // From now on FindByKey seeks through this index instead of searching by a
                        // criterion.
                        indexCurrent_ = true;
                    }
                    break;
                }
            }
        } catch (const DaoException&) {
        }
    }

    BindWellKnownColumns();

    firstColumnName_ = columnCount_ > 0 ? rs.field(0).name : std::string();
    // Without a primary index the name and the number agree: both mean the first column.
    if (keyColumnName_.empty())
        keyColumnName_ = firstColumnName_;
    return 1;
}

void CDbFile::BindWellKnownColumns() {
    wellKnown_.fill(-1);
    geometryColumn_ = -1;
    data::ColumnBinder unshared(data::BindMode::Probe);
    // The binder is made at the first binding on a connection and then shared by the cursors on
    // it. Without a database the local one serves, which remembers nothing beyond this call.
    if (database_ && database_->database && !database_->columnBinder)
        database_->columnBinder.emplace(data::BindMode::Probe, database_->database);
    data::ColumnBinder& binder = database_ && database_->columnBinder ? *database_->columnBinder : unshared;
    const dao::Recordset& rs = *recordset_;
    // Numbers are kept per table only for a recordset over a whole table; one
    // over a query text is probed each time.
    const std::string& table = rs.tableName();
    const std::string_view key = !table.empty() && text::equalNoCase(rs.sourceText(), table)
                                     ? std::string_view(table)
                                     : std::string_view();
    const bool full = policy_.bindsFullColumnList;
    // Where a table holds two names of one role, the later column holds it.
    auto bind = [&](WellKnown role, int number) {
        int& slot = wellKnown_[static_cast<int>(role)];
        // With X1 in column 3 and EMINX in column 7 the slot goes from -1 to 3 and then to 7.
        // Taking the larger number makes the result independent of the order of the lists.
        slot = std::max(slot, number);
    };
    auto bindFrom = [&](const auto& list) {
        for (const WellKnownName& entry : list) {
            if (!full && !entry.reducedList)
                continue;
            // The binder counts from 0 and answers a missing column with a negative number, so 1
            // is added when binding.
            const int index = binder.fieldNumber(rs, key, entry.name);
            if (index < 0)
                continue;
            bind(entry.first, index + 1);
            // With key_ut_p in column 4 and key_zd in column 9, SupplyState gets 4 first and then
            // 9, and ReturnState gets 9.
            if (entry.second != kNone)
                bind(entry.second, index + 1);
        }
    };
    bindFrom(firstList);
    bindFrom(secondList);
}

// Reads the table's definition and also changes the cursor: FindByKey and GetKeyValue use the key
// found here from now on. Without a database, a readable definition or a primary index the result
// is empty; the search then falls back to firstColumnName_ and the key value to column 1.
std::string CDbFile::GetPrimaryKeyName(const std::string& table) {
    keyColumnName_.clear();
    keyColumnNumber_ = 1;
    dao::Database* db = GetDatabase();
    if (!db)
        return {};
    dao::TableDef def;
    try {
        def = db->tableDef(table);
    } catch (const DaoException&) {
        return {};
    }
    for (auto it = def.indexes.rbegin(); it != def.indexes.rend(); ++it) {
        if ((it->name == "PrimaryKey" || it->primary) && !it->fields.empty()) {
            keyColumnName_ = it->fields.front().name;
            // The column number in the open recordset when it has the field
            // (a SELECT of some columns), else the position in the table.
            int number = open_ ? FindField(keyColumnName_) : -1;
            if (number < 1) {
                for (std::size_t i = 0; i < def.fields.size(); ++i)
                    if (text::equalNoCase(def.fields[i].name, keyColumnName_))
                        number = static_cast<int>(i) + 1;
            }
            keyColumnNumber_ = number < 1 ? 1 : number;
            if (it->primary)
                firstColumnName_ = keyColumnName_;
            break;
        }
    }
    // Turns FindByKey away from seek, since the key named here need not belong to the index that
    // is current in the recordset.
    indexCurrent_ = false;
    return keyColumnName_;
}

int CDbFile::GetRecordCount() {
    dao::Recordset* rs = GetRecordset();
    if (!rs || !open_)
        return 0;
    return static_cast<int>(rs->recordCount());
}

// A negative count means not counted yet. It is then fetched once and reused until a write, a
// delete or a failing move or search refreshes it.
int CDbFile::KnownRecordCount() {
    if (recordCount_ < 0)
        recordCount_ = GetRecordCount();
    return recordCount_;
}

int CDbFile::MoveTo(int n) {
    if (n <= 0 || n > KnownRecordCount())
        return 0;
    if (n == currentRow_)
        return 1;
    dao::Recordset& rs = OpenRecordsetOrThrow();
    // Neighbouring rows are reached by a step, others by a jump. After a search currentRow_ is -1;
    // no valid n equals 0 or -2, so the move goes by absolute position and does not depend on
    // where the search stopped.
    if (n == currentRow_ + 1) {
        rs.moveNext();
    } else if (n == currentRow_ - 1) {
        rs.movePrev();
    } else {
        try {
            rs.setAbsolutePosition(n - 1);
        } catch (const DaoException&) {
            // The refused position shows that the kept count may be out of date, so it is
            // refreshed for the next range check.
            recordCount_ = static_cast<int>(rs.recordCount());
            return 0;
        }
    }
    currentRow_ = n;
    return 1;
}

int CDbFile::MoveLast() {
    dao::Recordset& rs = OpenRecordsetOrThrow();
    rs.moveLast();
    // The last row's number equals the count, so a MoveTo to the row before it can step back
    // instead of jumping.
    currentRow_ = static_cast<int>(rs.recordCount());
    return 1;
}

bool CDbFile::FindByKey(int key, FindType findType) {
    // A search lands on a row whose number is not known, so the old number must go; otherwise
    // MoveTo could take the new row for the old one and not move.
    currentRow_ = -1;
    if (!policy_.hasFindByKey)
        return false;
    dao::Recordset* rs = GetRecordset();
    if (!rs || !open_)
        return false;
    try {
        if (policy_.findsByNomer)
            return rs->findFirst(text::formatC("nomer=%d", key));
        // The key goes in as a typed value through the index that BindFields made current. As in
        // the nomer search above, findType plays no part.
        if (indexCurrent_)
            return rs->seek("=", {Variant(static_cast<std::int32_t>(key))});
        const std::string& name = keyColumnName_.empty() ? firstColumnName_ : keyColumnName_;
        // For key 15 the criterion is the bracketed column name followed by "=15".
        const std::string criteria = dao::bracketName(name) + text::formatC("=%d", key);
        switch (findType) {
        case FindType::First:
            return rs->findFirst(criteria);
        case FindType::Next:
            return rs->findNext(criteria);
        case FindType::Previous:
            return rs->findPrev(criteria);
        case FindType::Last:
            return rs->findLast(criteria);
        }
        return false;
    } catch (const DaoException& e) {
        if (policy_.findErrorsShown)
            ShowError(e.description());
        recordCount_ = static_cast<int>(rs->recordCount());
        return false;
    }
}

// Columns ----------------------------------------------------------------------

int CDbFile::FindField(std::string_view name) const {
    dao::Recordset* rs = GetRecordset();
    if (!rs || !open_)
        return -1;
    const int index = rs->fieldIndex(name);
    // An unknown name and a closed cursor both give -1, so callers test for a number below 1.
    return index < 0 ? -1 : index + 1;
}

int CDbFile::GetFieldCount() {
    return columnCount_;
}

int CDbFile::GetFieldType(int n) {
    // columns_ is emptied with the recordset, so on a closed cursor any number gives 0 here.
    if (n < 1 || n > static_cast<int>(columns_.size()))
        return 0;
    return columns_[n - 1].type;
}

int CDbFile::GetFieldWidth(int n) {
    if (n < 1 || n > static_cast<int>(columns_.size()))
        return 0;
    return columns_[n - 1].width;
}

int CDbFile::GetFieldFlag(int n) {
    if (n < 1 || n > static_cast<int>(columns_.size()))
        return 0;
    return columns_[n - 1].flag;
}

int CDbFile::GetFieldName(int n, std::string& name) {
    name.clear();
    dao::Recordset* rs = GetRecordset();
    if (!rs || !open_ || n < 1 || n > columnCount_)
        return 0;
    name = rs->field(n - 1).name;
    return 1;
}

std::string CDbFile::GetFieldName(int n) {
    std::string name;
    GetFieldName(n, name);
    return name;
}

int CDbFile::GetFieldSourceTable(int n, std::string& table) {
    table.clear();
    dao::Recordset* rs = GetRecordset();
    if (!rs || !open_ || n < 1 || n > columnCount_)
        return 0;
    table = rs->field(n - 1).sourceTable;
    return 1;
}

int CDbFile::GetFieldText(int n, std::string& text) {
    text.clear();
    if (n <= 0)
        return 0;
    // Tested before the read, so a Memo's text is not fetched just to be replaced.
    if (policy_.memoAsPlaceholder && GetFieldType(n) == static_cast<int>(DataType::Memo)) {
        text = "<MEMO>";
        return 1;
    }
    try {
        dao::Recordset& rs = OpenRecordsetOrThrow();
        if (n > columnCount_)
            throw DaoException(dao::jet::kItemNotFound, "Нет такого поля");
        text = variantToText(rs.value(n - 1), policy_);
        return 1;
    } catch (const DaoException&) {
        // The mark makes the failure visible where the text is displayed; the overload by name
        // leaves the text empty instead. The return value is the sure sign in both.
        text = "<ERROR>";
        return 0;
    }
}

int CDbFile::GetFieldText(std::string_view name, std::string& text) {
    text.clear();
    const int n = FindField(name);
    if (n < 1)
        return 0;
    if (policy_.memoAsPlaceholder && GetFieldType(n) == static_cast<int>(DataType::Memo)) {
        text = "<MEMO>";
        return 1;
    }
    try {
        // A number from FindField proves that the recordset is open, so recordset_ is used without
        // another check.
        text = variantToText(recordset_->value(n - 1), policy_);
        return 1;
    } catch (const DaoException&) {
        text.clear();
        return 0;
    }
}

std::string CDbFile::GetFieldString(int n) {
    // Failure cannot be told from an empty value here: a bad number, a closed table and a failed
    // read all give an empty string. GetFieldText reports the difference.
    if (n <= 0)
        return {};
    if (policy_.memoAsMarkerInFieldString && GetFieldType(n) == static_cast<int>(DataType::Memo))
        return "MEMO";
    try {
        dao::Recordset& rs = OpenRecordsetOrThrow();
        if (n > columnCount_)
            return {};
        return variantToText(rs.value(n - 1), policy_);
    } catch (const DaoException&) {
        return {};
    }
}

std::string CDbFile::GetFieldString(std::string_view name) {
    // An unknown name becomes -1, which the overload by number answers with an empty string.
    return GetFieldString(FindField(name));
}

int CDbFile::SetFieldText(int n, const std::string& text) {
    if (n <= 0)
        return 0;
    // A closed or read-only table throws, while text that does not convert returns 0, so callers
    // have two kinds of failure to handle.
    dao::Recordset& rs = OpenRecordsetOrThrow();
    RequireWritable();
    // Empty text stores null whatever the column's type and does not go through the parser.
    if (text.empty()) {
        rs.setValue(n - 1, Variant::null());
        return 1;
    }
    Variant value;
    // A refused value fails the Update that follows: the row is not stored without it.
    if (!parseFieldText(text, GetFieldType(n), value, policy_)) {
        valueRefused_ = true;
        return 0;
    }
    try {
        rs.setValue(n - 1, value);
    } catch (const DaoException&) {
        // Marked before the exception goes on, so Update still refuses the row if a caller catches
        // it and continues.
        valueRefused_ = true;
        throw;
    }
    return 1;
}

bool CDbFile::GetFieldBool(int n, int& value) {
    value = 0;
    std::string text;
    if (!GetFieldText(n, text))
        return false;
    // The first letter decides: "True" gives 1 and "False" gives 0. Other text must be a number
    // and is handed on as it is, so "-1" gives -1 and true is not always 1.
    if (!text.empty() && (text[0] == 'T' || text[0] == 't')) {
        value = 1;
        return true;
    }
    if (!text.empty() && (text[0] == 'F' || text[0] == 'f'))
        return true;
    long v = 0;
    if (!scanInt(text, v))
        return false;
    value = static_cast<int>(v);
    return true;
}

bool CDbFile::GetFieldDouble(int n, double& value) {
    value = 0;
    std::string text;
    if (!GetFieldText(n, text))
        return false;
    std::size_t consumed = 0;
    const double v = text::parseDouble(text, &consumed);
    // Nothing consumed means the text does not start with a number; value then stays 0 and the
    // caller gets false.
    if (consumed == 0)
        return false;
    value = v;
    return true;
}

bool CDbFile::GetFieldInt(int n, int& value) {
    value = 0;
    std::string text;
    if (!GetFieldText(n, text))
        return false;
    long v = 0;
    // A text such as "0x0A" is accepted and gives 10.
    if (!scanInt(text, v))
        return false;
    value = static_cast<int>(v);
    return true;
}

std::string CDbFile::GetFieldChar(int n) {
    std::string text;
    GetFieldText(n, text);
    // An empty value gives one blank, so the caller does not get an empty string for it.
    if (text.empty())
        return " ";
    return text::cutChars(text, 1);
}

double CDbFile::GetDoubleValue(int n) {
    // Reads the value directly, without the trip through text that GetFieldDouble makes, and
    // throws on a closed table where that method returns false.
    dao::Recordset& rs = OpenRecordsetOrThrow();
    return rs.value(n - 1).toDouble();
}

double CDbFile::GetDoubleValue(std::string_view name) {
    return OpenRecordsetOrThrow().value(name).toDouble();
}

void CDbFile::GetDoubleValue(int n, double& value) {
    value = GetDoubleValue(n);
}

std::int32_t CDbFile::GetFieldLong(int n) {
    // Like GetDoubleValue, this throws on a closed table; GetFieldInt returns false there.
    return OpenRecordsetOrThrow().value(n - 1).toLong();
}

std::int32_t CDbFile::GetFieldLong(std::string_view name) {
    return OpenRecordsetOrThrow().value(name).toLong();
}

std::int32_t CDbFile::GetFirstFieldLong() {
    return GetFieldLong(1);
}

std::int32_t CDbFile::GetKeyValue() {
    // This is column 1 unless BindFields or GetPrimaryKeyName found the primary key in another
    // one.
    return GetFieldLong(keyColumnNumber_);
}

int CDbFile::SetFieldInt(int n, int value) {
    // Numbers are written as text so that the read-only check, the conversion to the column's type
    // and the mark for refused values apply to them as well.
    return SetFieldText(n, text::formatC("%d", value));
}

int CDbFile::SetFieldLong(int n, long value) {
    return SetFieldText(n, text::formatC("%ld", value));
}

int CDbFile::SetFieldDouble(int n, double value) {
    if (policy_.writesDoublesShortest)
        return SetFieldText(n, text::formatC("%g", value));
    // "%f" would store 1.234e-7 as 0 and 1e20 as a long digit string: the
    // shortest text that reads back to the same double.
    char buffer[64];
    // The shortest form of a double needs at most 24 characters, so the buffer suffices. to_chars
    // writes no terminating zero, hence the string is built from the two ends.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return SetFieldText(n, error == std::errc() ? std::string(buffer, end) : text::formatC("%f", value));
}

bool CDbFile::IsPlainField(int n) {
    // The first column is the key when no primary index is found, so it is not offered for free
    // editing.
    if (n == 1)
        return false;
    static constexpr WellKnown references[] = {WellKnown::Kod,  WellKnown::Uzel,  WellKnown::Pr,
                                               WellKnown::Kod1, WellKnown::Uzel1, WellKnown::Pr1,
                                               WellKnown::Kod2, WellKnown::Uzel2, WellKnown::Pr2};
    // Compares column numbers instead of names, so a reference column is recognised by its role.
    for (WellKnown w : references)
        if (WellKnownColumn(w) == n)
            return false;
    return GetFieldType(n) != static_cast<int>(DataType::Memo);
}

// Records ----------------------------------------------------------------------

int CDbFile::AddNew() {
    dao::Recordset& rs = OpenRecordsetOrThrow();
    RequireWritable();
    rs.addNew();
    // Each row starts without the refusal of the one before. Edit clears the mark too, and without
    // one of these calls Update would go on refusing.
    valueRefused_ = false;
    recordCount_ = static_cast<int>(rs.recordCount());
    return 1;
}

int CDbFile::Edit() {
    dao::Recordset& rs = OpenRecordsetOrThrow();
    RequireWritable();
    rs.edit();
    valueRefused_ = false;
    return 1;
}

int CDbFile::Update() {
    dao::Recordset& rs = OpenRecordsetOrThrow();
    RequireWritable();
    // Tested before the stamp and the store, so a row with a refused value is left unstored as a
    // whole. The mark stays until the next AddNew or Edit.
    if (valueRefused_)
        throw DaoException(dao::jet::kConversionError,
                           "Запись не сохранена: значение поля не принято (" + sourceText_ + ")");
    // The stamp goes into the pending row, so it must be set before rs.update() stores that row.
    if (policy_.stampsEdits)
        StampEdit();
    rs.update();
    recordCount_ = static_cast<int>(rs.recordCount());
    return 1;
}

int CDbFile::DeleteRecord() {
    dao::Recordset* rs = GetRecordset();
    // A closed or read-only table gives 0 here, where AddNew and Edit throw.
    if (!rs || !open_ || readOnly_)
        return 0;
    try {
        rs->deleteRecord();
        recordCount_ = static_cast<int>(rs->recordCount());
        return 1;
    } catch (const DaoException&) {
        recordCount_ = static_cast<int>(rs->recordCount());
        return 0;
    }
}

void CDbFile::StampEdit() {
    dao::Recordset& rs = OpenRecordsetOrThrow();
    // A table may lack either column, and each is stamped only when it is bound. The reduced
    // column list contains neither, so with it nothing is stamped.
    const int operatorColumn = WellKnownColumn(WellKnown::Operator);
    if (operatorColumn > 0) {
        // In a Text column of size 20 a longer name keeps its first 20 characters. The limit is
        // the width BindFields stored, 255 where the table gives no size.
        std::string name = currentUserName();
        // A long user name must not make the whole update fail.
        if (GetFieldType(operatorColumn) == static_cast<int>(DataType::Text))
            name = text::cutChars(name, static_cast<std::size_t>(GetFieldWidth(operatorColumn)));
        rs.setValue(operatorColumn - 1, Variant(name));
    }
    const int dateColumn = WellKnownColumn(WellKnown::DateArchives);
    if (dateColumn > 0)
        rs.setValue(dateColumn - 1, Variant::date(dao::oleDateToday()));
}

void CDbFile::SaveRecord() {
    dao::Recordset& rs = OpenRecordsetOrThrow();
    recordBuffer_.clear();
    // Column 1 is left out, so column n is kept at index n - 2; RestoreRecord relies on this
    // shift.
    for (int n = 2; n <= columnCount_; ++n)
        recordBuffer_.push_back(rs.value(n - 1));
}

void CDbFile::RestoreRecord() {
    // Fills the pending row only: AddNew or Edit must come before it and Update after it.
    dao::Recordset& rs = OpenRecordsetOrThrow();
    RequireWritable();
    // Four saved values cover columns 2 to 5, and a table with four columns stops at 4. An empty
    // buffer gives 1, and the loop does not run.
    const int last = std::min(columnCount_, static_cast<int>(recordBuffer_.size()) + 1);
    for (int n = 2; n <= last; ++n) {
        // The database assigns these values itself, so the saved number is not written back.
        if (rs.field(n - 1).isAutoIncrement())
            continue;
        rs.setValue(n - 1, recordBuffer_[n - 2]);
    }
}

// Uses this cursor's own recordset: the one open before is replaced, and the cursor has none when
// the copy ends.
bool CDbFile::CopyRecord(const std::string& table, int sourceKey, int targetKey) {
    if (!OpenRecordset(table, false, false))
        return true;
    dao::Recordset& rs = *recordset_;
    // Values are carried as they are: a trip through text would cut doubles to
    // six digits and lose the types text does not convert into.
    std::vector<std::pair<int, Variant>> values;
    // The values are gathered in memory first, because the search for the target moves the same
    // recordset away from the source row.
    if (FindByKey(sourceKey)) {
        for (int n = 1; n <= columnCount_; ++n) {
            const dao::FieldDef& f = rs.field(n - 1);
            // Columns skipped here keep the value the target row already has. The name test is
            // exact, so "id" in lower case is not caught by it.
            if (f.type == DataType::Guid || f.type == DataType::LongBinary || f.name == "ID" ||
                f.isAutoIncrement())
                continue;
            values.emplace_back(n, rs.value(n - 1));
        }
    }
    if (FindByKey(targetKey)) {
        try {
            Edit();
            for (const auto& [n, value] : values)
                rs.setValue(n - 1, value);
            Update();
        } catch (...) {
            try {
                // A failed store can leave the edit pending, so it is cancelled before closing. An
                // error from the cancel is swallowed so that the first error is the one thrown on.
                if (rs.editMode() != dao::EditMode::None)
                    rs.cancelUpdate();
            } catch (const DaoException&) {
            }
            CloseRecordset();
            throw;
        }
    }
    CloseRecordset();
    return true;
}

// Stores the row the caller has prepared with AddNew or Edit and the setters. Only Update runs
// inside the transaction; a failure is shown to the user and returned as false instead of being
// thrown.
bool writeRecord(CDbFile& cursor) {
    dao::Database* database = cursor.GetDatabase();
    if (!database)
        return false;
    database->beginTrans();
    try {
        cursor.Update();
        database->commitTrans();
        return true;
    } catch (const dao::DaoException& error) {
        // Rolled back before the message box opens, so the transaction is not held while the user
        // reads.
        database->rollback();
        prompt::prompter().messageBox(error.what(), "", prompt::Buttons::Ok, prompt::Icon::Warning,
                                      prompt::Answer::Ok);
        return false;
    }
}

} // namespace pelta::dbaccess
