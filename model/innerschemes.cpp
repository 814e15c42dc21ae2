// Default inner schemes of nodes: connection nodes standing for the
// neighbours outside, hub nodes with the owner's own key and valves between
// them; a three-way valve is sized from the standard catalogue. The whole
// default scheme is written in one SchemeWrite and entered into the shown
// graph after it has committed.

#include <cmath>
#include <limits>

#include "dbaccess/dbfile.h"
#include "dbaccess/fileutils.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tablescan.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/text/numtext.h"

namespace pelta::model {

namespace {

// The default layouts are drawn around this fixed point, whatever the owner's place on the outer
// scheme.
constexpr double kCentreX = 40000.0;
constexpr double kCentreY = -40000.0;
// Neighbours are put at this distance whatever their real one, so only their direction survives.
constexpr double kNeighbourSpan = 200.0;
constexpr double kMissingDiametr = 1000.0;
constexpr std::string_view kValveCatalogueTable = "V3_Клапан трехходовой стандартный";

// The index is not checked here; rowDiametr tests it against the list's size before calling.
std::string_view elementTableAt(int index) {
    return elementTableList()[static_cast<std::size_t>(index)].table;
}

// diametr of row `nomer` of the link's table; 1000 when the row or column is missing.
double rowDiametr(dbaccess::CDbFile& cursor, const SectionLink& link, std::int32_t nomer) {
    // A negative row number means the link has no row for that pipe. The index is tested here
    // because the table name is looked up from it below.
    if (nomer < 0 || link.elementIndex < 0 ||
        link.elementIndex >= static_cast<int>(elementTableList().size()))
        return kMissingDiametr;
    dao::SqlText select("SELECT * FROM ");
    select.table(elementTableAt(link.elementIndex)).sql(" WHERE ").field("nomer").sql(" = ").value(nomer);
    TableScan scan(cursor);
    if (!scan.Open(select) || !scan.HasRows() || scan.Column("diametr") < 0)
        return kMissingDiametr;
    return scan.Number(scan.Column("diametr"));
}

// "%g" keeps six significant digits, so 0.123456789 is stored as 0.123457. Used for link column
// values as well as for refusal texts.
std::string numberText(double value) {
    return text::formatC("%g", value);
}

} // namespace

// Resistance s in h = s * q^2: a loss of 8 at a flow of 2 gives 2. The sign of the loss is
// dropped, and zero flow yields 0 instead of a division by zero.
double resistanceOf(double headLoss, double flow) {
    return flow == 0.0 ? 0.0 : std::fabs(headLoss) / (flow * flow);
}

// Scans the distinct kv_s values and keeps the closest: for 5 with 4 and 6.3 on offer the
// distances are 1 and 1.3, so 4 wins. The comparison is strict, so of two equally near values the
// one read first stays. A catalogue that cannot be opened or read gives an empty result, not an
// exception.
std::optional<double> nearestStandardKvs(const std::string& cataloguePath, double value) {
    try {
        dao::Database catalogue;
        dao::OpenOptions options;
        options.readOnly = true;
        catalogue.open(cataloguePath, options);
        dbaccess::CDbFile cursor(catalogue);
        dao::SqlText select("SELECT DISTINCT ");
        select.field("kv_s").sql(" FROM ").table(kValveCatalogueTable);
        TableScan scan(cursor);
        if (!scan.Open(select))
            return std::nullopt;
        std::optional<double> nearest;
        // An upper limit as well as a start: a NaN or infinite `value` is never nearer than this,
        // so the result stays empty, as it does for a table with only null values.
        double distance = 1e10;
        for (; !scan.AtEnd(); scan.Next()) {
            const dao::Variant* kvs = scan.Value(0);
            if (!kvs || kvs->isNullish())
                continue;
            if (const double d = std::fabs(kvs->toDouble() - value); d < distance) {
                distance = d;
                nearest = kvs->toDouble();
            }
        }
        return nearest;
    } catch (const dao::DaoException&) {
        return std::nullopt;
    }
}

// Stores the plan's rows in one write, collecting their numbers, and then builds the same nodes
// and links in the graph with those numbers. A refused or failed write leaves the graph as it was.
// `alsoWrite` may be empty.
bool CSchemeModel::WriteInnerScheme(const ElementRecord& owner, const InnerSchemePlan& plan,
                                    const std::function<void(SchemeWrite&)>& alsoWrite) {
    if (!graph)
        return false;
    // Checked before anything is written, so a clash of keys costs no rollback. Only the current
    // graph is searched; with the scratch graph of FillInnerSchemeApart it is empty.
    for (const PlannedNode& node : plan.nodes)
        if (graph->FindNode(node.key))
            return Refuse("Внутренняя схема не построена: узел " + describeNodeKey(node.key) + " уже есть");
    // Rows of the inner scheme carry the owner reference.
    ElementRecord* const shown = currentSubnet;
    // currentSubnet needs a mutable record while `owner` is const, hence the local copy.
    ElementRecord ownerCopy = owner;
    currentSubnet = &ownerCopy;
    std::vector<std::int32_t> nodeRows, linkRows;
    const bool written =
        RunWrite("Внутренняя схема узла " + describeNodeKey(owner.key) + " не построена", ChangeKind::AddNode,
                 [&](SchemeWrite& write) {
                     // nodeRows[i] must be the row of plan.nodes[i], and likewise for links, so
                     // the lists start empty at each run of this body.
                     nodeRows.clear();
                     linkRows.clear();
                     for (const PlannedNode& node : plan.nodes)
                         nodeRows.push_back(AppendNodeRow(write, node.kind, node.key, node.position));
                     // The ends are temporary records built from the keys alone, because the graph
                     // has no nodes for them until the write is over.
                     for (const PlannedLink& link : plan.links) {
                         ElementRecord a(link.from), b(link.to);
                         linkRows.push_back(
                             AppendLinkRow(write, link.elementIndex, a, b, {}, link.diameter, link.pairs));
                     }
                     // Runs inside the same write, so its changes stand or fall with the rows of
                     // the scheme.
                     if (alsoWrite)
                         alsoWrite(write);
                 });
    // Put back before the result is looked at, so that neither return below leaves the model
    // pointing at the local copy.
    currentSubnet = shown;
    if (!written)
        return false;
    for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
        const PlannedNode& planned = plan.nodes[i];
        ElementRecord* node = graph->InsertNode(ElementRecord(planned.key));
        node->nodeClass = planned.kind;
        graph->SetNodePosition(node, planned.position.x, planned.position.y);
        // A node of the common pipe passes both tests and gets the same row as supply and return;
        // a single-pipe node gets just its own.
        if (planned.key.kind != kReturnPipe)
            node->supplyRow = nodeRows[i];
        if (planned.key.kind != kSupplyPipe)
            node->returnRow = nodeRows[i];
    }
    for (std::size_t i = 0; i < plan.links.size(); ++i) {
        const PlannedLink& planned = plan.links[i];
        // The ends were inserted by the loop above, so they are found by key. When no link comes
        // back, its row is stored but not entered into the graph.
        SectionLink* link =
            graph->GetOrAddLinkOfStored(graph->FindNode(planned.from), graph->FindNode(planned.to), {}, true);
        if (!link)
            continue;
        link->elementIndex = planned.elementIndex;
        // The pipe is that of the `from` end, or of the `to` end when `from` is common. The bypass
        // of a three-way valve goes from the return hub to the supply hub, so it counts as return
        // and only returnRow is set.
        const char32_t pipe = planned.from.kind == kCommonPipe ? planned.to.kind : planned.from.kind;
        if (pipe != kReturnPipe)
            link->supplyRow = linkRows[i];
        if (pipe != kSupplyPipe)
            link->returnRow = linkRows[i];
    }
    return true;
}

