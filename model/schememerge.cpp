// Merging another scheme database into the model's one.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "data/schemareferences.h"
#include "dbaccess/buildpolicy.h"
#include "dbaccess/databaseopen.h"
#include "model/schememodel.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/prompt/prompter.h"
#include "platform/text/utf8.h"

namespace pelta::model {

namespace {

// Tables a merge leaves as the model has them.
constexpr std::string_view kKeptTables[] = {
    "TG_Развернутый температурный график",      "TK_График температур качественного регулирования",
    "TN_График нормативных температур",         "GO_Месячный график работы источника",
    "GT_Месячные температуры воздуха и грунта", "Район эксплуатации",
};

// Result tables are left out wherever "_OUT" stands in the name, so US_OUT and its saved copies
// "US_OUT_..." are both skipped. The comparison is case-sensitive, as is the one with the kept
// tables.
bool mergedTable(std::string_view name) {
    if (name.find("_OUT") != std::string_view::npos)
        return false;
    return std::find(std::begin(kKeptTables), std::end(kKeptTables), name) == std::end(kKeptTables);
}

using KeyMap = std::unordered_map<std::int64_t, std::int64_t>;

// Tables whose keys other tables refer to go first, so that their new keys
// are known when the referring rows are appended.
std::vector<std::string> mergeOrder(const std::vector<std::string>& tables) {
    // Two passes: referenced tables first, then the rest, both in the given order. With A, B, C
    // where only B is referred to, the result is B, A, C. The break keeps a table referenced by
    // several columns from being added twice.
    std::vector<std::string> ordered;
    for (const std::string& table : tables)
        for (const data::ReferenceColumn& reference : data::schemeReferenceColumns())
            if (reference.referencedTable == table) {
                ordered.push_back(table);
                break;
            }
    for (const std::string& table : tables)
        if (std::find(ordered.begin(), ordered.end(), table) == ordered.end())
            ordered.push_back(table);
    return ordered;
}

// Decides whether a reference applies to a row. selectorValue is a set of characters and the first
// character of the row's selector text has to be in it: with "AB", the text "Book" matches and
// "CA" does not. An empty set applies to every row, while an empty text matches no other set.
bool selects(const data::ReferenceColumn& reference, const std::string& selectorText) {
    if (reference.selectorValue.empty())
        return true;
    if (selectorText.empty())
        return false;
    const char32_t first = text::firstCharacter(selectorText);
    std::size_t pos = 0;
    while (pos < reference.selectorValue.size())
        if (text::decodeUtf8(reference.selectorValue, pos) == first)
            return true;
    return false;
}

// A reference column of one table, by the positions of the other database's row.
struct RowReference {
    int column = -1;   // position in the other's row
    int selector = -1; // -1: none
    // One column may refer to different tables depending on the selector; these are the
    // candidates, in schema order.
    std::vector<const data::ReferenceColumn*> targets;
};

// Appends the other database's rows to the model's tables, giving them new keys and translating
// the references between them. One instance must serve the whole merge, because the key maps
// filled by earlier tables are what later tables are translated with.
class Merge {
public:
    Merge(SchemeWrite& write, dao::Database& other, std::vector<std::string>& messages)
        : write_(write), target_(write.database()), other_(other), messages_(messages) {}

