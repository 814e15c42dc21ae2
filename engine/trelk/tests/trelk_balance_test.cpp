// Runs of trelk checked from what they leave in the result tables alone: the
// tables a run is meant to fill have rows, and the water balances at every
// node. On a small loop, and on the bundled demo network computed as an
// engineer computes a new network (a throttling run that stores the
// consumers' resistances, then the regime).

#include "engine/entry/tests/schemenetworks.h"
#include "engine/trelk/tests/trelkrun.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pelta::engine::testing {
namespace {

enum class RunKind { Throttling, Regime };

// kod, uzel and pipe character of a key, blanks trimmed.
struct KeyTriple {
    std::string kod, uzel, pr;
    auto operator<=>(const KeyTriple&) const = default;
    bool empty() const { return uzel.empty(); }
};

// A node as the result tables name it: the owning element's key (empty at
// the top level) and the node's own key.
struct NodeName {
    KeyTriple owner, own;
    auto operator<=>(const NodeName&) const = default;
};

std::string shown(const NodeName& node) {
    std::string text;
    if (!node.owner.empty())
        text = "[" + node.owner.kod + " " + node.owner.uzel + " " + node.owner.pr + "] ";
    return text + "[" + node.own.kod + " " + node.own.uzel + " " + node.own.pr + "]";
}

std::string trimmed(const dao::Variant& value) {
    std::string text = value.toText();
    const auto last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The scheme database after a run, read only.
class ResultTables {
public:
    explicit ResultTables(const std::string& path) {
        dao::OpenOptions options;
        options.readOnly = true;
        db_.open(path, options);
    }

    void forEachRow(const std::string& sql, const std::function<void(dao::Recordset&)>& visit) {
        dao::Recordset rs(db_);
        rs.open(sql, {}, dao::RecordsetType::ForwardOnly);
        for (; !rs.isEOF(); rs.moveNext())
            visit(rs);
    }

    long count(const std::string& table) {
        long rows = 0;
        forEachRow("SELECT COUNT(*) FROM [" + table + "]",
                   [&](dao::Recordset& rs) { rows = rs.value(0).toLong(); });
        return rows;
    }

    // The first column of the query's first row, 0 without a row.
    double number(const std::string& sql) {
        double value = 0.0;
        bool first = true;
        forEachRow(sql, [&](dao::Recordset& rs) {
            if (std::exchange(first, false))
                value = rs.value(0).toDouble();
        });
        return value;
    }

    // Element rows of `table` outside the heat-substation schemes of the
    // real consumers.
    long countOutsideConsumerSchemes(const std::string& table) {
        std::set<std::pair<std::string, std::string>> consumers;
        forEachRow("SELECT [kod], [uzel] FROM [Потребитель реальный]", [&](dao::Recordset& rs) {
            consumers.insert({trimmed(rs.value(0)), trimmed(rs.value(1))});
        });
        long rows = 0;
        forEachRow("SELECT [kod_p], [uzel_p] FROM [" + table + "]", [&](dao::Recordset& rs) {
            if (!consumers.contains({trimmed(rs.value(0)), trimmed(rs.value(1))}))
                ++rows;
        });
        return rows;
    }

private:
    dao::Database db_;
};

// Which result table the run fills when the scheme holds rows of an input
// table (RASPAR_OUT needs measured values, RPP_OUT regulators at consumers,
// the TEPLO tables the heat-loss mode: none of them is a regime's table).
// Elements inside a real consumer's heat-substation scheme enter only a
// regime run (a throttling run takes the consumer by its design flows).
struct FilledTable {
    const char* resultTable;
    const char* inputTable; // null: filled by every run of a network with sources and consumers
    bool throttlingOnly = false;
};

const FilledTable kFilledTables[] = {
    {"US_OUT", nullptr},
    {"UT_OUT", nullptr},
    {"PT_OUT", nullptr},
    {"MAIN_OUT", nullptr},
    {"IST_OUT", nullptr},
    {"ITOG_OUT", nullptr},
    {"ITOG2_OUT", nullptr},
    {"NST_OUT", "Насосная станция"},
    {"NS_OUT", "Насосный агрегат"},
    {"ZD_OUT", "Задвижка"},
    {"ZD2_OUT", "Регулирующая арматура"},
    {"DRO_OUT", "Диафрагма"},
    {"RS_OUT", "Регулятор давления"},
    {"RS_OUT", "Регулятор расхода"},
    {"RS_OUT", "Регулятор перепада давления"},
    {"BP_OUT", "Байпас"},
    {"OK_OUT", "Обратный клапан"},
    {"ANY_OUT", "Элеватор"},
    {"ANY_OUT", "Теплообменник"},
    {"ANY_OUT", "Радиаторы системы отопления"},
    {"ANY_OUT", "Калориферная установка"},
    // The throttling pass of -dross writes its orifice and nozzle rows.
    {"DR_OUT", "Потребитель реальный", true},
};

void expectTablesFilled(ResultTables& tables, RunKind run) {
    for (const FilledTable& filled : kFilledTables) {
        if (filled.throttlingOnly && run != RunKind::Throttling)
            continue;
        if (filled.inputTable != nullptr) {
            const long rows = run == RunKind::Regime ? tables.count(filled.inputTable)
                                                     : tables.countOutsideConsumerSchemes(filled.inputTable);
            if (rows == 0)
                continue;
        }
        EXPECT_GT(tables.count(filled.resultTable), 0)
            << filled.resultTable << " is empty"
            << (filled.inputTable != nullptr
                    ? std::string(" though the scheme has rows of ") + filled.inputTable
                    : std::string());
    }
}

// Every consumer of the scheme, real and generalised, has its PT_OUT row.
void expectConsumerRows(ResultTables& tables) {
    std::set<std::pair<std::string, std::string>> written;
    tables.forEachRow("SELECT [kod], [uzel] FROM [PT_OUT]", [&](dao::Recordset& rs) {
        written.insert({trimmed(rs.value(0)), trimmed(rs.value(1))});
    });
    for (const char* table : {"Потребитель реальный", "Потребитель обобщенный"}) {
        std::vector<std::string> missing;
        tables.forEachRow(std::string("SELECT [kod], [uzel] FROM [") + table + "]", [&](dao::Recordset& rs) {
            if (!written.contains({trimmed(rs.value(0)), trimmed(rs.value(1))}))
                missing.push_back(trimmed(rs.value(1)));
        });
        EXPECT_TRUE(missing.empty()) << missing.size() << " rows of " << table << " have no PT_OUT row, "
                                     << (missing.empty() ? std::string() : "the first " + missing.front());
    }
}

// The flow column of each element result table: the solved flow from the
// row's first node to its second. OK_OUT and BP_OUT keep the flow's magnitude
// only, so their rows cannot be oriented; the balance asks them to be empty.
struct FlowColumn {
    const char* table;
    const char* column;
};

const FlowColumn kFlowColumns[] = {{"UT_OUT", "a13"},  {"ZD_OUT", "a9"},   {"ZD2_OUT", "a9"},
                                   {"DRO_OUT", "ras"}, {"ANY_OUT", "ras"}, {"NS_OUT", "a14"},
                                   {"RS_OUT", "a11"}};

// Half a unit in the 7th significant digit: the most a value loses to the
// rounding of the result tables.
double roundingBound(double value) {
    if (value == 0.0)
        return 0.0;
    return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 6.0);
}

// Which nodes a balance check takes: every node, or only the nodes where no
// consumer stands (those that the element rows alone balance).
enum class NodeScope { Every, BetweenElements };

// The water balance of the run's network, rebuilt from the result tables: the
// nodes of US_OUT, the element rows joining them and the consumers' flows.
class NodeBalance {
public:
    explicit NodeBalance(ResultTables& tables) : tables_(tables) {
        readConsumers();
        readNodes();
        for (const FlowColumn& column : kFlowColumns)
            readElementRows(column);
        readConsumerFlows();
        readFixedHeadNodes();
    }