// Chooses the default scheme by the owner's class. False means that something already stands in
// the graph or that the building failed; no owner, or a consumer, is a success with nothing
// written.
bool CSchemeModel::FillEmptyInnerScheme(const ElementRecord* owner) {
    // Only an empty graph is filled, so an existing inner scheme is not drawn over.
    if (!graph || !graph->nodes().empty())
        return false;
    if (!owner)
        return true;
    switch (owner->nodeClass) {
    case PlainNode:
    case PumpStation:
        return BuildNodeInnerScheme(*owner);
    // True, not false: in a batch a false result would end the run over the remaining nodes.
    case RealConsumer:
    case GeneralConsumer:
        return true;
    case ThreeWayValve:
        return BuildValveInnerScheme(*owner);
    // Other classes get just two connection nodes with the owner's own key, supply and return, 200
    // apart and with no links between them.
    default: {
        InnerSchemePlan plan;
        plan.nodes.push_back({ConnectionNode,
                              makeNodeKey(owner->key.kod, owner->key.uzel, kSupplyPipe),
                              {kCentreX, kCentreY, 0}});
        plan.nodes.push_back({ConnectionNode,
                              makeNodeKey(owner->key.kod, owner->key.uzel, kReturnPipe),
                              {kCentreX, -39800.0, 0}});
        return WriteInnerScheme(*owner, plan, nullptr);
    }
    }
}

