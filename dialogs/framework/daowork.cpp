/*
 * Builds and runs the short SQL statements behind the dialogs. A typical call closes the record
 * set left from before, makes its database current through SelectDatabase, writes a SqlText, opens
 * or executes it, copies out what it needs, then closes the record set and drops the database
 * pointer. Those two members are shared by the calls, so a second call made while a record set is
 * being read takes it away from the first. Element keys and key texts are turned into WHERE
 * conditions by the helpers at the top. The combo fillers write their results into ComboLists,
 * where position i of the codes belongs to position i of the texts.
 */
#include "dialogs/framework/daowork.h"

#include <cmath>

#include "dbaccess/valuetext.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/valuetexts.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

namespace {

// A key text that is a whole number, read before any statement is built.
bool wholeKey(std::string_view keyText, long& key) {
    const auto parsed = text::parseWholeLong(keyText);
    if (!parsed)
        return false;
    key = *parsed;
    return true;
}

// The field name is copied into the closure because the condition is run later, when the viewed
// text may be gone. For key 12 it writes the quoted field, " = " and 12 as a bound 64-bit value.
SqlCondition keyCondition(std::string_view keyField, long key) {
    return [field = std::string(keyField), key](dao::SqlText& q) {
        q.field(field).sql(" = ").value(static_cast<std::int64_t>(key));
    };
}

// " WHERE " and the condition, when there is one.
void appendWhere(dao::SqlText& q, const SqlCondition& condition) {
    // An empty std::function tests false, so a caller without a condition gets the whole table and
    // no dangling WHERE.
    if (condition) {
        q.sql(" WHERE ");
        condition(q);
    }
}

// "[column] = ?" items of one node joined by AND.
void appendNode(dao::SqlText& q, const std::array<const char*, 3>& columns, const NodeKeyText& node) {
    // The values stand in the order kod, uzel, pr, and each column array passed in must keep that
    // order, since the two are matched by position alone.
    const std::array<const std::string*, 3> values = {&node.kod, &node.uzel, &node.pr};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i)
            q.sql(" AND ");
        q.field(columns[i]).sql(" = ").value(*values[i]);
    }
}

// The column triples of the section, of the two ends of a two-node element and of a one-node
// element. The search and the insert of an element share them, so a row is inserted under the
// names it is later looked up by.
constexpr std::array<const char*, 3> kSectionColumns = {"Kod_p", "Uzel_p", "Pr_p"};
constexpr std::array<const char*, 3> kFirstColumns = {"kod1", "Uzel1", "Pr1"};
constexpr std::array<const char*, 3> kSecondColumns = {"Kod2", "Uzel2", "Pr2"};
constexpr std::array<const char*, 3> kNodeColumns = {"Kod", "Uzel", "Pr"};

// True only when both node flags are set. It chooses between the numbered columns of a two-node
// element and the plain Kod, Uzel, Pr.
bool both(const ElementKeyRecord& key) {
    return (key.flags & ElementKeyRecord::FirstNode) && (key.flags & ElementKeyRecord::SecondNode);
}

} // namespace

// The key is captured by value, so the condition stays usable after the caller's record is changed
// or gone.
SqlCondition buildElementWhere(const ElementKeyRecord& key) {
    return [key](dao::SqlText& q) { appendElementWhere(q, key); };
}

// Writes one group of three comparisons per named node, the section first. Flags Section,
// FirstNode and SecondNode together (4 + 1 + 2 = 7) give nine comparisons over Kod_p to Pr_p, kod1
// to Pr1 and Kod2 to Pr2. SecondNode alone gives three, comparing the plain Kod, Uzel, Pr with the
// second node's texts.
void appendElementWhere(dao::SqlText& q, const ElementKeyRecord& key) {
    // Tells a group whether one was written before it, so that AND stands between groups and not
    // in front of the first.
    bool any = false;
    auto group = [&](const std::array<const char*, 3>& columns, const NodeKeyText& node) {
        if (any)
            q.sql(" AND ");
        appendNode(q, columns, node);
        any = true;
    };
    if (key.flags & ElementKeyRecord::Section)
        group(kSectionColumns, key.section);
    if (both(key)) {
        group(kFirstColumns, key.first);
        group(kSecondColumns, key.second);
    } else {
        if (key.flags & ElementKeyRecord::SecondNode)
            group(kNodeColumns, key.second);
        if (key.flags & ElementKeyRecord::FirstNode)
            group(kNodeColumns, key.first);
    }
}