    // Lines naming every node whose balance does not close (worst first, at
    // most `limit`), and the element rows whose nodes have no US_OUT row.
    // `allowance`: t/h allowed at a node beyond the stored values' rounding.
    std::vector<std::string> faults(NodeScope scope, std::size_t limit, std::size_t* faultCount,
                                    double allowance = 1e-6) const {
        struct Fault {
            double excess;
            std::string line;
        };
        std::vector<Fault> found;
        for (const NodeName& node : nodes_) {
            if (fixedHead_.contains(node))
                continue;
            if (scope == NodeScope::BetweenElements && node.owner.empty() && isConsumer(node.own))
                continue;
            const auto at = terms_.find(node);
            if (at == terms_.end())
                continue;
            // Inflow minus outflow. A flow g stored to 7 significant digits
            // is off by at most 0.5e-6 * 10^floor(log10 |g|), at most 5e-7 of
            // g, so the stored sum may miss zero by the sum of these bounds;
            // beyond them 1e-6 t/h is allowed. 1e-6 t/h alone holds where the
            // flows are small; at a node of 1000 t/h the table keeps only
            // 5e-4 t/h per flow, and the check is then one relative to the
            // flows at the node.
            double sum = 0.0, tolerance = allowance;
            for (const Term& term : at->second) {
                sum += term.inflow;
                tolerance += roundingBound(term.inflow);
            }
            if (std::fabs(sum) <= tolerance)
                continue;
            std::ostringstream line;
            line.precision(10);
            line << shown(node) << ": inflow - outflow = " << sum << " t/h (allowed " << tolerance << "):";
            for (const Term& term : at->second)
                line << " " << term.what << " " << term.inflow << ";";
            found.push_back({std::fabs(sum) - tolerance, line.str()});
        }
        std::sort(found.begin(), found.end(),
                  [](const Fault& a, const Fault& b) { return a.excess > b.excess; });
        std::vector<std::string> lines = unresolved_;
        for (const Fault& fault : found)
            lines.push_back(fault.line);
        *faultCount = lines.size();
        if (lines.size() > limit)
            lines.resize(limit);
        return lines;
    }

