/*
 * Selects nodes and links of a loaded network, or gives them band colours, from groups, owners,
 * result tables and saved directions. Table reads go through forEachRow, which turns a database
 * exception into false; several callers ignore that and return what they had gathered. The
 * selecting functions set flags directly in the graph's records and do not clear earlier ones
 * first. The colouring functions write to a SchemeColours instead, keyed by node and link
 * addresses, so reset must run when those records are replaced.
 */
#include "app/shell/schemehighlight.h"

#include <cmath>

#include "model/networkgraph.h"
#include "model/savedresults.h"
#include "model/schememodel.h"
#include "model/schemewrite.h"
#include "model/sectionlink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/utf8.h"

namespace pelta::app {

namespace {

// An x of exactly 0.0 stands for a node without a position. Null gives false too, so the result of
// a node lookup can be passed in directly.
bool placed(const model::ElementRecord* node) {
    return node && node->position.x != 0.0;
}

// Trailing blanks are cut so that padded column values still match the codes and names they are
// compared with.
std::string textOf(const dao::Recordset& rows, std::string_view column) {
    return std::string(text::trimRight(rows.value(column).toText()));
}

// Runs `each` over the rows of `query`; false when it cannot be read.
bool forEachRow(dao::Database& database, const dao::SqlText& query,
                const std::function<void(const dao::Recordset&)>& each) {
    // The try also covers the callback, so a DaoException raised while it reads a column ends the
    // run as well. Rows handled before the failure keep their effect; a caller that wants all or
    // nothing must undo them itself.
    try {
        dao::Recordset rows(database);
        rows.open(query, dao::RecordsetType::Snapshot);
        for (; !rows.isEOF(); rows.moveNext())
            each(rows);
        return true;
    } catch (const dao::DaoException&) {
        return false;
    }
}

// The pointer refers into `map` and holds only while that entry exists; null means the code has no
// group, which differs from a group with an empty name.
const std::string* groupOf(const SchemeCodeMap& map, const std::string& code) {
    const auto found = map.find(code);
    return found == map.end() ? nullptr : &found->second;
}

// The node of (kod, uzel, pr) read from a row, else the common node of kod and uzel.
model::ElementRecord* rowNode(model::CNetworkGraph& graph, const dao::Recordset& rows, const char* kod,
                              const char* uzel, const char* pr) {
    const std::string code = textOf(rows, kod), name = textOf(rows, uzel);
    if (model::ElementRecord* node = graph.FindNode(model::makeNodeKey(code, name, textOf(rows, pr))))
        return node;
    return graph.FindNode(model::makeNodeKey(code, name, model::kCommonPipe));
}

// Runs `each` with `field` of every row of the result table that belongs to
// the network (kod_p empty); false when the table or the field cannot be read.
bool forEachResultRow(dao::Database& database, const char* table, const std::string& field,
                      const std::function<void(const dao::Recordset&, double)>& each) {
    dao::SqlText query("SELECT * FROM ");
    query.table(table);
    // The field is looked for on the rows themselves, so a table without rows also gives false. A
    // row of an inner scheme still proves that the field exists, though its value is not passed
    // on.
    bool fieldFound = false;
    const bool read = forEachRow(database, query, [&](const dao::Recordset& rows) {
        const int column = rows.fieldIndex(field);
        if (column < 0)
            return;
        fieldFound = true;
        if (textOf(rows, "kod_p").empty())
            each(rows, rows.value(column).toDouble());
    });
    return read && fieldFound;
}

} // namespace

// The keys are bare addresses, and a new graph may reuse an old one, so colours kept across a
// reload could show up on unrelated objects.
void SchemeColours::reset(const model::CNetworkGraph* graph) {
    graph_ = graph;
    links_.clear();
    nodes_.clear();
}

void SchemeColours::setLink(const model::SectionLink* link, int pipe, std::uint32_t colour) {
    // -1 marks a pipe without a colour; 64 bits leave room for it beside the full range of 32-bit
    // colours. try_emplace keeps an existing entry, so colouring the return pipe does not lose the
    // colour of the supply pipe.
    auto [entry, added] = links_.try_emplace(link, std::array<std::int64_t, 2>{-1, -1});
    entry->second[pipe == 0 ? 0 : 1] = colour;
}

void SchemeColours::setNode(const model::ElementRecord* node, std::uint32_t colour) {
    nodes_[node] = colour;
}

std::optional<std::uint32_t> SchemeColours::link(const model::SectionLink* link, int pipe) const {
    const auto found = links_.find(link);
    // An entry may hold a colour for one pipe only, so finding the link is not enough: the slot
    // itself must not be negative.
    if (found == links_.end() || found->second[pipe == 0 ? 0 : 1] < 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(found->second[pipe == 0 ? 0 : 1]);
}

std::optional<std::uint32_t> SchemeColours::node(const model::ElementRecord* node) const {
    const auto found = nodes_.find(node);
    if (found == nodes_.end())
        return std::nullopt;
    return found->second;
}

int selectNodesWithLinks(model::CNetworkGraph& graph,
                         const std::function<bool(const model::ElementRecord&)>& test) {
    int selected = 0;
    for (auto& [key, node] : graph.nodes()) {
        if (!placed(&node) || !test(node))
            continue;
        node.selected = 1;
        // Links are taken whatever their far end is, even one that is unplaced or fails the test;
        // that far node is not selected through them. The count covers nodes, not links.
        for (model::LinkRef ref : model::linksOf(&node))
            ref.link->selected = 1;
        ++selected;
    }
    return selected;
}

int selectLinksInGroup(model::CNetworkGraph& graph, const SchemeCodeMap& map, const std::string& chosen) {
    int selected = 0;
    for (auto& [key, node] : graph.nodes()) {
        const std::string* group = groupOf(map, node.key.kod);
        if (!placed(&node) || !group || *group != chosen)
            continue;
        for (model::LinkRef ref : model::linksOf(&node)) {
            const model::ElementRecord* other = ref.other();
            const std::string* otherGroup = other ? groupOf(map, other->key.kod) : nullptr;
            // The near end was tested above, so a link that leaves the group or ends at an
            // unplaced node is skipped here.
            if (!placed(other) || !otherGroup || *otherGroup != chosen)
                continue;
            // A link met again from its other end adds 0, so a link A-B counts once. One that was
            // selected before the call is not counted at all.
            selected += ref.link->selected ? 0 : 1;
            ref.link->selected = 1;
            // Only this end is marked; the other gets its mark on its own turn in the outer loop.
            // A group node without a qualifying link stays unselected.
            node.selected = 1;
        }
    }
    return selected;
}

int selectNodesInGroup(model::CNetworkGraph& graph, const SchemeCodeMap& map, const std::string& chosen) {
    // Unlike selectLinksInGroup, this also selects links that lead out of the group, and group
    // nodes that have no links.
    return selectNodesWithLinks(graph, [&](const model::ElementRecord& node) {
        const std::string* group = groupOf(map, node.key.kod);
        return group && *group == chosen;
    });
}

std::vector<std::string> columnTexts(dao::Database& database, const std::string& table,
                                     const std::string& column) {
    std::vector<std::string> texts;
    dao::SqlText query("SELECT ");
    query.sql("* FROM ").table(table);
    // A failure partway drops the texts already read, so the caller gets the whole column or
    // nothing.
    if (!forEachRow(database, query,
                    [&](const dao::Recordset& rows) { texts.push_back(textOf(rows, column)); }))
        texts.clear();
    return texts;
}

std::vector<std::string> systemObjectKinds(dao::Database& auxiliary) {
    std::vector<std::string> kinds;
    dao::SqlText query("SELECT * FROM ");
    query.table("B10_Виды объектов расчетной схемы");
    forEachRow(auxiliary, query, [&](const dao::Recordset& rows) {
        // The column is taken by position, so the count is checked before index 1 is used.
        if (rows.fieldCount() > 1)
            kinds.emplace_back(text::trimRight(rows.value(1).toText()));
    });
    return kinds;
}

std::vector<std::string> schemesOfObjectKind(dao::Database& database, int kind) {
    std::vector<std::string> names;
    dao::SqlText query("SELECT DISTINCT ");
    query.sql("[kod_rs], [name_rs] FROM ").table("Расчетная схема").sql(" WHERE ").field("pc_object");
    query.sql(" = ").value(kind);
    forEachRow(database, query, [&](const dao::Recordset& rows) {
        const std::string name = textOf(rows, "name_rs");
        // DISTINCT works on the pair of code and name, so two schemes with different codes and the
        // same name give that name twice.
        names.push_back(name.empty() ? textOf(rows, "kod_rs") : name);
    });
    return names;
}

SchemeCodeMap schemeNames(dao::Database& database) {
    SchemeCodeMap map;
    dao::SqlText query("SELECT * FROM ");
    query.table("Расчетная схема");
    forEachRow(database, query, [&](const dao::Recordset& rows) {
        const std::string code = textOf(rows, "kod_rs");
        const std::string name = textOf(rows, "name_rs");
        // A repeated code overwrites the earlier entry, so the last row read decides the name.
        map[code] = name.empty() ? code : name;
    });
    return map;
}

int selectOwnerSections(model::CNetworkGraph& graph, dao::Database& database, const std::string& owner) {
    long number = 0;
    dao::SqlText ownerQuery("SELECT ");
    ownerQuery.sql("[nomer_owner] FROM ")
        .table("Организация")
        .sql(" WHERE ")
        .field("name")
        .sql(" = ")
        .value(owner);
    bool first = true;
    // Only the first matching row supplies the number; later owners of the same name are passed
    // over.
    forEachRow(database, ownerQuery, [&](const dao::Recordset& rows) {
        if (first)
            number = rows.value(0).toLong();
        first = false;
    });
    int selected = 0;
    dao::SqlText sections("SELECT * FROM ");
    sections.table("Участок теплопровода").sql(" WHERE ").field("kod_owner").sql(" = ").value(number);
    forEachRow(database, sections, [&](const dao::Recordset& rows) {
        // The key uses the pipe exactly as the row gives it, without rowNode's fallback to the
        // common node, so a section whose end is stored only as a common node is not found here.
        const auto key = [&](const char* kod, const char* uzel, const char* pr) {
            return model::makeNodeKey(textOf(rows, kod), textOf(rows, uzel), textOf(rows, pr));
        };
        model::ElementRecord* a = graph.FindNode(key("kod1", "uzel1", "pr1"));
        model::ElementRecord* b = graph.FindNode(key("kod2", "uzel2", "pr2"));
        const model::LinkRef link = model::CNetworkGraph::findLink(a, b);
        if (!link || !placed(a) || !placed(b))
            return;
        link.link->selected = 1;
        a->selected = 1;
        b->selected = 1;
        ++selected;
    });
    return selected;
}

bool colourSectionsByValue(model::CNetworkGraph& graph, dao::Database& database, const std::string& field,
                           const RangeGroup& supply, const RangeGroup& back, SchemeColours& colours) {
    // For a13 only the magnitude picks the band: -3 is coloured like 3. The field name is compared
    // without regard to case.
    const bool absolute = text::toLower(field) == "a13";
    return forEachResultRow(database, "UT_OUT", field, [&](const dao::Recordset& rows, double value) {
        const long key = rows.value("nomer").toLong();
        if (absolute)
            value = std::fabs(value);
        model::ElementRecord* a = rowNode(graph, rows, "kod1", "uzel1", "pr1");
        model::ElementRecord* b = rowNode(graph, rows, "kod2", "uzel2", "pr2");
        if (!a || !b)
            return;
        const char32_t pipe = text::firstCharacter(textOf(rows, "pr1"));
        // Two nodes may be joined by more than one link, so the ends alone do not settle it: the
        // link must also carry this row's nomer as its result row for the same pipe. If nomer is 7
        // and pr1 names the supply pipe, only a link with resultRowSupply 7 is coloured, in slot
        // 0.
        for (model::LinkRef ref : model::linksOf(a)) {
            if (ref.other() != b)
                continue;
            const model::SectionLink& link = *ref.link;
            if (pipe == model::kSupplyPipe && link.resultRowSupply == key) {
                colours.setLink(&link, 0, rangeColour(supply, value));
                return;
            }
            if (pipe == model::kReturnPipe && link.resultRowReturn == key) {
                colours.setLink(&link, 1, rangeColour(back, value));
                return;
            }
        }
    });
}

bool colourConsumersByValue(model::CNetworkGraph& graph, dao::Database& database, const std::string& field,
                            const RangeGroup& group, SchemeColours& colours) {
    return forEachResultRow(database, "PT_OUT", field, [&](const dao::Recordset& rows, double value) {
        // A row whose node is not in the graph is ignored, and when two rows lead to one node the
        // later colour stays.
        if (model::ElementRecord* node = rowNode(graph, rows, "kod", "uzel", "pr"))
            colours.setNode(node, rangeColour(group, value));
    });
}

std::vector<std::string> directionNames(dao::Database& database) {
    std::vector<std::string> names;
    dao::SqlText query("SELECT DISTINCT ");
    query.sql("[name] FROM ").table(model::kDirectionTable);
    // Names are passed on untrimmed, because directionNodes and deleteDirection compare them with
    // the column again.
    forEachRow(database, query, [&](const dao::Recordset& rows) { names.push_back(rows.value(0).toText()); });
    return names;
}

std::vector<model::NodeKey> directionNodes(dao::Database& database, const std::string& name) {
    std::vector<model::NodeKey> nodes;
    dao::SqlText query("SELECT ");
    query.sql("[kod], [uzel], [pr] FROM ").table(model::kDirectionTable).sql(" WHERE ").field("name");
    query.sql(" = ").value(name);
    // Row order is kept, since selectDirection joins each node to the one before it.
    forEachRow(database, query, [&](const dao::Recordset& rows) {
        nodes.push_back(
            model::makeNodeKey(rows.value(0).toText(), rows.value(1).toText(), rows.value(2).toText()));
    });
    return nodes;
}

bool deleteDirection(model::CSchemeModel& model, const std::string& name) {
    // The delete runs inside the callback, through the write it receives, so it belongs to the
    // write that RunWrite manages and whose outcome is returned.
    return model.RunWrite(
        "Направление \"" + name + "\" не удалено", std::nullopt, [&](model::SchemeWrite& write) {
            dao::SqlText remove("DELETE FROM ");
            remove.table(model::kDirectionTable).sql(" WHERE ").field("name").sql(" = ").value(name);
            write.execute(remove);
        });
}

model::ElementRecord* selectDirection(model::CNetworkGraph& graph, const std::vector<model::NodeKey>& nodes,
                                      const std::function<void(model::ElementRecord&)>& shown) {
    model::ElementRecord* last = nullptr;
    for (const model::NodeKey& key : nodes) {
        model::ElementRecord* node = graph.FindNodeAnyPipe(key);
        if (!node)
            continue;
        // `last` moves only to nodes that were found, so for A, X, C with X missing the path runs
        // from A to C. The first node found has nothing before it and is just selected.
        if (last)
            graph.SelectPath(last, node);
        last = node;
        node->selected = 1;
        // The callback comes after the path and the flag are set, so it sees the node already
        // selected.
        if (shown)
            shown(*node);
    }
    return last;
}

} // namespace pelta::app