// Creates the list when its number is new and lengthens it when the index lies past the end.
// Setting index 3 in a list of one item makes it four items long, with empty texts at 1 and 2.
void ComboLists::set(int list, std::size_t index, std::string text) {
    std::vector<std::string>& items = lists_[list];
    if (index >= items.size())
        items.resize(index + 1);
    items[index] = std::move(text);
}

const std::vector<std::string>& ComboLists::list(int number) const {
    // The reference returned for an unknown number must outlive the call, hence one static empty
    // list shared by such lookups.
    static const std::vector<std::string> none;
    const auto it = lists_.find(number);
    return it == lists_.end() ? none : it->second;
}

// Types without a case of their own are reported as FieldText, so a caller sees them as text
// whatever they hold.
int fieldTypeCode(int daoType) {
    switch (static_cast<dao::DataType>(daoType)) {
    case dao::DataType::Boolean:
        return FieldBool;
    case dao::DataType::Integer:
        return FieldShort;
    case dao::DataType::Long:
        return FieldLong;
    case dao::DataType::Single:
        return FieldFloat;
    case dao::DataType::Double:
        return FieldDouble;
    case dao::DataType::Date:
        return FieldDate;
    default:
        return FieldText;
    }
}

CDaoWork::CDaoWork(CDatabaseSet* databases) : databases_(databases) {}

// The record set is closed while its database is still current. The database itself is only
// forgotten here, not closed.
CDaoWork::~CDaoWork() {
    CloseRecordset();
    ReleaseDatabase();
}

// The range test looks at the low byte: 0x102 passes as 2, while -1 becomes 255 and is refused.
// The old pointer is cleared first, so after any failure no database is current and a later
// OpenRecordset returns false.
bool CDaoWork::SelectDatabase(int number) {
    database_ = nullptr;
    if (!databases_ || (number & 0xFF) >= kDatabaseCount)
        return false;
    try {
        database_ = &databases_->database(number);
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
        database_ = nullptr;
        return false;
    }
    return true;
}

// Drops the pointer only; an open record set stays open, so callers close it beforehand.
void CDaoWork::ReleaseDatabase() {
    database_ = nullptr;
}

void CDaoWork::CloseDatabase() {
    CloseRecordset();
    database_ = nullptr;
}

// Needs a current database. Whatever was open before is closed first, even if the new statement
// then fails, so references into the old record set must not be used after this call.
bool CDaoWork::OpenRecordset(const dao::SqlText& sql, dao::RecordsetType type) {
    CloseRecordset();
    if (!database_ || !database_->isOpen())
        return false;
    try {
        // A closed recordset of the same database opens again, keeping its buffers.
        if (!recordset_ || !recordset_->isOn(*database_))
            recordset_ = std::make_unique<dao::Recordset>(*database_);
        recordset_->open(sql, type, dao::SeeChanges);
    } catch (const dao::DaoException&) {
        CloseRecordset();
        return false;
    }
    return true;
}

// The Recordset object is kept after closing so that OpenRecordset can use it again; recordset()
// still returns null, as it tests isOpen.
void CDaoWork::CloseRecordset() {
    if (recordset_)
        recordset_->close();
}

std::string CDaoWork::Bracket(std::string_view name) {
    return "[" + std::string(name) + "]";
}