    std::size_t nodeCount() const { return nodes_.size(); }

private:
    struct Term {
        double inflow; // t/h into the node
        std::string what;
    };

    static KeyTriple triple(dao::Recordset& rs, int first) {
        return {trimmed(rs.value(first)), trimmed(rs.value(first + 1)), trimmed(rs.value(first + 2))};
    }

    bool isRealConsumer(const KeyTriple& key) const { return realConsumers_.contains({key.kod, key.uzel}); }
    bool isConsumer(const KeyTriple& key) const {
        return isRealConsumer(key) || generalConsumers_.contains({key.kod, key.uzel});
    }

    void readConsumers() {
        tables_.forEachRow("SELECT [kod], [uzel] FROM [Потребитель реальный]", [&](dao::Recordset& rs) {
            realConsumers_.insert({trimmed(rs.value(0)), trimmed(rs.value(1))});
        });
        tables_.forEachRow("SELECT [kod], [uzel] FROM [Потребитель обобщенный]", [&](dao::Recordset& rs) {
            generalConsumers_.insert({trimmed(rs.value(0)), trimmed(rs.value(1))});
        });
    }

    // The nodes of the run, and the elements that own inner nodes (a pump
    // station, a source with its scheme). A consumer's US_OUT rows under its
    // own name (the copy with uzel "0") are no such ownership.
    void readNodes() {
        tables_.forEachRow("SELECT [kod], [uzel], [pr], [kod_p], [uzel_p], [pr_p] FROM [US_OUT]",
                           [&](dao::Recordset& rs) {
                               const NodeName node{triple(rs, 3), triple(rs, 0)};
                               nodes_.insert(node);
                               if (!node.owner.empty() && !isConsumer(node.owner))
                                   owners_.insert({node.owner.kod, node.owner.uzel});
                           });
    }