// Writes the default inner scheme of `owner` through a graph of its own, so
// the model's graph gets none of its nodes.
bool CSchemeModel::FillInnerSchemeApart(const ElementRecord& owner) {
    // Declared before the guard: locals are destroyed in reverse order, so the model gets its own
    // graph back before this one is gone.
    CNetworkGraph scratch(this);
    // Restores the pointer on an exception as well as on a return.
    struct Shown {
        CSchemeModel& scheme;
        CNetworkGraph* graph;
        ~Shown() { scheme.graph = graph; }
    } restore{*this, graph};
    // The scratch graph is empty, so FillEmptyInnerScheme goes ahead even while the model shows a
    // filled graph.
    graph = &scratch;
    return FillEmptyInnerScheme(&owner);
}

// The nodes must not be null. Each is built according to its own class, and the first failure
// skips the rest and hands false to the batch.
bool CSchemeModel::FillMixingNodeSchemes(const std::vector<ElementRecord*>& valves) {
    return RunWriteBatch("Внутренние схемы узлов смешения не созданы", ChangeKind::AddNode, [&] {
        for (ElementRecord* node : valves)
            if (!FillInnerSchemeApart(*node))
                return false;
        return true;
    });
}

// Deletion comes first, and a failed one skips the filling. Both run in one batch, so old and new
// rows are not handled as separate writes.
bool CSchemeModel::RebuildInnerScheme(const ElementRecord& owner) {
    return RunWriteBatch("Внутренняя схема узла " + describeNodeKey(owner.key) + " не восстановлена",
                         ChangeKind::AddNode,
                         [&] { return DeleteConnectedObjects(&owner) && FillInnerSchemeApart(owner); });
}

