/*
 * Reads one element's row from the scheme database and finds nodes in the loaded graph by key.
 * readElementRow sorts a row into building, node or link and fills only the fields of that kind,
 * with the owner read for all three. Its keys have the form findRowNode takes, while
 * findRequestNode starts from the raw texts of a request. Both finders try the pipe asked for
 * first and then pass on the result of a second lookup on the common pipe.
 */
#include "app/shell/schemelocate.h"

#include "model/networkgraph.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/utf8.h"

namespace pelta::app {

namespace {

// A column the table lacks reads as empty text, so readElementRow can probe uzel or kod_p in
// tables of differing layout. Trailing blanks are cut, which makes a field of blanks count as
// empty too.
std::string textOf(const dao::Recordset& rows, std::string_view column) {
    const int index = rows.fieldIndex(column);
    return index < 0 ? std::string() : std::string(text::trimRight(rows.value(index).toText()));
}

// The key of a located row's node: a blank pr is the supply pipe.
model::NodeKey rowKey(const dao::Recordset& rows, const char* kod, const char* uzel, const char* pr) {
    model::NodeKey key = model::makeNodeKey(textOf(rows, kod), textOf(rows, uzel), textOf(rows, pr));
    if (key.kind == model::kCommonPipe)
        key.kind = model::kSupplyPipe;
    return key;
}

double numberOf(const dao::Recordset& rows, std::string_view column) {
    const int index = rows.fieldIndex(column);
    return index < 0 ? 0.0 : rows.value(index).toDouble();
}

} // namespace

std::optional<ElementRow> readElementRow(dao::Database& database, const std::string& table, long key) {
    try {
        const dao::TableDef definition = database.tableDef(table);
        std::string keyColumn;
        // Names are compared in lower case, but the stored spelling is kept for the query.
        for (const dao::FieldDef& field : definition.fields)
            if (text::toLower(field.name) == "nomer")
                keyColumn = field.name;
        if (keyColumn.empty() && !definition.fields.empty())
            keyColumn = definition.fields.front().name;
        dao::SqlText query("SELECT * FROM ");
        query.table(table).sql(" WHERE ").field(keyColumn).sql(" = ").value(static_cast<std::int32_t>(key));
        dao::Recordset rows(database);
        rows.open(query, dao::RecordsetType::Snapshot);
        if (rows.isEOF())
            return std::nullopt;
        ElementRow row;
        if (const std::string owner = textOf(rows, "kod_p"); !owner.empty())
            row.owner = model::makeNodeKey(owner, textOf(rows, "uzel_p"), textOf(rows, "pr_p"));
        // The table name is tested first, as the other two kinds are told apart only by whether
        // uzel holds text.
        if (table == "Здание") {
            row.kind = ElementRow::Kind::Building;
            row.x = (numberOf(rows, "x1") + numberOf(rows, "x2")) / 2;
            // With y1 = 10 and y2 = 30 the result is -20. A missing column counts as 0.
            row.y = -(numberOf(rows, "y1") + numberOf(rows, "y2")) / 2;
        } else if (!textOf(rows, "uzel").empty()) {
            row.kind = ElementRow::Kind::Node;
            row.node = rowKey(rows, "kod", "uzel", "pr");
        } else {
            row.kind = ElementRow::Kind::Link;
            row.first = rowKey(rows, "kod1", "uzel1", "pr1");
            row.second = rowKey(rows, "kod2", "uzel2", "pr2");
        }
        return row;
    } catch (const dao::DaoException&) {
        // To the caller a failed read looks the same as a row that is not there.
        return std::nullopt;
    }
}

model::ElementRecord* findRowNode(model::CNetworkGraph& graph, const model::NodeKey& key) {
    if (model::ElementRecord* node = graph.FindNodeAnyPipe(key))
        return node;
    model::NodeKey common = key;
    common.kind = model::kCommonPipe;
    return graph.FindNodeAnyPipe(common);
}

model::ElementRecord* findRequestNode(model::CNetworkGraph& graph, const std::string& kod,
                                      const std::string& uzel, const std::string& pr) {
    // Only a pr of exactly one blank means the supply pipe; other text is judged by its first
    // character.
    const char32_t kind = pr.empty()  ? model::kCommonPipe
                          : pr == " " ? model::kSupplyPipe
                                      : text::firstCharacter(pr);
    if (model::ElementRecord* node = graph.FindNodeAnyPipe(model::makeNodeKey(kod, uzel, kind)))
        return node;
    return graph.FindNodeAnyPipe(model::makeNodeKey(kod, uzel, model::kCommonPipe));
}

} // namespace pelta::app
