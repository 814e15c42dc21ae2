/*
 * Finds the chambers at both ends of a section, measures the pipeline between two nodes and stores
 * the figures in the pipeline table. The `selected` marks on nodes and links are the shared state:
 * measurePipeline clears and sets them, and countFittings and writeStepTable read them. Those two
 * must therefore run while the marks of the wanted path are still in place. The database functions
 * identify a pipeline by its two ends in either direction, by node keys or by chamber names.
 */
#include "operation/chamberpipelines.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "model/networkgraph.h"
#include "model/sectionlink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/variant.h"
#include "platform/text/numtext.h"

namespace pelta::operation {

namespace {

// The value "%g" writes, read back: six significant digits.
double sixDigits(double value) {
    // 1234.567 comes back as 1234.57 and 123456.7 as 123457. Printing and parsing follow the same
    // locale, so the decimal separator survives the round trip.
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return std::strtod(text, nullptr);
}

// Slot i belongs to the layer at index i of fittingLayers, and the diameter fields in
// writePipelineCounters use the same indexes, so all three must be reordered together.
const char* kCounterFields[6] = {
    "Количество опор",
    "Количество дренажной арматуры",
    "Количество воздушников",
    "Количество задвижек, стальных, с ручным приводом",
    "Количество радиальных компенсаторов",
    "Количество углов поворота",
};

} // namespace

// Follows the chain away from `from` through unnamed nodes with exactly two links and returns the
// first node that is named or has another link count. Null means a ring or a dead end. Nodes and
// links passed on the way stay selected even then, and `trail`, when given, lists them.
model::ElementRecord* walkToBranchNode(model::ElementRecord* node, const model::ElementRecord* from,
                                       const model::ElementRecord* stop, model::MarkTrail* trail) {
    std::set<const model::ElementRecord*> passed;
    while (node) {
        // A node met twice means the chain closes on itself; without this test the walk would
        // circle forever.
        if (!passed.insert(node).second)
            return nullptr;
        node->selected = 1;
        if (trail)
            trail->nodes.push_back(node);
        if (model::CNetworkGraph::linkCount(node) != 2 || !node->name.empty())
            return node;
        model::LinkRef next;
        // `from` moves along with the walk, while `stop` stays fixed and keeps a ring from leading
        // back to the far end of the starting section. If both links of a node lead to excluded
        // nodes, there is no next step.
        for (model::LinkRef ref : model::linksOf(node))
            if (ref.other() != from && ref.other() != stop) {
                next = ref;
                break;
            }
        if (!next)
            return nullptr;
        next.link->selected = 1;
        if (trail)
            trail->links.push_back(next.link);
        from = node;
        node = next.other();
    }
    return nullptr;
}

ChamberPair chambersOfLink(model::SectionLink& link) {
    model::ElementRecord* a = link.end[0];
    model::ElementRecord* b = link.end[1];
    link.selected = 1;
    ChamberPair pair;
    // Each walk starts at one end with the other as both `from` and `stop`, so it leads away from
    // the section. A registered chamber ends its side at once, whatever its link count. Either
    // side may come back null, so callers must test both.
    pair.first = isRegisteredChamber(a) ? a : walkToBranchNode(a, b, b);
    pair.second = isRegisteredChamber(b) ? b : walkToBranchNode(b, a, a);
    if (pair.first)
        pair.first->selected = 1;
    if (pair.second)
        pair.second->selected = 1;
    return pair;
}

PipelineMeasures measurePipeline(model::CNetworkGraph& graph, model::ElementRecord* a,
                                 model::ElementRecord* b, char32_t pipe) {
    graph.ClearMarks();
    graph.SelectPathBetween(a, b, pipe);
    // Sections with the same nominal diameter and wall are added up here, even when they are not
    // adjacent on the path.
    PipelineMeasures m;
    std::map<std::pair<double, double>, double> running;
    for (auto& [key, node] : graph.nodes()) {
        if (!node.selected)
            continue;
        for (model::LinkRef ref : model::linksOf(&node)) {
            // Each link is in the lists of both its ends; taking it only from end 0 counts it
            // once. It belongs to the pipeline when both ends are selected.
            if (ref.end != 0 || !ref.other()->selected)
                continue;
            ref.link->selected = 1;
            const model::PipeData& data = pipe == U'П' ? ref.link->supplyData : ref.link->returnData;
            m.length += data.dlina;
            m.volume += data.dlina * data.diametr * data.diametr * kVolumeFactor;
            running[{data.diametr_usl, data.tol}] += data.dlina;
            ++m.sections;
        }
    }
    double longest = 0;
    bool any = false;
    // The pipeline takes the diameter and wall that cover the greatest total length: 100 m of
    // 200/6 against 60 m and 70 m of 150/5 gives 150/5, since 130 exceeds 100. On a tie the
    // smaller diameter wins, then the thinner wall. `any` admits the first pair even if its length
    // is 0.
    for (const auto& [pair, length] : running)
        if (!any || length > longest) {
            any = true;
            longest = length;
            m.nominal = pair.first;
            m.wall = pair.second;
        }
    return m;
}

// The pipe mark is not compared, so a supply row or a return row is enough for true.
bool pipelineExists(dao::Database& ps, const model::ElementRecord& a, const model::ElementRecord& b) {
    dao::Recordset rows(ps);
    rows.open(
        std::string("SELECT * FROM [") + kPipelineTable +
            "]  WHERE ([kod1]=? AND [uzel1]=? AND [kod2]=? AND [uzel2]=?) OR ([kod2]=? AND [uzel2]=? AND "
            "[kod1]=? AND [uzel1]=?)",
        {a.key.kod, a.key.uzel, b.key.kod, b.key.uzel, a.key.kod, a.key.uzel, b.key.kod, b.key.uzel},
        dao::RecordsetType::Snapshot);
    return !rows.isEOF();
}

std::string pipeMark(char32_t pipe) {
    return pipe == U'П' ? "подача" : "обратка";
}

void insertPipeline(dao::Database& ps, const model::ElementRecord& a, const model::ElementRecord& b,
                    char32_t pipe, const PipelineMeasures& m) {
    ps.execute(
        std::string("INSERT INTO [") + kPipelineTable +
            "]  (kod1, uzel1, kod2, uzel2, [Начальная камера], [Конечная камера], [Признак трубопровода], "
            "[Длина, м], [Диаметр условный, мм], [Толщина стенки трубы, мм], [Объём, м3] ) VALUES "
            "(?,?,?,?,?,?,?,?,?,?,?)",
        {a.key.kod, a.key.uzel, b.key.kod, b.key.uzel, a.name.str(), b.name.str(), pipeMark(pipe),
         sixDigits(m.length), sixDigits(m.nominal), sixDigits(m.wall), sixDigits(m.volume)});
}

const std::array<const char*, 6>& fittingLayers() {
    static const std::array<const char*, 6> layers{"Опора",       "Дренажный кран",
                                                   "Воздушник",   "Запорная арматура",
                                                   "Компенсатор", "Угол поворота трубопровода"};
    return layers;
}

FittingCount countFittings(model::CNetworkGraph& graph, const std::vector<FittingObject>& objects,
                           double tolerance) {
    FittingCount result;
    // An object counts once, however many selected sections lie near it, and only its first point
    // is tested. The distance must be strictly below the tolerance.
    for (const FittingObject& object : objects) {
        if (object.shape.points.empty())
            continue;
        const dbaccess::MapPoint& p = object.shape.points.front();
        bool near = false;
        for (auto& [key, node] : graph.nodes()) {
            if (!node.selected)
                continue;
            for (model::LinkRef ref : model::linksOf(&node))
                if (ref.end == 0 && ref.link->selected &&
                    model::CNetworkGraph::linkDistance(ref, p.x, p.y) < tolerance)
                    near = true;
            if (near)
                break;
        }
        if (!near)
            continue;
        // The last counted object with a diameter text decides the result, cut to a whole number:
        // "108.9" gives 108.
        if (!object.diameter.empty())
            result.diameter = static_cast<int>(text::parseDouble(object.diameter));
        ++result.count;
    }
    return result;
}

void writePipelineCounters(dao::Database& ps, const std::string& firstName, const std::string& secondName,
                           const PipelineFittings& fittings) {
    dao::Recordset rows(ps);
    // The names are bound in both orders to match the two halves of the condition. No mark is
    // asked for, so the supply and return rows both get the counters.
    rows.open(std::string("SELECT * FROM [") + kPipelineTable + "] " + pipelineRowsQuery(false),
              {firstName, secondName, secondName, firstName});
    // A column the table does not have is passed over without an error.
    auto set = [&rows](const char* field, int value) {
        const int index = rows.fieldIndex(field);
        if (index >= 0)
            rows.setValue(index, value);
    };
    for (; !rows.isEOF(); rows.moveNext()) {
        rows.edit();
        // A zero count is not written, so the field keeps the value it had before.
        for (std::size_t i = 0; i < fittings.size(); ++i)
            if (fittings[i].count != 0)
                set(kCounterFields[i], fittings[i].count);
        // Compensators, drain fittings and air vents carry their diameters.
        const std::pair<std::size_t, const char*> diameters[] = {
            {4, "Диаметр компенсаторов, условный, мм"},
            {1, "Диаметр дренажной арматуры,условный, мм"},
            {2, "Диаметр воздушников,условный, мм"},
        };
        for (const auto& [index, field] : diameters)
            if (fittings[index].count != 0 && fittings[index].diameter > 0)
                set(field, fittings[index].diameter);
        rows.update();
    }
}

std::string pipelineRowsQuery(bool oneMark) {
    // The caller binds four names, plus the mark when `oneMark` is set. The outer parentheses
    // matter because AND binds tighter than OR: without them the mark would restrict only the
    // reversed direction.
    std::string where = " WHERE (([Начальная камера]=? AND [Конечная камера]=?) OR ([Начальная камера]=? AND "
                        "[Конечная камера]=?))";
    if (oneMark)
        where += " AND [Признак трубопровода]=?";
    return where;
}

int writeStepTable(dao::Database& scratch, model::ElementRecord* first, const model::ElementRecord* second) {
    try {
        scratch.execute("DROP TABLE [VYD2]");
    } catch (const dao::DaoException&) {
        // there was none
    }
    scratch.execute(
        "CREATE TABLE [VYD2] (kod1 char(5), uzel1 char (25), kod2 char(5), uzel2 char (25), vyd_nom int)");
    int rows = 0;
    const model::ElementRecord* previous = nullptr;
    std::set<const model::ElementRecord*> passed;
    // The walk ends at `second`, at a repeated node or where no selected link leads on, so a
    // broken path leaves a shorter table. If `first` equals `second`, the table stays empty and
    // the result is 0.
    for (model::ElementRecord* node = first; node && node != second && passed.insert(node).second;) {
        model::ElementRecord* next = nullptr;
        for (model::LinkRef ref : model::linksOf(node))
            if (ref.other()->selected && ref.other() != previous && ref.link->selected) {
                next = ref.other();
                break;
            }
        if (!next)
            break;
        scratch.execute("INSERT INTO [VYD2] (kod1, uzel1, kod2, uzel2, vyd_nom) VALUES (?,?,?,?,1)",
                        {node->key.kod, node->key.uzel, next->key.kod, next->key.uzel});
        ++rows;
        previous = node;
        node = next;
    }
    return rows;
}

} // namespace pelta::operation