// Lays out a hub for each pipe of the owner, connection nodes around it for the neighbours, and a
// gate valve from each connection node to its hub. It also serves three-way valves that do not
// have exactly two links.
bool CSchemeModel::BuildNodeInnerScheme(const ElementRecord& owner) {
    const int linkTotal = CNetworkGraph::linkCount(&owner);
    // With more than two links the supply hub and the supply nodes of common-pipe neighbours move
    // 25 to the right of the return ones; otherwise both share their x.
    const double offset = linkTotal > 2 ? 25.0 : 0.0;
    const bool ownerSupply = owner.key.kind != kReturnPipe;
    const bool ownerReturn = owner.key.kind != kSupplyPipe;
    InnerSchemePlan plan;
    // The neighbour's kod and uzel with a chosen pipe. The valves below find their ends by this
    // same key.
    auto connection = [](const ElementRecord* neighbour, char32_t pipe) {
        return makeNodeKey(neighbour->key.kod, neighbour->key.uzel, pipe);
    };
    for (LinkRef ref : linksOf(&owner)) {
        const ElementRecord* far = ref.other();
        double dx = far->position.x - owner.position.x, dy = far->position.y - owner.position.y;
        // Turned into a unit vector: a neighbour at (300, 400) gives (0.6, 0.8), hence x 40120 and
        // y shifted by 160. A neighbour at the owner's very position keeps a zero vector and lands
        // on the centre without division by zero.
        if (const double length = std::hypot(dx, dy); length > 0) {
            dx /= length;
            dy /= length;
        }
        const double x = kCentreX + kNeighbourSpan * dx, y = kNeighbourSpan * dy;
        // A common-pipe neighbour gives up to two nodes, 100 apart in y, one for each pipe the
        // owner has. A single-pipe neighbour gives one, on the centre line between them.
        if (far->key.kind == kCommonPipe) {
            if (ownerSupply)
                plan.nodes.push_back(
                    {ConnectionNode, connection(far, kSupplyPipe), {x + offset, -40050.0 + y, 0}});
            if (ownerReturn)
                plan.nodes.push_back({ConnectionNode, connection(far, kReturnPipe), {x, -39950.0 + y, 0}});
        } else {
            plan.nodes.push_back({ConnectionNode, connection(far, far->key.kind), {x, kCentreY + y, 0}});
        }
    }
    const NodeKey supplyHub = makeNodeKey(owner.key.kod, owner.key.uzel, kSupplyPipe);
    const NodeKey returnHub = makeNodeKey(owner.key.kod, owner.key.uzel, kReturnPipe);
    if (ownerSupply)
        plan.nodes.push_back({PlainNode, supplyHub, {kCentreX + offset, -40050.0, 0}});
    if (ownerReturn)
        plan.nodes.push_back({PlainNode, returnHub, {kCentreX, -39950.0, 0}});
    // Nodes were planned by the pipes of the ends, while valves follow the rows of the link, so
    // each valve end has to be looked up.
    auto planned = [&](const NodeKey& key) {
        for (const PlannedNode& node : plan.nodes)
            if (node.key == key)
                return true;
        return false;
    };
    dbaccess::CDbFile cursor(schemeDb);
    for (LinkRef ref : linksOf(&owner)) {
        const SectionLink& link = *ref.link;
        const ElementRecord* far = ref.other();
        const double supplyDiametr = rowDiametr(cursor, link, link.supplyRow);
        const double returnDiametr = rowDiametr(cursor, link, link.returnRow);
        // Dropped when an end was not laid out: for a supply-only owner there is no return hub, so
        // the return valve of a two-pipe link is left out.
        auto valve = [&](const NodeKey& from, const NodeKey& hub, double diameter) {
            if (planned(from) && planned(hub))
                plan.links.push_back({from, hub, GateValve, diameter, {}});
        };
        // A link with a row for one pipe gets one valve: rows -1 and 7 give a return valve with
        // the diameter of row 7. With neither row it also counts as return, at the fallback
        // diameter. Two rows give two valves, each with its own diameter.
        if (link.supplyRow < 0 || link.returnRow < 0) {
            const bool supply = link.supplyRow >= 0;
            valve(connection(far, supply ? kSupplyPipe : kReturnPipe), supply ? supplyHub : returnHub,
                  supply ? supplyDiametr : returnDiametr);
        } else {
            valve(connection(far, kSupplyPipe), supplyHub, supplyDiametr);
            valve(connection(far, kReturnPipe), returnHub, returnDiametr);
        }
    }
    return WriteInnerScheme(owner, plan, nullptr);
}