// Selects and releases the database itself, so the caller needs none current beforehand and has
// none afterwards. A database that does not open has already shown its message in SelectDatabase.
bool CDaoWork::ExecuteSql(const dao::SqlText& sql, int number) {
    CloseRecordset();
    if (!SelectDatabase(number))
        return false;
    try {
        database_->execute(sql);
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
        ReleaseDatabase();
        return false;
    }
    ReleaseDatabase();
    return true;
}

// Works on the database the caller made current and leaves it current. `text` is assigned only
// when a row was read, so a caller's default survives an empty result; the record set is closed on
// each path.
bool CDaoWork::readFirstValue(std::string& text, const dao::SqlText& sql) {
    bool found = false;
    try {
        if (OpenRecordset(sql) && !recordset_->isEOF()) {
            text = variantToDisplayText(recordset_->value(0));
            found = true;
        }
    } catch (const dao::DaoException&) {
        found = false;
    }
    CloseRecordset();
    return found;
}

// Building the statement is inside the try because writing a name can throw. Control then still
// reaches the release below, and the caller just gets false.
bool CDaoWork::SelectField(std::string& text, int number, std::string_view table, std::string_view field,
                           const SqlCondition& condition) {
    if (table.empty() || field.empty())
        return false;
    CloseRecordset();
    if (!SelectDatabase(number))
        return false;
    bool found = false;
    try {
        dao::SqlText q("SELECT ");
        q.field(field).sql(" FROM ").table(table);
        appendWhere(q, condition);
        found = readFirstValue(text, q);
    } catch (const dao::DaoException&) {
        found = false; // a name that cannot be quoted
    }
    ReleaseDatabase();
    return found;
}

bool CDaoWork::SelectFieldByText(std::string& text, int number, std::string_view table,
                                 std::string_view field, std::string_view keyField, std::string_view value) {
    try {
        // Capturing by reference is enough here, because SelectField runs the condition before it
        // returns.
        auto condition = [&](dao::SqlText& q) { q.field(keyField).sql(" = ").value(std::string(value)); };
        return SelectField(text, number, table, field, condition);
    } catch (const dao::DaoException&) {
        return false;
    }
}

bool CDaoWork::SelectFieldByKey(std::string& text, int number, std::string_view table, std::string_view field,
                                std::string_view keyField, std::string_view keyText) {
    long key = 0;
    // A key text that is not a whole number ends the call before any database is selected, and no
    // message is shown.
    if (!wholeKey(keyText, key))
        return false;
    try {
        return SelectField(text, number, table, field, keyCondition(keyField, key));
    } catch (const dao::DaoException&) {
        return false;
    }
}

bool CDaoWork::SelectFieldInfo(int& typeCode, int& size, std::string& text, std::string& rule, int number,
                               std::string_view table, std::string_view field, std::string_view keyField,
                               std::string_view keyText) {
    long key = 0;
    if (!wholeKey(keyText, key))
        return false;
    return SelectFieldInfo(typeCode, size, text, rule, number, table, field, keyCondition(keyField, key));
}

// Reads the value and the description of its column from the same record set. Without a matching
// row the outputs stay as they were; they are to be used only when the result is true.
bool CDaoWork::SelectFieldInfo(int& typeCode, int& size, std::string& text, std::string& rule, int number,
                               std::string_view table, std::string_view field,
                               const SqlCondition& condition) {
    if (table.empty() || field.empty())
        return false;
    CloseRecordset();
    if (!SelectDatabase(number))
        return false;
    bool found = false;
    try {
        dao::SqlText q("SELECT ");
        q.field(field).sql(" FROM ").table(table);
        appendWhere(q, condition);
        if (OpenRecordset(q) && !recordset_->isEOF()) {
            // `def` refers into the open record set, so the type, size and rule are taken from it
            // before CloseRecordset below.
            const dao::FieldDef& def = recordset_->field(0);
            typeCode = fieldTypeCode(static_cast<int>(def.type));
            size = def.size;
            text = variantToDisplayText(recordset_->value(0));
            rule = def.validationRule.empty() ? std::string() : conditionToWords(def.validationRule);
            found = true;
        }
    } catch (const dao::DaoException&) {
        found = false;
    }
    CloseRecordset();
    ReleaseDatabase();
    return found;
}

