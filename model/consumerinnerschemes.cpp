// The inner schemes of real consumers and their equipment templates in the
// auxiliary database: positions written back into a template, the seasonal
// valves switched, and the repair of a scheme file whose inner schemes have
// gone stale. Each change of the scheme database is one SchemeWrite; the
// template is written in one transaction of its own database.

#include <filesystem>
#include <set>

#include "dbaccess/dbfile.h"
#include "model/consumerschemedata.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tablescan.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/fs/folders.h"
#include "platform/fs/fserror.h"
#include "platform/prompt/prompter.h"

namespace pelta::model {

namespace {

constexpr const char* kAuxiliaryDatabase = "Вспомогат.mdb";
constexpr const char* kProgram = "pelta";
constexpr std::string_view kTemplateTable = "B5_Структура оборудования схемы";
constexpr std::string_view kGivenHeadTable = "Узел с заданным напором";
// The template of an inner scheme whose owner is not a real consumer.
constexpr const char* kDefaultSchemeNumber = "100.1";

// One part is enough: a row with only kod_p filled in still counts as a row of an inner scheme.
bool ownerNamed(const std::string& kod, const std::string& uzel) {
    return !kod.empty() || !uzel.empty();
}

void deleteRows(SchemeWrite& write, std::string_view table, const std::vector<std::int32_t>& rows) {
    for (const std::int32_t nomer : rows) {
        dao::SqlText statement("DELETE FROM ");
        statement.table(table).sql(" WHERE ").field("nomer").sql(" = ").value(nomer);
        write.execute(statement);
    }
}

} // namespace

// A path set on the model wins and is returned without a look at the disk. An empty result means
// that no file was found; callers then skip the load and work with empty templates.
std::string CSchemeModel::AuxiliaryDatabaseToRead() const {
    if (!auxiliaryDatabasePath.empty())
        return auxiliaryDatabasePath;
    const auto found = fs::locateDataFile(kProgram, kAuxiliaryDatabase);
    return found ? found->string() : std::string();
}

// Takes the positions of the inner scheme now shown back into the rows of its template. With no
// inner scheme shown there is nothing to save, and that counts as success. The template is picked
// by scheme number, so consumers with the same number share what is written here.
bool CSchemeModel::SaveConsumerScheme() {
    if (!currentSubnet || !graph)
        return true;
    const ElementRecord& owner = *currentSubnet;
    const std::string refusal = "Схема узла " + describeNodeKey(owner.key) + " не записана в шаблон: ";
    std::string number = kDefaultSchemeNumber;
    // The number comes from the database row, because the graph's record keeps only its first
    // characters. An owner of another class keeps the default number.
    if (owner.nodeClass == RealConsumer) {
        dbaccess::CDbFile cursor(schemeDb);
        TableScan scan(cursor);
        dao::SqlText select("SELECT * FROM ");
        select.table(nodeTableList()[RealConsumer].table);
        select.sql(" WHERE ").field("kod").sql(" = ").value(owner.key.kod);
        select.sql(" AND ").field("uzel").sql(" = ").value(owner.key.uzel);
        if (!scan.Open(select) || !scan.HasRows())
            return Refuse(refusal + "строка потребителя не найдена");
        number = scan.Text(scan.Column("cxema"));
    }
    std::string failure;
    try {
        // Writing needs a file the user may change, so the default goes through writableDataFile,
        // while AuxiliaryDatabaseToRead takes what locateDataFile finds.
        const std::string path = auxiliaryDatabasePath.empty()
                                     ? fs::writableDataFile(kProgram, kAuxiliaryDatabase).string()
                                     : auxiliaryDatabasePath;
        dao::Database templates;
        templates.open(path);
        struct Placed {
            std::int32_t nomer;
            std::vector<std::pair<std::string_view, double>> values;
        };
        std::vector<Placed> placed;
        {
            // The rows are read and matched first; the cursor goes out of scope at the end of this
            // block, before the transaction begins.
            dbaccess::CDbFile cursor(templates);
            TableScan scan(cursor);
            dao::SqlText select("SELECT * FROM ");
            select.table(kTemplateTable).sql(" WHERE ").field("nomer_cx").sql(" = ").value(number);
            if (!scan.Open(select))
                throw dao::DaoException(0, "таблица \"" + std::string(kTemplateTable) + "\" не открывается");
            const int nomer = scan.Column("nomer");
            const int uzel1 = scan.Column("uzel1"), pr1 = scan.Column("pr1");
            const int uzel2 = scan.Column("uzel2"), pr2 = scan.Column("pr2");
            for (; !scan.AtEnd(); scan.Next()) {
                Placed row{scan.Integer(nomer), {}};
                // Each end pairs its name and pipe columns with the two columns that hold its
                // position, so one loop serves both ends.
                const std::array<std::tuple<int, int, std::string_view, std::string_view>, 2> ends{
                    {{uzel1, pr1, "x", "y"}, {uzel2, pr2, "x2", "y2"}}};
                // The key is completed with the owner's kod, since only the node's name and pipe
                // are taken from the template. An end that the graph does not hold keeps its
                // position in the template.
                for (const auto& [uzel, pr, x, y] : ends)
                    if (const ElementRecord* node =
                            graph->FindNode(makeNodeKey(owner.key.kod, scan.Text(uzel), scan.Text(pr)))) {
                        row.values.emplace_back(x, node->position.x);
                        row.values.emplace_back(y, node->position.y);
                    }
                // A row with neither end in the graph is dropped, since its UPDATE would have an
                // empty SET list.
                if (!row.values.empty())
                    placed.push_back(std::move(row));
            }
        }
        dao::DatabaseTransaction transaction(templates);
        int statements = 0;
        for (const Placed& row : placed) {
            dao::SqlText update("UPDATE ");
            update.table(kTemplateTable).sql(" SET ");
            for (std::size_t i = 0; i < row.values.size(); ++i)
                (i ? update.sql(", ") : update)
                    .field(row.values[i].first)
                    .sql(" = ")
                    .value(row.values[i].second);
            update.sql(" WHERE ").field("nomer").sql(" = ").value(row.nomer);
            if (beforeStatement)
                beforeStatement(++statements, update);
            templates.execute(update);
        }
        // An exception from an update passes over the commit, so the template does not end up with
        // some positions new and some old.
        transaction.commit();
    } catch (const dao::DaoException& e) {
        failure = e.description();
    } catch (const std::exception& e) { // the user's copy could not be made
        failure = e.what();
    }
    if (!failure.empty())
        return Refuse(refusal + failure);
    lastError.clear();
    return true;
}

// Valves of class 1 and class 2 work against each other: with firstClassOpen the first are opened
// and the second closed, otherwise the reverse. A valve with neither class in the template keeps
// its state. The database is written first, and the graph follows only if that succeeded.
bool CSchemeModel::ApplyConsumerValveStates(bool firstClassOpen) {
    CConsumerSchemeData templates;
    if (const std::string path = AuxiliaryDatabaseToRead(); !path.empty())
        templates.loadConsumerSchemeStructure(path);
    const std::string_view valves = elementTableList()[GateValve].table;
    const std::string_view consumers = nodeTableList()[RealConsumer].table;
    // Every valve inside a real consumer, with the consumer's scheme number.
    dao::SqlText select("SELECT ");
    // The scan below reads these columns by position, so their order must not change alone: 0 is
    // nomer, 1 to 3 the first end, 4 to 6 the second end, 7 cxema.
    select.table(valves).sql(".").field("nomer").sql(", ");
    for (const std::string_view column : {"kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2"})
        select.table(valves).sql(".").field(column).sql(", ");
    select.table(consumers).sql(".").field("cxema").sql(" FROM ").table(valves).sql(", ").table(consumers);
    select.sql(" WHERE ").table(valves).sql(".").field("kod_p").sql(" = ").table(consumers).sql(".").field(
        "kod");
    select.sql(" AND ").table(valves).sql(".").field("uzel_p").sql(" = ").table(consumers).sql(".").field(
        "uzel");
    std::vector<std::pair<std::int32_t, bool>> states; // nomer, closed
    {
        dbaccess::CDbFile cursor(schemeDb);
        TableScan scan(cursor);
        if (scan.Open(select))
            for (; !scan.AtEnd(); scan.Next()) {
                const int valveClass = templates.getInternalValveState(
                    scan.Text(7), scan.Text(2), scan.Pipe(3), scan.Text(5), scan.Pipe(6));
                // The comparison gives "closed". With firstClassOpen set, class 1 is true != true,
                // so open, and class 2 is false != true, so closed.
                if (valveClass == 1 || valveClass == 2)
                    states.emplace_back(scan.Integer(0), (valveClass == 1) != firstClassOpen);
            }
    }
    if (!RunWrite("Задвижки потребителей не переключены", std::nullopt, [&](SchemeWrite& write) {
            for (const auto& [nomer, closed] : states)
                write.update(valves, {{"sost", dao::Variant(std::string(closed ? "*" : " "))}},
                             {{"nomer", dao::Variant(nomer)}});
        }))
        return false;
    if (graph)
        for (auto& [key, node] : graph->nodes())
            for (LinkRef ref : linksOf(&node)) {
                SectionLink& link = *ref.link;
                // A link can be met from either of its end nodes; taking it at end 0 only handles
                // it once.
                if (ref.end != 0 || link.elementIndex != GateValve)
                    continue;
                for (const auto& [nomer, closed] : states) {
                    // The supply and the return line of a link are separate rows with their own
                    // nomer, so one may change while the other stays. A stateMark of 1 stands for
                    // the same state as "*" in sost.
                    if (link.supplyRow == nomer)
                        link.supplyData.stateMark = closed ? 1 : 0;
                    if (link.returnRow == nomer)
                        link.returnData.stateMark = closed ? 1 : 0;
                }
            }
    return true;
}

namespace {

// Which reference of a row must name a node of the graph.
enum class NodeReference {
    Owner,  // rows of an inner scheme: the owner (kod_p, uzel_p, pr_p)
    OwnNode // rows of the network itself: their own node (kod, uzel, pr)
};

// Deletes the rows of `table` whose `reference` names no node of `graph`.
void purgeRowsNamingNoNode(SchemeWrite& write, dbaccess::CDbFile* scheme, CNetworkGraph& graph,
                           std::string_view table, NodeReference reference) {
    if (!write.hasTable(table))
        return;
    std::vector<std::int32_t> orphans;
    {
        dbaccess::CDbFile cursor(scheme);
        TableScan scan(cursor);
        if (!scan.OpenTable(table))
            return;
        const int nomer = scan.Column("nomer");
        const int ownerKod = scan.Column("kod_p"), ownerUzel = scan.Column("uzel_p"),
                  ownerPr = scan.Column("pr_p");
        const int kod = scan.Column("kod"), uzel = scan.Column("uzel"), pr = scan.Column("pr");
        for (; !scan.AtEnd(); scan.Next()) {
            const bool owned = ownerNamed(scan.Text(ownerKod), scan.Text(ownerUzel));
            // Each purge passes over the other kind of row. Under OwnNode a row of an inner scheme
            // is not judged by its own node, and under Owner a row of the network is not judged by
            // its empty owner.
            if (owned != (reference == NodeReference::Owner))
                continue;
            const NodeKey key =
                owned ? makeNodeKey(scan.Text(ownerKod), scan.Text(ownerUzel), scan.Text(ownerPr))
                      : makeNodeKey(scan.Text(kod), scan.Text(uzel), scan.Text(pr));
            // The lookup goes through FindNodeAnyPipe, so a row that differs from the node in its
            // pipe alone is not taken for an orphan.
            if (!graph.FindNodeAnyPipe(key))
                orphans.push_back(scan.Integer(nomer));
        }
    }
    deleteRows(write, table, orphans);
}

} // namespace

namespace {

constexpr std::string_view kInnerSchemeShown = "показана внутренняя схема узла, а не вся сеть";

// The purge of `table` in one write; owners are compared against the whole network only.
bool purgeOnWholeNetwork(CSchemeModel& model, const std::string& what, std::string_view table,
                         NodeReference reference) {
    // With no graph there is nothing to compare with, so no row is deleted and the call succeeds.
    if (!model.graph)
        return true;
    // While an inner scheme is shown, the graph does not hold the whole network, so rows of the
    // owners left out would look orphaned and be deleted.
    if (model.currentSubnet)
        return model.Refuse(what + ": " + std::string(kInnerSchemeShown));
    return model.RunWrite(what, std::nullopt, [&](SchemeWrite& write) {
        purgeRowsNamingNoNode(write, model.schemeDb, *model.graph, table, reference);
    });
}

} // namespace

bool CSchemeModel::PurgeOrphanOwnedRows(std::string_view table) {
    return purgeOnWholeNetwork(*this, "Строки без владельца не удалены", table, NodeReference::Owner);
}

bool CSchemeModel::PurgeOrphanRows(std::string_view table) {
    return purgeOnWholeNetwork(*this, "Строки без узла не удалены", table, NodeReference::OwnNode);
}

// Collects the consumers and reads their scheme numbers, then in one write purges the orphans,
// clears the inner schemes of both kinds of consumer and unfolds those of the real consumers
// again. It needs the whole network in the graph, as the purges do.
bool CSchemeModel::RepairSchemeFile() {
    if (!graph)
        return true;
    if (currentSubnet)
        return Refuse("Файл схемы не обновлен: " + std::string(kInnerSchemeShown));
    CConsumerSchemeData templates;
    if (const std::string path = AuxiliaryDatabaseToRead(); !path.empty())
        templates.loadConsumerSchemeStructure(path);
    std::vector<ElementRecord*> general;
    std::vector<std::pair<NodeKey, std::string>> real; // key, scheme number
    for (auto& [key, node] : graph->nodes()) {
        if (node.nodeClass == GeneralConsumer)
            general.push_back(&node);
        else if (node.nodeClass == RealConsumer)
            real.emplace_back(key, std::string());
    }
    {
        // The whole scheme number (the record keeps its first characters only).
        dbaccess::CDbFile cursor(schemeDb);
        TableScan scan(cursor);
        if (scan.Open(selectBySubnet(nodeTableList()[RealConsumer].table, nullptr))) {
            const int kod = scan.Column("kod"), uzel = scan.Column("uzel"), pr = scan.Column("pr");
            const int cxema = scan.Column("cxema");
            for (; !scan.AtEnd(); scan.Next()) {
                const NodeKey key = makeNodeKey(scan.Text(kod), scan.Text(uzel), scan.Text(pr));
                // The row is matched by the whole key, pipe included. A consumer for which no row
                // is found keeps an empty number.
                for (auto& [consumer, number] : real)
                    if (consumer == key)
                        number = scan.Text(cxema);
            }
        }
    }
    std::vector<std::string> messages;
    if (!RunWrite("Файл схемы не обновлен", std::nullopt, [&](SchemeWrite& write) {
            messages.clear();
            for (const ElementTableEntry& entry : elementTableList())
                purgeRowsNamingNoNode(write, schemeDb, *graph, entry.table, NodeReference::Owner);
            purgeRowsNamingNoNode(write, schemeDb, *graph, kGivenHeadTable, NodeReference::OwnNode);
            for (const ElementRecord* consumer : general)
                DeleteConnectedObjects(write, consumer->key);
            // Real consumers get their inner schemes anew from the template.
            for (const auto& [consumer, number] : real) {
                // The old rows must go first: unfoldConsumerScheme only appends, so the inner
                // scheme would otherwise stand twice.
                DeleteConnectedObjects(write, consumer);
                // Without a scheme number there is no template to unfold, and the consumer is left
                // with no inner scheme.
                if (!number.empty())
                    templates.unfoldConsumerScheme(*schemeDb, consumer.kod, consumer.uzel, number, messages);
            }
        }))
        return false;
    // Cleared only after the write has succeeded, so that the flag does not deny rows that a
    // failed write left in place.
    for (ElementRecord* consumer : general)
        consumer->hasInnerScheme = 0;
    // The messages name tables that were skipped. They do not undo the repair, which has already
    // been written, and the result stays true.
    if (!messages.empty()) {
        std::string text;
        for (const std::string& message : messages)
            text += message + "\n";
        Prompter().messageBox(text, "pelta", prompt::Buttons::Ok, prompt::Icon::Information,
                              prompt::Answer::Ok);
    }
    return true;
}

} // namespace pelta::model