// Sizes the valve from its flow and the catalogue, then plans seven nodes and six links: the
// supply goes through a pump, and a bypass joins the return hub to the supply hub. The refusals
// come before anything is written.
bool CSchemeModel::BuildValveInnerScheme(const ElementRecord& owner) {
    const std::string refusal = "Внутренняя схема клапана " + describeNodeKey(owner.key) + " не построена: ";
    // Defaults that hold when the row is not found; `read` below replaces them one at a time and
    // keeps the default for a missing column or a null.
    double u = 1.0, aTreb = 0.2, dPPot = 60000.0;
    const std::string_view table = nodeTableList()[ThreeWayValve].table;
    if (owner.supplyRow > 0) {
        dbaccess::CDbFile cursor(schemeDb);
        dao::SqlText select("SELECT * FROM ");
        select.table(table).sql(" WHERE ").field("nomer").sql(" = ").value(owner.supplyRow);
        TableScan scan(cursor);
        if (scan.Open(select) && scan.HasRows()) {
            auto read = [&](std::string_view column, double& value) {
                if (const int n = scan.Column(column); n >= 0 && scan.Value(n) && !scan.Value(n)->isNullish())
                    value = scan.Number(n);
            };
            read("u", u);
            read("A_treb", aTreb);
            read("dP_pot", dPPot);
        }
    }
    // Inlet and outlet from the flows of the first two links.
    std::optional<NodeKey> inlet, outlet;
    double largestDiametr = 0.0;
    int linkTotal = 0;
    dbaccess::CDbFile cursor(schemeDb);
    for (LinkRef ref : linksOf(&owner)) {
        ++linkTotal;
        const ElementRecord* far = ref.other();
        if (linkTotal <= 2) {
            // Turned so that a positive flow leaves the owner: a stored 12 seen from the other end
            // becomes -12 and makes that neighbour the inlet.
            const double flow = ref.end == 0 ? ref.link->supplyData.flow : -ref.link->supplyData.flow;
            // If the first link flows out, the second is the inlet whatever its sign. If the first
            // flows in, the second must flow out: -5 then 5 gives both ends, while -5 then 0 gives
            // no outlet and is refused below.
            if (outlet)
                inlet = far->key;
            else if (flow < 0)
                inlet = far->key;
            else if (flow > 0)
                outlet = far->key;
        }
        // A row without a diameter counts as 1000 here, so the fallback can become the largest.
        // The result is used for all six links.
        if (ref.link->supplyRow >= 0)
            largestDiametr = std::max(largestDiametr, rowDiametr(cursor, *ref.link, ref.link->supplyRow));
    }
    // Tested before the refusals, so a valve with another number of links gets the plain scheme
    // even when its A_treb or flows would not do.
    if (linkTotal != 2)
        return BuildNodeInnerScheme(owner);
    // Both ends are excluded because 1 / A_treb - 1 is a divisor below: 1 would make it zero.
    // Written as a negation so that NaN is refused too.
    if (!(aTreb > 0.0 && aTreb < 1.0))
        return Refuse(refusal + "доля A_treb должна быть больше 0 и меньше 1 (" + numberText(aTreb) + ")");
    if (!inlet || !outlet)
        return Refuse(refusal + "по расходам в линиях не найдены вход и выход");
    const std::string cataloguePath =
        standardCataloguePath.empty() ? dbaccess::programFilePath("СтандОбор.mdb") : standardCataloguePath;

    const double g = owner.links.link->supplyData.flow;
    // An A_treb of 0.2 makes the inner divisor 4, so a quarter of the scaled dP_pot goes under the
    // root. The last factor raises the result by a tenth before the catalogue is searched.
    const double kvCalc =
        g * 1000.0 * 100.0 / (std::sqrt(dPPot * 1e4 / (1.0 / aTreb - 1.0) * 0.1) * 1000.0) * 1.1;
    const std::optional<double> kvs = nearestStandardKvs(cataloguePath, kvCalc);
    // Zero must not pass, since the next step divides by kv_s. The same refusal covers a catalogue
    // that could not be read.
    if (!kvs || *kvs <= 0.0)
        return Refuse(refusal + "нет стандартных значений kv_s в таблице \"" +
                      std::string(kValveCatalogueTable) + "\" (" + cataloguePath + ")");
    // Uses the catalogue's value, not the computed one: a flow of 10 and kv_s of 4 give 0.1 *
    // 2500^2 = 625000, which adds 62.5 to the pump head.
    const double dPv = 0.1 * std::pow(g * 1000.0 / *kvs, 2);
    const double pumpHead = (dPv + dPPot * 1e4) * 0.0001;
    // The two differ only by the factor u under the logarithm, so at u = 1 they are equal.
    const double hA = 0.25 * std::log(54.64480874316939918 / (u + 1.0)) * dPv * 0.00010193679918450561;
    const double hB = 0.25 * std::log(54.64480874316939918 * u / (u + 1.0)) * dPv * 0.00010193679918450561;
    // Splits the flow in the ratio 1 : u, the parts adding up to g: 10 with u = 3 gives 2.5 and
    // 7.5.
    const double ga = g / (u + 1.0);
    const double gb = g * u / (u + 1.0);
    const double dH = owner.headSupply - owner.headReturn;
    // s1 goes to the return valve at the inlet and s2 to the supply valve there, both for the flow
    // ga; s3 goes to the bypass for gb.
    const double s1 = resistanceOf(dH + hB - hA, ga);
    const double s2 = resistanceOf(hA, ga);
    const double s3 = resistanceOf(hB, gb);

    auto keyWith = [](const NodeKey& key, char32_t pipe) { return makeNodeKey(key.kod, key.uzel, pipe); };
    // The pipe of the neighbour's own key is replaced, so inlet and outlet get a supply and a
    // return node each.
    const NodeKey inletSupply = keyWith(*inlet, kSupplyPipe), inletReturn = keyWith(*inlet, kReturnPipe);
    const NodeKey outletSupply = keyWith(*outlet, kSupplyPipe), outletReturn = keyWith(*outlet, kReturnPipe);
    const NodeKey supplyHub = keyWith(owner.key, kSupplyPipe), returnHub = keyWith(owner.key, kReturnPipe);
    const NodeKey pumpNode = makeNodeKey(owner.key.kod, "НС", kSupplyPipe);
    InnerSchemePlan plan;
    plan.nodes = {{ConnectionNode, inletSupply, {39800.0, -40000.0, 0}},
                  {ConnectionNode, inletReturn, {39800.0, -39900.0, 0}},
                  {PlainNode, supplyHub, {40000.0, -40000.0, 0}},
                  {PlainNode, returnHub, {40000.0, -39900.0, 0}},
                  {ConnectionNode, outletSupply, {40200.0, -40000.0, 0}},
                  {ConnectionNode, outletReturn, {40200.0, -39900.0, 0}},
                  {PlainNode, pumpNode, {40100.0, -40000.0, 0}}};
    const double d = largestDiametr;
    plan.links = {{inletSupply, supplyHub, GateValve, d, {{"sopr", numberText(s2)}}},
                  {inletReturn, returnHub, GateValve, d, {{"sopr", numberText(s1)}}},
                  {supplyHub, pumpNode, PumpUnit, d, {{"h", numberText(pumpHead)}}},
                  {pumpNode, outletSupply, GateValve, d, {}},
                  {returnHub, outletReturn, GateValve, d, {}},
                  {returnHub, supplyHub, GateValve, d, {{"sopr", numberText(s3)}}}};
    // The chosen kv_s and the flow go into the valve's own row in the same write as the scheme, so
    // the two are stored together or not at all.
    return WriteInnerScheme(owner, plan, [&](SchemeWrite& write) {
        if (owner.supplyRow > 0)
            write.update(table, {{"Gmax", dao::Variant(g)}, {"kv_s", dao::Variant(*kvs)}},
                         {{"nomer", dao::Variant(owner.supplyRow)}});
    });
}

} // namespace pelta::model
