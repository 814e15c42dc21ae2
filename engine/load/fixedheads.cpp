// Fixed-head nodes with their virtual pumps, and the enclosing network of
// -mn: its reference data and the heads and supply temperature at the
// connection node from its calculated US_OUT rows.

#include "engine/driver/enginerecordset.h"
#include "engine/load/fixedheadrows.h"
#include "engine/load/loadstate.h"
#include "engine/load/rowreader.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/numtext.h"

namespace pelta::engine {

namespace {

using FixedHeadRow = FixedHeadNodeRow;

// A row refused for a head that is no number stops the run: the fragments
// would be solved against heads nobody gave.
std::vector<FixedHeadRow> readFixedHeadRows(LoadState& load) {
    int refused = 0;
    std::vector<FixedHeadRow> rows = readTableRows(load, fixedHeadRowReader(), std::nullopt, &refused);
    if (refused > 0) {
        load.run.console() << "Узлы с заданным напором не прочитаны: расчет не производится\n";
        load.run.setFatalError();
        load.result.stoppedOnFatalError = true;
        return {};
    }
    for (FixedHeadRow& row : rows)
        row.pr_p = pipeText(row.pr_p);
    return rows;
}

bool hasConnectionNode(const FixedHeadRow& row) {
    return !row.kod_m.empty() && !row.uzel_m.empty();
}

// The calculated heads and temperature at the connection node of the
// enclosing network: rows of its own network only (no parent element).
struct EnclosingResult {
    double pih = 0.0;
    double t = 0.0;
    std::string pr;
};

std::vector<EnclosingResult> enclosingResults(dao::Database& enclosing, const FixedHeadRow& row) {
    std::vector<EnclosingResult> results;
    try {
        dao::Recordset rs(enclosing);
        rs.open("SELECT [pih], [t], [pr] FROM [US_OUT] WHERE [kod]=? AND [uzel]=? AND ([kod_p] IS NULL OR "
                "[kod_p]=?) AND ([uzel_p] IS NULL OR [uzel_p]=?)",
                dao::Params{row.kod_m, row.uzel_m, std::string(), std::string()},
                dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            results.push_back({rs.value(0).toDouble(), rs.value(1).toDouble(), rs.value(2).toText()});
    } catch (const dao::DaoException&) {
        // No US_OUT in the enclosing database: the table's heads stay.
    }
    return results;
}

} // namespace

const RowReader<FixedHeadNodeRow>& fixedHeadRowReader() {
    static const RowReader<FixedHeadNodeRow> reader("Узел с заданным напором",
                                                    {{"kod_p", &FixedHeadNodeRow::kod_p},
                                                     {"uzel_p", &FixedHeadNodeRow::uzel_p},
                                                     {"pr_p", &FixedHeadNodeRow::pr_p},
                                                     {"kod", &FixedHeadNodeRow::kod},
                                                     {"uzel", &FixedHeadNodeRow::uzel},
                                                     {"h_p", &FixedHeadNodeRow::h_p},
                                                     {"h_o", &FixedHeadNodeRow::h_o},
                                                     {"kod_m", &FixedHeadNodeRow::kod_m},
                                                     {"uzel_m", &FixedHeadNodeRow::uzel_m}});
    return reader;
}

dao::Database* LoadState::enclosingDatabase() {
    if (!enclosingTried_) {
        enclosingTried_ = true;
        auto database = std::make_unique<dao::Database>();
        dao::OpenOptions openOptions;
        openOptions.readOnly = true;
        // The enclosing network is guarded by the password the run was given.
        openOptions.password = options.schemePassword.value_or("");
        try {
            database->open(options.enclosingNetworkPath, openOptions);
            enclosing_ = std::move(database);
        } catch (const dao::DaoException&) {
        }
    }
    return enclosing_.get();
}

void LoadState::loadParentNetworkData() {
    if (options.enclosingNetworkPath.empty())
        return;
    for (const FixedHeadRow& row : readFixedHeadRows(*this)) {
        if (!hasConnectionNode(row))
            continue;
        if (dao::Database* enclosing = enclosingDatabase())
            services.loadEnclosingReference(*enclosing, row.kod, row.kod_m);
    }
}

void LoadState::loadFixedHeadNodes() {
    int counter = 0;
    for (FixedHeadRow row : readFixedHeadRows(*this)) {
        const std::string prefix =
            row.uzel_p.empty() ? std::string() : formatNodeName(row.kod_p, row.uzel_p, row.pr_p);
        if (row.h_o == 0.0) {
            run.console() << "Не задан напор в обратном трубопроводе узла "
                          << bracketNodeName(row.kod, row.uzel) << "\n";
            continue;
        }
        // The node of that name inside the scheme of the element standing at
        // it first, then the node itself.
        auto nodeOnPipe = [&](char32_t pipe) -> NetNode* {
            NetNode* node = nullptr;
            if (prefix.empty())
                node = network.FindNode(formatNodeName(row.kod, row.uzel, U' ') +
                                        formatNodeName(row.kod, row.uzel, pipe));
            if (node == nullptr)
                node = network.FindNode(prefix + formatNodeName(row.kod, row.uzel, pipe));
            return node;
        };
        NetNode* returnNode = nodeOnPipe(U'О');
        NetNode* supplyNode = nodeOnPipe(U'П');
        if (returnNode == nullptr)
            continue;
        if (!options.enclosingNetworkPath.empty() && hasConnectionNode(row)) {
            if (dao::Database* enclosing = enclosingDatabase()) {
                for (const EnclosingResult& r : enclosingResults(*enclosing, row)) {
                    if (startsWith(r.pr, "П")) {
                        row.h_p = r.pih;
                        if (supplyNode != nullptr)
                            network.setTemperature(*supplyNode, r.t);
                    } else if (startsWith(r.pr, "О")) {
                        row.h_o = r.pih;
                    }
                }
            }
        }
        if (row.h_p != 0.0 && row.h_p < row.h_o)
            run.console() << "Предупреждение: узел с заданным напором " << bracketNodeName(row.kod, row.uzel)
                          << ": напор в подающем трубопроводе " << text::formatC("%g", row.h_p)
                          << " м ниже напора в обратном " << text::formatC("%g", row.h_o) << " м\n";
        network.setFixedHead(*returnNode, row.h_o + returnNode->elevation);
        returnNode->fixedHeadIndex = counter++;
        ++result.fixedHeadNodes;
        if (row.h_p == 0.0)
            continue;
        NetNode* pumpEnd = network.FindNode(prefix + formatNodeName(row.kod, row.uzel, U'П'));
        if (pumpEnd == nullptr || CHeatNetwork::FindBranchBetween(returnNode, pumpEnd))
            continue;
        NetBranch* pump = network.AddBranch(returnNode->Key(), pumpEnd->Key(), false);
        if (pump == nullptr)
            continue;
        // Head rise a + bG + cG² from the return to the supply node.
        pump->kind = kBranchPumpUnit;
        pump->setLowerLimit(0.0);
        pump->setUpperLimit(0.0);
        pump->resistance = row.h_p + pumpEnd->elevation - (row.h_o + returnNode->elevation);
        ++result.virtualPumps;
    }
}

} // namespace pelta::engine