// Opens the field as a record set and edits its first row, so when several rows meet the condition
// only that one changes. No matching row gives false without a message; a refused write gives
// false with one.
bool CDaoWork::UpdateField(std::string_view valueText, int number, std::string_view table,
                           std::string_view field, const SqlCondition& condition) {
    if (table.empty() || field.empty())
        return false;
    CloseRecordset();
    if (!SelectDatabase(number))
        return false;
    try {
        dao::SqlText q("SELECT ");
        q.field(field).sql(" FROM ").table(table);
        appendWhere(q, condition);
        if (!OpenRecordset(q) || recordset_->isEOF()) {
            CloseRecordset();
            ReleaseDatabase();
            return false;
        }
        // The write's own savepoint: a refused write undoes only itself.
        dao::DatabaseTransaction step(*database_);
        dao::Recordset& rs = *recordset_;
        rs.edit();
        const dao::DataType type = rs.field(0).type;
        dao::Variant value;
        // The order of the branches matters. Text is stored even when empty, so "" clears a text
        // field, while "" for a number or date skips the assignment and the call still succeeds.
        // Date text is tried in the dialogs' own form first, then by the general parser. Text that
        // neither accepts goes to setValueFromText, whose exception carries the message for the
        // user.
        if (type == dao::DataType::Text)
            rs.setValue(0, dao::Variant(std::string(valueText)));
        else if (valueText.empty())
            ; // the value stays
        else if (double date = 0; type == dao::DataType::Date && parseDateText(valueText, date))
            rs.setValue(0, dao::Variant::date(date));
        else if (dbaccess::parseFieldText(valueText, static_cast<int>(type), value))
            rs.setValue(0, value);
        else
            rs.setValueFromText(0, valueText); // refused with the layer's reason
        rs.update();
        step.commit();
    } catch (const dao::DaoException& e) {
        // The failure may have come before or after edit(), so the cancel is attempted and its own
        // exception is swallowed; the first error is the one to be shown.
        if (recordset_ && recordset_->isOpen()) {
            try {
                recordset_->cancelUpdate();
            } catch (const dao::DaoException&) {
                // no edit was begun
            }
        }
        // A broken validity rule is shown in words in place of the layer's description. The rule
        // is read from the record set, which is why it is closed only after the message.
        if (e.errorCode() == dao::jet::kValidationRule && recordset_ && recordset_->isOpen())
            showLibraryMessage("Нарушено ограничение на значение парамера\n" +
                               conditionToWords(recordset_->field(0).validationRule) +
                               "\nЗначение парамера останется прежним.");
        else
            showLibraryMessage(e.description());
        CloseRecordset();
        ReleaseDatabase();
        return false;
    }
    CloseRecordset();
    ReleaseDatabase();
    return true;
}

bool CDaoWork::UpdateFieldByKey(std::string_view valueText, int number, std::string_view table,
                                std::string_view field, std::string_view keyField, std::string_view keyText) {
    long key = 0;
    if (!wholeKey(keyText, key))
        return false;
    try {
        return UpdateField(valueText, number, table, field, keyCondition(keyField, key));
    } catch (const dao::DaoException&) {
        return false;
    }
}