    // Problems are collected in messages instead of ending the merge: number 3 skips the table, 2
    // drops a row, 1 concerns a single field.
    void table(const std::string& name) {
        std::vector<dao::FieldDef> fields;
        std::vector<std::vector<dao::Variant>> rows;
        try {
            readRows(name, fields, rows);
        } catch (const dao::DaoException& e) {
            report(3, name, e.description());
            return;
        }
        // Outside the try blocks, so a failure to open the model's own table leaves this method
        // and reaches RunWrite, unlike a failure to read the other's.
        dao::Recordset to(target_);
        to.open(dao::SqlText("SELECT * FROM ").table(name), dao::RecordsetType::Dynaset, dao::AppendOnly);
        if (to.fieldCount() == 0)
            return;
        // The model's table numbers its rows itself when its first field is its key.
        const dao::FieldDef& first = to.field(0);
        const bool keyed =
            text::equalNoCase(first.name, "nomer") || text::equalNoCase(first.name, "nomer_building");
        // New keys can be recorded only if the database assigns them, that is, when the key is an
        // auto-increment Long.
        const bool counter =
            keyed && first.type == dao::DataType::Long && (first.attributes & dao::AutoIncrField) != 0;
        int keyColumn = -1;
        std::vector<int> into(fields.size(), -1);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // The key keeps position -1 in `into` and is not copied, since the other's numbers may
            // already be taken in the model.
            if (keyed && text::equalNoCase(fields[i].name, first.name)) {
                keyColumn = static_cast<int>(i);
                continue;
            }
            into[i] = to.fieldIndex(fields[i].name);
            // Reported here, once per table, rather than again for each row; the column is then
            // passed over.
            if (into[i] < 0)
                report(1, name, "Поле " + fields[i].name + " не найдено");
        }
        const std::vector<RowReference> references = referencesOf(name, fields);
        // Stays null when keys are not assigned or the other table lacks the key column; nothing
        // is recorded then, and references to this table are cleared.
        KeyMap* keys = counter && keyColumn >= 0 ? &keyMaps_[name] : nullptr;

        for (const std::vector<dao::Variant>& row : rows) {
            write_.countRowWrite();
            to.addNew();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (into[i] < 0)
                    continue;
                // A refused value costs that field alone; the row is still appended without it.
                try {
                    to.setValue(into[i], row[i]);
                } catch (const dao::DaoException& e) {
                    report(1, name, e.description());
                }
            }
            // Runs after the plain copy because it overwrites the old key just copied into the
            // reference column.
            for (const RowReference& reference : references)
                remap(name, fields, to, row, reference, into);
            try {
                to.update();
            } catch (const dao::DaoException& e) {
                // Discards the pending row before the next addNew. No key is recorded for it, so
                // later references to this row become Null.
                to.cancelUpdate();
                report(2, name, e.description());
                continue;
            }
            // Read straight after update, before another insert changes the last row id. If the
            // other's row 5 is stored as 120, keys[5] becomes 120, and a later row that refers to
            // 5 is written with 120.
            if (keys && !row[static_cast<std::size_t>(keyColumn)].isNullish())
                (*keys)[row[static_cast<std::size_t>(keyColumn)].toInt64()] = target_.lastInsertRowId();
        }
    }

private:
    void readRows(const std::string& name, std::vector<dao::FieldDef>& fields,
                  std::vector<std::vector<dao::Variant>>& rows) {
        dao::Recordset from(other_);
        from.open(dao::SqlText("SELECT * FROM ").table(name), dao::RecordsetType::Snapshot, dao::ReadOnly);
        for (int i = 0; i < from.fieldCount(); ++i)
            fields.push_back(from.field(i));
        // Read whole before writing: the other file may be this one.
        for (; !from.isEOF(); from.moveNext()) {
            std::vector<dao::Variant>& row = rows.emplace_back();
            for (int i = 0; i < from.fieldCount(); ++i)
                row.push_back(from.value(i));
        }
    }