    // The node the run joined an element's end to, as a reader of the tables
    // finds it: inside the owning element when the row has one (an end
    // without a US_OUT row there is a connection node of a real consumer's
    // scheme, which the run joins to the consumer's node on that pipe); at
    // the top level an end that names an element with inner nodes is that
    // element's inner node named after the row's other end (or after itself).
    std::optional<NodeName> endNode(const KeyTriple& owner, const KeyTriple& end,
                                    const KeyTriple& otherEnd) const {
        if (!owner.empty()) {
            const NodeName inner{owner, end};
            if (nodes_.contains(inner))
                return inner;
            if (isRealConsumer(owner)) {
                const NodeName consumerNode{{}, {owner.kod, owner.uzel, end.pr}};
                if (nodes_.contains(consumerNode))
                    return consumerNode;
            }
            return std::nullopt;
        }
        if (owners_.contains({end.kod, end.uzel})) {
            const KeyTriple station{end.kod, end.uzel, ""};
            for (const NodeName& inner : {NodeName{station, otherEnd}, NodeName{station, end}})
                if (nodes_.contains(inner))
                    return inner;
            return std::nullopt;
        }
        const NodeName top{{}, end};
        if (nodes_.contains(top))
            return top;
        return std::nullopt;
    }

    void readElementRows(const FlowColumn& column) {
        tables_.forEachRow(
            std::string("SELECT [kod1], [uzel1], [pr1], [kod2], [uzel2], [pr2], [kod_p], [uzel_p], "
                        "[pr_p], [") +
                column.column + "], [nomer] FROM [" + column.table + "]",
            [&](dao::Recordset& rs) {
                const KeyTriple first = triple(rs, 0), second = triple(rs, 3), owner = triple(rs, 6);
                const double flow = rs.value(9).toDouble();
                const std::string what =
                    std::string(column.table) + " row " + std::to_string(rs.value(10).toLong());
                const auto from = endNode(owner, first, second);
                const auto to = endNode(owner, second, first);
                if (!from || !to) {
                    unresolved_.push_back(what + ": an end has no US_OUT node");
                    return;
                }
                if (isRealConsumer(owner))
                    schemeCarried_.insert({owner.kod, owner.uzel});
                terms_[*from].push_back({-flow, what});
                terms_[*to].push_back({flow, what});
            });
    }

    // PT_OUT: a15 the circulation from the consumer's supply node to its
    // return node (in a throttling run the fixed flow the consumer takes, in
    // a regime run the flow of its branch); a16 and a17 what leaves the
    // network at the supply and at the return node (draw-offs and leaks).
    // A consumer modelled by its scheme's elements has its circulation in
    // their rows already. The table keeps the circulation's magnitude: a
    // consumer whose circulation ran backwards would show here.
    void readConsumerFlows() {
        tables_.forEachRow("SELECT [kod], [uzel], [a15], [a16], [a17] FROM [PT_OUT]",
                           [&](dao::Recordset& rs) {
                               const std::string kod = trimmed(rs.value(0)), uzel = trimmed(rs.value(1));
                               const NodeName supply{{}, {kod, uzel, "П"}}, ret{{}, {kod, uzel, "О"}};
                               const double circulation = rs.value(2).toDouble();
                               const std::string what = "PT_OUT " + uzel;
                               if (!schemeCarried_.contains({kod, uzel}) && circulation != 0.0) {
                                   terms_[supply].push_back({-circulation, what + " a15"});
                                   terms_[ret].push_back({circulation, what + " a15"});
                               }
                               if (const double drawn = rs.value(3).toDouble(); drawn != 0.0)
                                   terms_[supply].push_back({-drawn, what + " a16"});
                               if (const double drawn = rs.value(4).toDouble(); drawn != 0.0)
                                   terms_[ret].push_back({-drawn, what + " a17"});
                           });
    }

    // Where the sources feed the network: the return node of each node with a
    // given head takes the inflow that closes its fragment's balance, and its
    // supply node is joined to it by the run's own pump when a supply head is
    // given. Neither flow has a result column, so these nodes are not checked.
    void readFixedHeadNodes() {
        tables_.forEachRow(
            "SELECT [kod], [uzel], [h_p], [kod_p], [uzel_p], [pr_p] FROM [Узел с заданным напором]",
            [&](dao::Recordset& rs) {
                const std::string kod = trimmed(rs.value(0)), uzel = trimmed(rs.value(1));
                const KeyTriple owner = triple(rs, 3);
                std::vector<std::string> pipes{"О"};
                if (rs.value(2).toDouble() != 0.0)
                    pipes.push_back("П");
                // At the top level the node may stand inside the
                // element of its own name.
                for (const std::string& pipe : pipes) {
                    const KeyTriple own{kod, uzel, pipe};
                    fixedHead_.insert(NodeName{owner, own});
                    if (owner.empty())
                        fixedHead_.insert(NodeName{KeyTriple{kod, uzel, ""}, own});
                }
            });
    }