// An existing row gives false with `row` unchanged. Otherwise the new number comes from the
// largest key, not from the one asked for: with a largest key of 9, a missing row 5 is inserted as
// 10 and `row` becomes 10.
bool CDaoWork::FindOrInsertRow(int number, std::string_view table, std::string_view keyField, int& row) {
    if (table.empty() || keyField.empty())
        return false;
    CloseRecordset();
    if (!SelectDatabase(number))
        return false;
    bool inserted = false;
    try {
        dao::SqlText find("SELECT ");
        find.field(keyField).sql(" FROM ").table(table).sql(" WHERE ").field(keyField).sql(" = ").value(row);
        if (!OpenRecordset(find)) {
            ReleaseDatabase();
            return false;
        }
        const bool exists = !recordset_->isEOF();
        CloseRecordset();
        if (row < 0 || !exists) {
            dao::SqlText largest("SELECT MAX( ");
            largest.field(keyField).sql(" ) FROM ").table(table);
            // Stays 1 when the table is empty, where MAX gives null, and when the largest key is
            // zero or negative.
            std::int64_t next = 1;
            if (OpenRecordset(largest) && !recordset_->isEOF()) {
                const dao::Variant& value = recordset_->value(0);
                if (!value.isNullish() && value.toInt64() > 0)
                    next = value.toInt64() + 1;
            }
            CloseRecordset();
            dao::SqlText insert("INSERT INTO ");
            insert.table(table).sql(" ( ").field(keyField).sql(" ) VALUES ( ").value(next).sql(" )");
            database_->execute(insert);
            row = static_cast<int>(next);
            inserted = true;
        }
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
        inserted = false;
    }
    CloseRecordset();
    ReleaseDatabase();
    return inserted;
}

// Looks the element up in database `number` first and returns its nomer when found. Only with
// `create`, and only for a key that names a node, does it go on to insert; a key with the section
// alone is never inserted.
bool CDaoWork::FindOrInsertElement(int number, std::string_view table, const ElementKeyRecord& key, int& row,
                                   bool create) {
    if (table.empty())
        return false;
    CloseRecordset();
    if (!SelectDatabase(number))
        return false;
    try {
        dao::SqlText find("SELECT [nomer] FROM ");
        find.table(table);
        appendWhere(find, buildElementWhere(key));
        if (OpenRecordset(find) && !recordset_->isEOF()) {
            row = recordset_->value(0).toLong();
            CloseRecordset();
            ReleaseDatabase();
            return true;
        }
        CloseRecordset();
        const bool oneNode = (key.flags & (ElementKeyRecord::FirstNode | ElementKeyRecord::SecondNode)) != 0;
        if (!create || !oneNode) {
            ReleaseDatabase();
            return false;
        }
        dao::SqlText largest("SELECT MAX( [nomer]) FROM ");
        largest.table(table);
        std::int64_t next = 1;
        if (OpenRecordset(largest) && !recordset_->isEOF())
            next = recordset_->value(0).toInt64() + 1;
        CloseRecordset();
        // The database is changed here: the search and the largest nomer used `number`, while the
        // column check and the insert below run on the scheme database.
        ReleaseDatabase();

        if (!SelectDatabase(SchemeDatabase))
            return false;
        // The columns and their values, in one order.
        std::vector<std::pair<std::string, dao::Variant>> items;
        auto add = [&](const std::array<const char*, 3>& names, const NodeKeyText& node) {
            const std::array<const std::string*, 3> texts = {&node.kod, &node.uzel, &node.pr};
            for (std::size_t i = 0; i < 3; ++i)
                items.emplace_back(names[i], dao::Variant(*texts[i]));
        };
        if (key.flags & ElementKeyRecord::Section)
            add(kSectionColumns, key.section);
        if (both(key)) {
            add(kFirstColumns, key.first);
            add(kSecondColumns, key.second);
        } else {
            // Exactly one node flag is set at this point, as keys with none have returned and keys
            // with both took the branch above.
            add(kNodeColumns, (key.flags & ElementKeyRecord::SecondNode) ? key.second : key.first);
            // A point element's coordinates, where its table has them.
            const dao::TableDef def = database_->tableDef(database_->resolveTableName(table));
            bool hasX = false;
            bool hasY = false;
            for (const dao::FieldDef& f : def.fields) {
                hasX = hasX || text::equalNoCase(f.name, "x");
                hasY = hasY || text::equalNoCase(f.name, "y");
            }
            // Coordinates are added only when the table has both columns; names are compared
            // without regard to case.
            if (hasX && hasY) {
                items.emplace_back("x", dao::Variant(key.x));
                items.emplace_back("y", dao::Variant(key.y));
            }
        }
        dao::SqlText insert("INSERT INTO ");
        insert.table(table).sql(" ( nomer");
        for (const auto& item : items)
            insert.sql(", ").field(item.first);
        insert.sql(" ) VALUES ( ").value(next);
        for (const auto& item : items)
            insert.sql(", ").value(item.second);
        insert.sql(" )");
        database_->execute(insert);
        row = static_cast<int>(next);
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
        CloseRecordset();
        ReleaseDatabase();
        return false;
    }
    ReleaseDatabase();
    return true;
}