    // Gathers the table's references by column, so that a column with several possible target
    // tables is translated once per row. Columns the other database lacks are left out.
    std::vector<RowReference> referencesOf(const std::string& table,
                                           const std::vector<dao::FieldDef>& fields) const {
        auto position = [&](std::string_view column) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (text::equalNoCase(fields[i].name, column))
                    return static_cast<int>(i);
            return -1;
        };
        std::vector<RowReference> found;
        for (const data::ReferenceColumn& reference : data::schemeReferenceColumns()) {
            if (reference.table != table)
                continue;
            const int column = position(reference.column);
            if (column < 0)
                continue;
            auto same = std::find_if(found.begin(), found.end(),
                                     [&](const RowReference& r) { return r.column == column; });
            if (same == found.end()) {
                // The selector position comes from the first reference of the column and serves
                // all its targets. It is -1 also when the selector column is missing, and then
                // only targets without a selector value can apply.
                found.push_back({column, reference.selector.empty() ? -1 : position(reference.selector), {}});
                // push_back may move the elements, so the iterator is taken anew.
                same = found.end() - 1;
            }
            same->targets.push_back(&reference);
        }
        return found;
    }

    // Points a reference of an appended row at the new key of the row it named;
    // Null when that row was not appended (refused, or its table not merged).
    void remap(const std::string& table, const std::vector<dao::FieldDef>& fields, dao::Recordset& to,
               const std::vector<dao::Variant>& row, const RowReference& reference,
               const std::vector<int>& into) {
        const dao::Variant& old = row[static_cast<std::size_t>(reference.column)];
        const int field = into[static_cast<std::size_t>(reference.column)];
        // An empty or non-numeric value names no row and stays as it was copied.
        if (field < 0 || old.isNullish() || !old.isNumeric())
            return;
        const std::string selector = reference.selector >= 0
                                         ? row[static_cast<std::size_t>(reference.selector)].toText()
                                         : std::string();
        // The first target that fits the selector decides, whether or not its key is found. If
        // none fits, the copied value stands.
        for (const data::ReferenceColumn* target : reference.targets) {
            if (!selects(*target, selector))
                continue;
            auto map = keyMaps_.find(std::string(target->referencedTable));
            if (map != keyMaps_.end()) {
                auto key = map->second.find(old.toInt64());
                if (key != map->second.end()) {
                    to.setValue(field, dao::Variant(static_cast<std::int32_t>(key->second)));
                    return;
                }
            }
            // Reached both when the target table has no key map and when the map lacks this key.
            // Keeping the old number would tie the row to an unrelated row of the model.
            to.setValue(field, dao::Variant::null());
            report(1, table,
                   "Поле " + fields[static_cast<std::size_t>(reference.column)].name + ": строка " +
                       old.toText() + " таблицы " + std::string(target->referencedTable) +
                       " не добавлена, ссылка очищена");
            return;
        }
    }

    void report(int number, const std::string& table, const std::string& description) {
        messages_.push_back("Ошибка " + std::to_string(number) + " :\n" + table + "\n" + description);
    }

    SchemeWrite& write_;
    dao::Database& target_;
    dao::Database& other_;
    std::vector<std::string>& messages_;
    std::map<std::string, KeyMap> keyMaps_; // table -> other's key -> appended row's key
};

} // namespace

// Opens the other database first, then merges inside one RunWrite. Refused rows or fields do not
// make it fail: it returns true and leaves the details in mergeMessages, which stays empty when
// the merge itself fails.
bool CSchemeModel::MergeSchemeDatabase(const std::string& path) {
    mergeMessages.clear();
    if (mapLayers)
        mapLayers->CloseLayerTables();
    dao::Database other;
    const dbaccess::DatabaseOpenResult opened =
        dbaccess::openDatabase(other, path, dbaccess::programPolicy(), std::nullopt, true);
    if (!opened.opened) {
        lastError = "База данных \"" + path + "\" не открывается: " + opened.description;
        return false;
    }
    std::vector<std::string> messages;
    const bool written = RunWrite("Объединение с \"" + path + "\"", std::nullopt, [&](SchemeWrite& write) {
        // Starts the list afresh with the write, so it holds the messages of one run of this body.
        messages.clear();
        std::vector<std::string> tables;
        // A table takes part only when both databases have it; the merge creates none.
        for (const std::string& table : write.database().tableNames())
            if (mergedTable(table) && other.tableExists(table))
                tables.push_back(table);
        Merge merge(write, other, messages);
        for (const std::string& table : mergeOrder(tables))
            merge.table(table);
    });
    if (!written)
        return false;
    mergeMessages = std::move(messages);
    // The warning comes after RunWrite has returned, so the write is not kept open while the user
    // reads it.
    if (!mergeMessages.empty()) {
        std::string text;
        for (const std::string& message : mergeMessages)
            text += (text.empty() ? "" : "\n\n") + message;
        Prompter().messageBox(text, "pelta", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
    }
    return true;
}

} // namespace pelta::model