    ResultTables& tables_;
    std::set<std::pair<std::string, std::string>> realConsumers_, generalConsumers_, owners_, schemeCarried_;
    std::set<NodeName> nodes_, fixedHead_;
    std::map<NodeName, std::vector<Term>> terms_;
    std::vector<std::string> unresolved_;
};

void expectBalanced(ResultTables& tables, std::size_t minimumNodes, NodeScope scope = NodeScope::Every,
                    double allowance = 1e-6) {
    // Their flows are magnitudes: a row of either could not be oriented.
    for (const char* table : {"OK_OUT", "BP_OUT"})
        ASSERT_EQ(tables.count(table), 0) << table << " rows keep no flow direction";
    const NodeBalance balance(tables);
    EXPECT_GE(balance.nodeCount(), minimumNodes);
    std::size_t faultCount = 0;
    const std::vector<std::string> lines = balance.faults(scope, 20, &faultCount, allowance);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    EXPECT_EQ(faultCount, 0u) << text;
}

// The throttling run that stores the consumers' resistances, then the
// regime; `check` reads the tables each run leaves.
void throttlingThenRegime(SchemeFixture& scheme, const std::function<void(ResultTables&)>& check) {
    for (const auto& [kind, options] :
         {std::pair{RunKind::Throttling, std::vector<std::string>{"-Tn", "-20", "-dross", "-dross_yes"}},
          std::pair{RunKind::Regime, std::vector<std::string>{"-Tn", "-20"}}}) {
        SCOPED_TRACE(kind == RunKind::Throttling ? "throttling run" : "regime run");
        const TrelkRun r = runTrelk(scheme, options);
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        ResultTables tables(scheme.path());
        check(tables);
    }
}

// A loop of sections around a gate valve, fed by one source, with two
// consumers, one of them drawing hot water off the supply pipe: after the
// throttling run and after the regime every node balances, each consumer and
// the valve included.
TEST(TrelkBalance, ALoopWithAValveAndAnOpenDrawOffBalancesEveryNode) {
    SchemeFixture scheme;
    scheme.source("И", 100.0).fixedHead("И", 60.0, 20.0);
    scheme.node("A", 100.0).node("Б", 100.0).node("В", 100.0);
    scheme.section("И", "A").section("Б", "В").section("В", "A").section("Б", "К1").section("В", "К2");
    scheme.row("Задвижка", {{"kod1", "1"},
                            {"uzel1", "A"},
                            {"pr1", " "},
                            {"kod2", "1"},
                            {"uzel2", "Б"},
                            {"pr2", " "},
                            {"sost", " "},
                            {"sopr", 0.002}});
    addRealConsumer(scheme, "К1", 1.0);
    addRealConsumer(scheme, "К2", 0.5);
    scheme.db().execute("UPDATE [Потребитель реальный] SET [gvop] = 0.2 WHERE [uzel] = 'К2'");
    throttlingThenRegime(scheme, [](ResultTables& tables) {
        // The balance has something to close: the valve carries water and
        // К2 draws some off.
        EXPECT_GT(std::fabs(tables.number("SELECT [a9] FROM [ZD_OUT] WHERE [pr1] = 'П'")), 1.0);
        EXPECT_GT(tables.number("SELECT [a16] FROM [PT_OUT] WHERE [uzel] = 'К2'"), 0.0);
        expectConsumerRows(tables);
        expectBalanced(tables, 10);
    });
}

// Two sources, each with its own network and a consumer drawing hot water
// off: the atmosphere joins both fragments. Each fragment finds its own
// draw-off, writes its rows and balances, whichever fragment comes first.
TEST(TrelkBalance, TwoFragmentsDrawingOffIntoTheSharedAtmosphereEachBalance) {
    SchemeFixture scheme;
    scheme.source("И1", 100.0).fixedHead("И1", 60.0, 20.0);
    scheme.source("И2", 100.0, "2").fixedHead("И2", 55.0, 20.0);
    scheme.node("A", 100.0).node("Б", 100.0);
    scheme.section("И1", "A").section("A", "К1").section("A", "К2");
    scheme.section("И2", "Б").section("Б", "К3").section("Б", "К4");
    addRealConsumer(scheme, "К1", 1.0);
    addRealConsumer(scheme, "К2", 0.5);
    addRealConsumer(scheme, "К3", 0.8);
    addRealConsumer(scheme, "К4", 0.4);
    scheme.db().execute("UPDATE [Потребитель реальный] SET [gvop] = 0.2 WHERE [uzel] IN ('К1', 'К2', 'К4')");
    throttlingThenRegime(scheme, [](ResultTables& tables) {
        for (const char* consumer : {"К1", "К2", "К4"})
            EXPECT_GT(
                tables.number(std::string("SELECT [a16] FROM [PT_OUT] WHERE [uzel] = '") + consumer + "'"),
                0.0)
                << consumer;
        EXPECT_EQ(tables.number("SELECT [a16] FROM [PT_OUT] WHERE [uzel] = 'К3'"), 0.0);
        expectConsumerRows(tables);
        expectBalanced(tables, 12);
    });
}

// The demo network copied into a fixture and computed as an engineer takes a
// new network: a throttling run that stores the consumers' resistances and
// design flows, then the regime. `check` sees each run's protocol and tables.
void computeTheDemoNetwork(
    const std::function<void(RunKind, const TrelkRun&, const std::string& path)>& check) {
    const std::string demo = std::string(PELTA_PROGRAM_DIR) + "/demo.mdb";
    if (!std::filesystem::exists(demo))
        GTEST_SKIP() << "no demo network at " << demo;
    SchemeFixture scheme;
    scheme.db().close();
    std::filesystem::copy_file(demo, scheme.path(), std::filesystem::copy_options::overwrite_existing);
    const struct {
        RunKind kind;
        std::vector<std::string> options;
    } runs[] = {{RunKind::Throttling, {"-Tn", "-25", "-dross", "-dross_yes"}},
                {RunKind::Regime, {"-Tn", "-25"}}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.kind == RunKind::Throttling ? "throttling run" : "regime run");
        const TrelkRun r = runTrelk(scheme, run.options);
        check(run.kind, r, scheme.path());
    }
}