bool CDaoWork::SelectElementField(int number, std::string_view table, const ElementKeyRecord& key,
                                  std::string& text, std::string_view field) {
    if (field.empty())
        return false;
    try {
        return SelectField(text, number, table, field, buildElementWhere(key));
    } catch (const dao::DaoException&) {
        return false;
    }
}

// Runs on the scheme database whatever number is passed. ExecuteSql shows its own errors, so the
// handler here serves exceptions thrown while the statement is being built.
bool CDaoWork::UpdateElementFields(int /*number*/, std::string_view table, const ElementKeyRecord& oldKey,
                                   const NodeKeyText& newKey) {
    try {
        dao::SqlText q("UPDATE ");
        q.table(table).sql(" SET ");
        if (oldKey.flags & ElementKeyRecord::Section) {
            q.field("kod_p").sql(" = ").value(newKey.kod).sql(" , ");
            q.field("uzel_p").sql(" = ").value(newKey.uzel).sql(" , ");
            // The trailing comma is sound because one of the three branches below adds a further
            // assignment in each case.
            q.field("pr_p").sql(" = ").value(newKey.pr).sql(", ");
        }
        if (both(oldKey))
            q.field("kod1")
                .sql(" = ")
                .value(newKey.kod)
                .sql(" , ")
                .field("kod2")
                .sql(" = ")
                .value(newKey.kod);
        else if (oldKey.flags & ElementKeyRecord::SecondNode)
            q.field("kod2").sql(" = ").value(newKey.kod);
        else
            q.field("kod").sql(" = ").value(newKey.kod);
        q.sql(" WHERE (");
        bool any = false;
        auto group = [&](const std::array<const char*, 3>& columns, const NodeKeyText& node) {
            if (any)
                q.sql(" AND ");
            appendNode(q, columns, node);
            any = true;
        };
        if (oldKey.flags & ElementKeyRecord::Section)
            group({"kod_p", "uzel_p", "pr_p"}, oldKey.section);
        if (both(oldKey)) {
            group({"kod1", "uzel1", "pr1"}, oldKey.first);
            group({"kod2", "uzel2", "pr2"}, oldKey.second);
        } else if (oldKey.flags & ElementKeyRecord::SecondNode) {
            group({"kod2", "uzel2", "pr2"}, oldKey.second);
        } else {
            group({"kod", "uzel", "pr"}, oldKey.first);
        }
        q.sql(" )");
        return ExecuteSql(q, SchemeDatabase);
    } catch (const dao::DaoException& e) {
        showLibraryMessage(e.description());
        return false;
    }
}

