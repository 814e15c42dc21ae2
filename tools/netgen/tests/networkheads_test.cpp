// The heads a generated network gives its consumers, worked out apart from
// the generator: by hand from the stored rows (a tree walk with the
// engine's loss laws), and by the engine itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "testsupport/processrun.h"
#include "tools/netgen/netgen.h"
#include "tools/netgen/tests/generatedfixture.h"

using namespace pelta;

namespace {

using NetworkHeadsTest = netgen::testing::GeneratedNetworkTest;

double number(const dao::Recordset& rs, const char* column) {
    const dao::Variant& v = rs.value(column);
    return v.isNullish() ? 0.0 : v.toDouble();
}

std::string textOf(const dao::Recordset& rs, const char* column) {
    const dao::Variant& v = rs.value(column);
    return v.isNullish() ? std::string() : v.toText();
}

// A consumer as its rows tell: what it needs and what it takes.
struct ConsumerNeed {
    double required = 0;   // available head (m)
    double supplyFlow = 0; // t/h taken at its supply node
    double returnFlow = 0; // t/h given back at its return node
    bool elevator = false;
};

// The available head the engine asks of a real consumer: 10 m; dependent
// heating 6 m, through an elevator 1.4 (1 + u)² a7; independent heating
// 10 m; plus a22 for a mixed and a22 + a23 for a two-stage hot-water heater
// when no parallel or open hot water is drawn. A generalised consumer: 10 m.
double requiredHead(const dao::Recordset& c) {
    const double uf = number(c, "uf");
    double heater = 0;
    if (number(c, "gvop") == 0 && number(c, "gvoo") == 0 && number(c, "gvpr") == 0) {
        if (number(c, "gvsm") != 0)
            heater = number(c, "a22");
        else if (number(c, "gvps") != 0 || number(c, "gvpw") != 0)
            heater = number(c, "a22") + number(c, "a23");
    }
    double head = 10;
    if (number(c, "otoplz") != 0)
        head = uf != 0 ? 1.4 * (1 + uf) * (1 + uf) * number(c, "a7") + heater : 6 + heater;
    if (number(c, "otopln") != 0)
        head = 10 + heater;
    return head;
}

// Every consumer of the database by its node: the required head, and the
// design flows by the specific-flow method with the database's
// "Удельные расходы" row 1 (an elevator passes the heating flow alone).
std::map<std::string, ConsumerNeed> readConsumers(dao::Database& db) {
    dao::Recordset sf(db);
    sf.open("SELECT * FROM [Удельные расходы] WHERE kodur = '1'", dao::RecordsetType::Snapshot);
    std::set<std::string> withElevator;
    {
        dao::Recordset rs(db);
        rs.open("SELECT uzel_p FROM [Элеватор]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            withElevator.insert(rs.value(0).toText());
    }
    std::map<std::string, ConsumerNeed> consumers;
    dao::Recordset real(db);
    real.open("SELECT * FROM [Потребитель реальный]", dao::RecordsetType::Snapshot);
    for (; !real.isEOF(); real.moveNext()) {
        ConsumerNeed& c = consumers[textOf(real, "uzel")];
        c.required = requiredHead(real);
        c.elevator = withElevator.count(textOf(real, "uzel")) != 0;
        const double heating =
            number(real, "otoplz") * number(sf, "otoplz") + number(real, "otopln") * number(sf, "otopln");
        if (c.elevator) {
            c.supplyFlow = c.returnFlow = number(real, "otoplz") * number(sf, "otoplz");
            continue;
        }
        const double gvop = number(real, "gvop"), gvoo = number(real, "gvoo");
        double circulating = heating + number(real, "ventil") * number(sf, "ventil");
        for (const char* hot : {"gvpr", "gvsm", "gvps", "gvpw"})
            circulating += number(real, hot) * number(sf, hot);
        if (gvop > 0)
            circulating += (gvop + gvoo) * number(sf, "rez") * number(real, "rez") * 0.01;
        c.supplyFlow = circulating + gvop * number(sf, "gvo");
        c.returnFlow = circulating - gvoo * number(sf, "gvo");
    }
    dao::Recordset general(db);
    general.open("SELECT * FROM [Потребитель обобщенный]", dao::RecordsetType::Snapshot);
    for (; !general.isEOF(); general.moveNext()) {
        ConsumerNeed& c = consumers[textOf(general, "uzel")];
        c.required = 10;
        c.supplyFlow = c.returnFlow = number(general, "otopl_zco") * number(sf, "otoplz") +
                                      number(general, "ventil_cv") * number(sf, "ventil") +
                                      number(general, "gv_pr") * number(sf, "gvpr");
    }
    return consumers;
}

} // namespace

// A tree network with one source and a booster station, worked out by hand
// from its rows: the available head the source holds (h_p - h_o), less on
// every line from the source the losses S·G² of the supply and the return
// pipe at the summed design flows of the consumers it feeds (sections
// λ·6949880/d⁵·(1 + dolja)·L with λ = 0.25/lg²(3.715 d/k), open gate valves
// 10/Kv², orifices 10000/d⁴), plus the booster's head. Every consumer gets
// at least the head it needs; the worst one not much more (the source is
// not oversized); every elevator's nozzle passes its design flow.
TEST_F(NetworkHeadsTest, AHandWorkedRegimeGivesEveryConsumerItsHead) {
    netgen::Options o;
    o.consumers = 120;
    o.sources = 1;
    o.seed = 5;
    o.ringShare = 0;
    o.regulatedShare = 0;
    o.boosterDistance = 250;
    const std::string path = make("tree.mdb", o);
    dao::Database db;
    dao::OpenOptions readOnly;
    readOnly.readOnly = true;
    db.open(path, readOnly);
    const std::map<std::string, ConsumerNeed> consumers = readConsumers(db);

    // Lines between nodes of the network: resistances of their two pipes.
    struct Line {
        std::string a, b;
        double supply = 0, back = 0;
    };
    std::vector<Line> lines;
    // The lines of one pair of nodes (a valve on the supply and one on the
    // return of a consumer's inlet) as one.
    auto addLine = [&](const std::string& a, const std::string& b, double supply, double back) {
        for (Line& l : lines)
            if ((l.a == a && l.b == b) || (l.a == b && l.b == a)) {
                l.supply += supply;
                l.back += back;
                return;
            }
        lines.push_back({a, b, supply, back});
    };
    {
        dao::Recordset rs(db);
        rs.open("SELECT * FROM [Участок теплопровода]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            const double d = std::floor(number(rs, "diametr")), k = number(rs, "scher");
            const double lambda = 0.25 / std::pow(std::log10(3.715 * d / k), 2);
            const double pipes = std::max(1.0, number(rs, "truba"));
            const double s = lambda * 6949880 / std::pow(d, 5) / (pipes * pipes) * (1 + number(rs, "dolja")) *
                             number(rs, "dlina");
            addLine(textOf(rs, "uzel1"), textOf(rs, "uzel2"), s, s);
        }
    }
    {
        dao::Recordset rs(db);
        rs.open("SELECT * FROM [Задвижка] WHERE IFNULL(uzel_p, '') = '' AND IFNULL(sost, '') <> '*'",
                dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            const double d = number(rs, "diametr");
            const double kv = d * d * 0.01 * 0.95 * M_PI / 4 * 5.04 / std::sqrt(0.35);
            const double s = 10 / kv / kv;
            const std::string pr = textOf(rs, "pr1");
            addLine(textOf(rs, "uzel1"), textOf(rs, "uzel2"), pr == "О" ? 0 : s, pr == "П" ? 0 : s);
        }
    }
    {
        dao::Recordset rs(db);
        rs.open("SELECT * FROM [Диафрагма]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            addLine(textOf(rs, "uzel1"), textOf(rs, "uzel2"), 10000 / std::pow(number(rs, "dru_home"), 4), 0);
    }
    // Booster heads by station, the source's available head.
    std::map<std::string, double> lift;
    {
        dao::Recordset rs(db);
        rs.open(
            "SELECT uzel_p, h FROM [Насосный агрегат] WHERE IFNULL(uzel_p, '') <> '' AND IFNULL(sost, '') "
            "<> '*'",
            dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            lift[rs.value(0).toText()] += rs.value(1).toDouble();
    }
    EXPECT_FALSE(lift.empty()) << "a booster station on the way";
    dao::Recordset fixed(db);
    fixed.open("SELECT uzel, h_p, h_o FROM [Узел с заданным напором]", dao::RecordsetType::Snapshot);
    ASSERT_FALSE(fixed.isEOF());
    const std::string source = fixed.value(0).toText();
    const double sourceHead = fixed.value(1).toDouble() - fixed.value(2).toDouble();

    // The tree from the source: parents in walk order, then flows summed back.
    std::multimap<std::string, std::size_t> byNode;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        byNode.emplace(lines[i].a, i);
        byNode.emplace(lines[i].b, i);
    }
    std::map<std::string, std::size_t> parentLine;
    std::vector<std::string> order{source};
    std::set<std::string> seen{source};
    for (std::size_t head = 0; head < order.size(); ++head) {
        const std::string node = order[head];
        for (auto [it, end] = byNode.equal_range(node); it != end; ++it) {
            const Line& l = lines[it->second];
            const std::string& other = l.a == node ? l.b : l.a;
            if (!seen.insert(other).second)
                continue;
            parentLine[other] = it->second;
            order.push_back(other);
        }
    }
    std::map<std::string, double> supplyFlow, returnFlow;
    for (const auto& [node, c] : consumers) {
        supplyFlow[node] = c.supplyFlow;
        returnFlow[node] = c.returnFlow;
    }
    for (std::size_t i = order.size(); i-- > 1;) {
        const Line& l = lines[parentLine.at(order[i])];
        const std::string& up = l.a == order[i] ? l.b : l.a;
        supplyFlow[up] += supplyFlow[order[i]];
        returnFlow[up] += returnFlow[order[i]];
    }
    std::map<std::string, double> available{{source, sourceHead}};
    for (std::size_t i = 1; i < order.size(); ++i) {
        const std::string& node = order[i];
        const Line& l = lines[parentLine.at(node)];
        const std::string& up = l.a == node ? l.b : l.a;
        const double gs = supplyFlow[node], gr = returnFlow[node];
        available[node] = available[up] - l.supply * gs * gs - l.back * gr * gr + lift[node];
    }

    double worst = std::numeric_limits<double>::infinity();
    std::string worstName;
    for (const auto& [node, c] : consumers) {
        SCOPED_TRACE(node);
        ASSERT_TRUE(available.count(node)) << "reached from the source";
        EXPECT_GE(available[node], c.required);
        if (available[node] - c.required < worst) {
            worst = available[node] - c.required;
            worstName = node;
        }
    }
    EXPECT_GT(worst, 0) << worstName;
    EXPECT_LT(worst, 10) << worstName << ": the source holds more than its worst consumer needs";
    dao::Recordset elevators(db);
    elevators.open("SELECT uzel_p, du_elevat FROM [Элеватор]", dao::RecordsetType::Snapshot);
    int elevatorCount = 0;
    for (; !elevators.isEOF(); elevators.moveNext(), ++elevatorCount) {
        const std::string node = elevators.value(0).toText();
        const double g = consumers.at(node).supplyFlow;
        // Within the rounding of the bore to 0.1 mm (3 mm at least).
        EXPECT_LE(std::pow(9.6 / elevators.value(1).toDouble(), 4) * g * g, available[node] * 1.07) << node;
    }
    EXPECT_GT(elevatorCount, 0);
}

// The engine on a generated network with two sources, a booster station,
// rings and flow-regulated quarters, after its throttling run: it converges, and every consumer's
// available head (supply minus return pressure at its node, from US_OUT)
// is at least what it needs.
TEST_F(NetworkHeadsTest, TheEngineGivesEveryConsumerItsHead) {
    netgen::Options o;
    o.consumers = 150;
    o.sources = 2;
    o.seed = 20240601;
    o.ringShare = 0.5;
    o.regulatedShare = 0.5;
    o.boosterDistance = 300;
    const std::string path = make("engine.mdb", o);
    // As an engineer takes a new network: the throttling run stores the
    // consumers' resistances, which the regime needs.
    const auto throttling =
        pelta::testing::runProcess(TRELK_PROGRAM, {path, "-Tn", "-25", "-dross", "-dross_yes"}, {}, true);
    ASSERT_TRUE(throttling.exitStatus == 0 || throttling.exitStatus == 2) << throttling.output;
    const auto run = pelta::testing::runProcess(TRELK_PROGRAM, {path, "-Tn", "-25"}, {}, true);
    EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 2) << run.exitStatus << "\n" << run.output;
    EXPECT_EQ(run.output.find("Невязка"), std::string::npos) << run.output;

    dao::Database db;
    db.open(path);
    const std::map<std::string, ConsumerNeed> consumers = readConsumers(db);
    std::map<std::pair<std::string, std::string>, double> pressure;
    dao::Recordset heads(db);
    heads.open("SELECT uzel, pr, pih FROM [US_OUT] WHERE IFNULL(uzel_p, '') = ''",
               dao::RecordsetType::Snapshot);
    for (; !heads.isEOF(); heads.moveNext())
        pressure[{heads.value(0).toText(), heads.value(1).toText()}] =
            heads.value(2).isNullish() ? 0.0 : heads.value(2).toDouble();
    ASSERT_EQ(consumers.size(), 150u);
    dao::Recordset regulators(db);
    regulators.open("SELECT COUNT(*) FROM [Регулятор расхода]", dao::RecordsetType::Snapshot);
    EXPECT_GT(regulators.value(0).toLong(), 0);
    for (const auto& [node, c] : consumers) {
        SCOPED_TRACE(node);
        const auto supply = pressure.find({node, "П"}), back = pressure.find({node, "О"});
        ASSERT_TRUE(supply != pressure.end() && back != pressure.end());
        EXPECT_GE(supply->second - back->second, c.required);
        EXPECT_GT(back->second, 0) << "the return above the atmosphere";
    }
}