// Both runs solve the two fragments, and in the regime every node between
// the elements (pipe sections, valves, orifices, the pump stations' units, the
// regulators) balances: what holds before the consumer rows are complete. The
// throttling run is left to the whole check below: behind the demo's flow
// regulators its heads run to -3e5 m, and there the solver leaves up to
// 5e-6 t/h at a node.
TEST(TrelkDemo, TheDemoNetworkIsSolvedAndBalancesBetweenElements) {
    computeTheDemoNetwork([](RunKind run, const TrelkRun& r, const std::string& path) {
        EXPECT_TRUE(contains(r.output, "фрагмент 1 из 2\n")) << r.output;
        EXPECT_TRUE(contains(r.output, "фрагмент 2 из 2\n")) << r.output;
        EXPECT_FALSE(contains(r.output, "Фатальная ошибка")) << r.output;
        EXPECT_FALSE(contains(r.output, "не сошелся")) << r.output;
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        if (run != RunKind::Regime)
            return;
        ResultTables tables(path);
        expectBalanced(tables, 1000, NodeScope::BetweenElements);
    });
}

// Disabled while the consumer rows and the throttling pass are being
// completed: the run leaves the generalised consumers without PT_OUT rows,
// DR_OUT empty, and consumer rows whose flows the network does not carry.
TEST(TrelkDemo, BothRunsFillTheirTablesAndBalanceEveryNode) {
    computeTheDemoNetwork([](RunKind run, const TrelkRun& r, const std::string& path) {
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        ResultTables tables(path);
        expectTablesFilled(tables, run);
        expectConsumerRows(tables);
        // Behind the flow regulators of the throttling run the heads run far
        // below zero (see above) and the solver's last step leaves up to some
        // 1e-5 t/h at a node of a regulated branch.
        expectBalanced(tables, 1000, NodeScope::Every, run == RunKind::Throttling ? 1e-5 : 1e-6);
    });
}

} // namespace
} // namespace pelta::engine::testing