// List A takes the first result column and list B the second, though the parameters name column B
// before column A. DISTINCT applies to the pair, so a code stored with two different texts yields
// two rows.
int CDaoWork::FillComboFromTable(int listA, int listB, int number, std::string_view table,
                                 std::string_view columnB, std::string_view columnA, ComboLists* combo) {
    if (!combo)
        return 0;
    CloseRecordset();
    if (!SelectDatabase(number))
        return 0;
    int count = 0;
    try {
        dao::SqlText q;
        // The test is exact, capitals and trailing space included; other text is treated as a
        // table name. With a whole statement the column arguments are not used.
        if (table.starts_with("SELECT ")) {
            q.sql(table);
        } else {
            q.sql("SELECT DISTINCT ").field(columnA);
            if (listA != listB)
                q.sql(",").field(columnB);
            q.sql(" FROM ").table(table);
        }
        if (OpenRecordset(q)) {
            // Rows are collected before any list is touched, so a failure while reading, or an
            // empty result, leaves the old lists in place. A statement that returns one column
            // gives list B empty texts of the same length.
            std::vector<std::pair<std::string, std::string>> rows;
            dao::Recordset& rs = *recordset_;
            for (; !rs.isEOF(); rs.moveNext())
                rows.emplace_back(variantToDisplayText(rs.value(0)), listA != listB && rs.fieldCount() > 1
                                                                         ? variantToDisplayText(rs.value(1))
                                                                         : std::string());
            count = static_cast<int>(rows.size());
            if (count > 0) {
                combo->resize(listA, rows.size());
                if (listA != listB)
                    combo->resize(listB, rows.size());
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    combo->set(listA, i, rows[i].first);
                    if (listA != listB)
                        combo->set(listB, i, rows[i].second);
                }
            }
        }
    } catch (const dao::DaoException&) {
        count = 0;
    }
    CloseRecordset();
    ReleaseDatabase();
    return count;
}

// Each list is emptied and sized to its own vector, so nothing of a longer earlier list remains.
// The text list comes first here, whereas the wrappers below take the codes first; mixing up the
// two would show codes and store texts.
void fillComboList(ComboLists* combo, int textList, int codeList, const std::vector<std::string>& texts,
                   const std::vector<std::string>& codes) {
    if (!combo)
        return;
    combo->resize(textList, texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        combo->set(textList, i, texts[i]);
    combo->resize(codeList, codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i)
        combo->set(codeList, i, codes[i]);
}

// The common case is stored as a single space, not as an empty string, so a comparison with the
// stored code must allow for it.
void fillCommonSupplyReturnCombo(int codes, int texts, ComboLists* combo) {
    fillComboList(combo, texts, codes, {"Общий", "Подача", "Обратка"}, {" ", "П", "О"});
}
void fillSupplyReturnCombo(int codes, int texts, ComboLists* combo) {
    fillComboList(combo, texts, codes, {"Подача", "Обратка"}, {"П", "О"});
}
void fillCommonCombo(int codes, int texts, ComboLists* combo) {
    fillComboList(combo, texts, codes, {"Общий"}, {" "});
}
// Here a space stands for open and "*" for closed; the partly open variant below keeps both and
// adds a third code.
void fillOpenClosedCombo(int codes, int texts, ComboLists* combo) {
    fillComboList(combo, texts, codes, {"Открыто", "Закрыто"}, {" ", "*"});
}
void fillOpenClosedPartCombo(int codes, int texts, ComboLists* combo) {
    fillComboList(combo, texts, codes, {"Открыто", "Закрыто", "Частично"}, {" ", "*", "Ч"});
}
// "Да" comes first, so position 0 holds code "1" and position 1 holds code "0"; the position must
// not be taken for the code.
void fillYesNoCombo(int codes, int texts, ComboLists* combo) {
    fillComboList(combo, texts, codes, {"Да", "Нет"}, {"1", "0"});
}
void fillWinterSummerCombo(int codes, int texts, ComboLists* combo) {
    fillComboList(combo, texts, codes, {"Зимний", "Летний"}, {"З", "Л"});
}
void fillPlateTubeCombo(int codes, int texts, ComboLists* combo) {
    fillComboList(combo, texts, codes, {"Пластинчатый", "Трубчатый"}, {"P", "T"});
}

} // namespace pelta::dialogs
