// Node renaming in the element tables: every row that names a node by code
// and name follows a rename or a moved link end. The statements carry the
// names as bound values; tables and columns come from the fixed lists.

#include "model/networktables.h"
#include "model/schememodel.h"

namespace pelta::model {

namespace {

dao::Variant text(const std::string& value) {
    return dao::Variant(value);
}

dao::Variant pipe(const NodeKey& key) {
    return dao::Variant(pipeText(key.kind));
}

bool isConsumer(int nodeClass) {
    return nodeClass == RealConsumer || nodeClass == GeneralConsumer;
}

// Classes whose inner scheme holds connection nodes named after their neighbours.
bool hasNeighbourConnections(int nodeClass) {
    return nodeClass == PlainNode || nodeClass == PumpStation || nodeClass == ThreeWayValve;
}

constexpr std::string_view kLocalResistances = "Местные сопротивления участка трубопровода";

// The owner columns of the rows of `owner`'s inner scheme: kod_p and uzel_p.
std::vector<ColumnMatch> ownedBy(const NodeKey& owner) {
    return {{"kod_p", text(owner.kod)}, {"uzel_p", text(owner.uzel)}};
}

// "kod_p, uzel_p of the rows owned by `from` become those of `to`".
void moveOwner(SchemeWrite& write, std::string_view table, const NodeKey& from, const NodeKey& to) {
    // Once this has run, ownedBy(from) no longer matches the moved rows, so an update that selects
    // them by the old owner has to come before it, and a later one must use the new owner.
    write.update(table, {{"kod_p", text(to.kod)}, {"uzel_p", text(to.uzel)}}, ownedBy(from));
}

// Link rows at the loaded level whose end `end` ("1" or "2") is the renamed node.
void renameLinkEnds(SchemeWrite& write, std::string_view table, const ElementRecord* subnet,
                    const NodeKey& from, const NodeKey& to, bool secondEnd) {
    const std::string_view kod = secondEnd ? "kod2" : "kod1";
    const std::string_view uzel = secondEnd ? "uzel2" : "uzel1";
    const std::string_view pr = secondEnd ? "pr2" : "pr1";
    // A node on one pipe is matched with its pipe column too, so renaming the "П" node leaves link
    // ends on "О" alone. A node common to both pipes is matched by code and name only, and the
    // pipe column of its rows is neither tested nor changed.
    const bool onePipe = from.kind != kCommonPipe;
    std::vector<ColumnValue> set{{kod, text(to.kod)}, {uzel, text(to.uzel)}};
    if (onePipe)
        set.push_back({pr, pipe(to)});
    std::vector<ColumnMatch> where{{kod, text(from.kod)}, {uzel, text(from.uzel)}};
    if (onePipe)
        where.push_back({pr, pipe(from)});
    // A table without owner columns holds rows of the network itself only.
    const bool owned = write.hasColumn(table, "kod_p");
    // Inside a loaded inner scheme the owner's code, name and pipe narrow the update to that
    // scheme, and a table without owner columns has nothing to change there. At network level the
    // owner columns are matched with no value instead, which keeps rows of inner schemes that use
    // the same node name out of the update.
    if (subnet) {
        if (!owned)
            return;
        where.push_back({"kod_p", text(subnet->key.kod)});
        where.push_back({"uzel_p", text(subnet->key.uzel)});
        where.push_back({"pr_p", pipe(subnet->key)});
    } else if (owned) {
        where.push_back({"kod_p", std::nullopt});
        where.push_back({"uzel_p", std::nullopt});
    }
    write.update(table, set, where);
}

} // namespace

// Renames a node within the inner scheme of one owner: its row among the connection nodes, then
// the element rows that end at it. The owner columns stay as they are, and rows under other owners
// are not touched. Only code and name are written; the kinds of the two keys play no part.
void renameInSubnet(SchemeWrite& write, const NodeKey& owner, const NodeKey& oldKey, const NodeKey& newKey) {
    auto where = [&](std::string_view kod, std::string_view uzel) {
        std::vector<ColumnMatch> match = ownedBy(owner);
        match.push_back({kod, text(oldKey.kod)});
        match.push_back({uzel, text(oldKey.uzel)});
        return match;
    };
    write.update(nodeTableList()[ConnectionNode].table,
                 {{"kod", text(newKey.kod)}, {"uzel", text(newKey.uzel)}}, where("kod", "uzel"));
    // The node may stand at either end of an element, so each end has its own update; one combined
    // condition would match only rows with the node at both ends.
    for (const ElementTableEntry& entry : elementTableList()) {
        write.update(entry.table, {{"kod1", text(newKey.kod)}, {"uzel1", text(newKey.uzel)}},
                     where("kod1", "uzel1"));
        write.update(entry.table, {{"kod2", text(newKey.kod)}, {"uzel2", text(newKey.uzel)}},
                     where("kod2", "uzel2"));
    }
}

// Writes the rename to the database first and rekeys the graph only after that succeeds, so a
// failed write leaves the graph under the old key, in step with the rows. Equal keys count as
// success without any write, and a key already taken in the graph is refused before the database
// is touched.
bool CSchemeModel::RenameNode(ElementRecord* node, const NodeKey& oldKey, const NodeKey& newKey) {
    if (!node)
        return false;
    if (oldKey == newKey)
        return true;
    if (graph && graph->FindNode(newKey))
        return Refuse("Узел " + describeNodeKey(oldKey) + " не переименован: узел " +
                      describeNodeKey(newKey) + " уже есть в схеме");
    if (!RunWrite("Узел " + describeNodeKey(oldKey) + " не переименован", std::nullopt,
                  [&](SchemeWrite& write) { RenameNodeRows(write, *node, oldKey, newKey); }))
        return false;
    if (graph)
        graph->RekeyNode(oldKey, newKey);
    return true;
}

// Works from the narrowest match to the widest: the node's own rows by row number, then its inner
// scheme by owner, then the links on the loaded level, and last the inner schemes of its
// neighbours. The graph is only read here; the caller rekeys it afterwards, so links and
// neighbours are still found under the old key.
void CSchemeModel::RenameNodeRows(SchemeWrite& write, const ElementRecord& record, const NodeKey& oldKey,
                                  const NodeKey& newKey) {
    const ElementRecord* node = &record;
    const int nodeClass = node->nodeClass;
    const bool consumer = isConsumer(nodeClass);
    // Rows in these tables are addressed by the row number kept in the record, not by name; -1
    // means the node has no row there and the table is skipped below.
    const std::array<std::pair<std::string_view, std::int32_t>, 4> ownRows{{
        {"Узел с заданным напором", node->fixedHeadRow},
        {"Объекты с измеряемыми параметрами", node->measuredRow},
        {"Прибор учета тепловой энергии", node->meterRow},
        {"Узел подпитки", node->makeupRow},
    }};
    const std::array<std::int32_t, 2> nodeRows{node->supplyRow, node->returnRow};
    std::vector<NodeKey> neighbourOwners;
    // Only direct neighbours of the listed classes are collected; consumers and heat sources are
    // passed over. A neighbour joined by two links is listed twice, and its second pass finds the
    // rows already renamed.
    for (LinkRef ref : linksOf(node))
        if (const ElementRecord* other = ref.other(); other && hasNeighbourConnections(other->nodeClass))
            neighbourOwners.push_back(other->key);
    const ElementRecord* subnet = currentSubnet;
    const ColumnValue newKod{"kod", text(newKey.kod)};
    const ColumnValue newUzel{"uzel", text(newKey.uzel)};
    // The node's own rows in its table.
    if (nodeClass >= 0 && nodeClass < static_cast<int>(nodeTableList().size()))
        for (const std::int32_t row : nodeRows)
            if (row != -1)
                write.update(nodeTableList()[nodeClass].table, {newKod, newUzel},
                             {{"nomer", dao::Variant(row)}});
    // Its inner scheme: elements take the new code, the rows the new owner,
    // and (but in a consumer) rows that end at the node itself its new name.
    for (const ElementTableEntry& entry : elementTableList()) {
        // Both ends must take the new code before moveOwner runs, because the condition selects
        // rows by the old owner. Uzel is left alone here: the other nodes of the inner scheme
        // share the owner's code but have names of their own.
        for (const bool second : {false, true}) {
            const std::string_view kod = second ? "kod2" : "kod1";
            std::vector<ColumnMatch> where = ownedBy(oldKey);
            where.push_back({kod, text(oldKey.kod)});
            write.update(entry.table, {{kod, text(newKey.kod)}}, where);
        }
        moveOwner(write, entry.table, oldKey, newKey);
        if (!consumer)
            for (const bool second : {false, true}) {
                const std::string_view kod = second ? "kod2" : "kod1";
                const std::string_view uzel = second ? "uzel2" : "uzel1";
                std::vector<ColumnMatch> where = ownedBy(newKey);
                where.push_back({kod, text(oldKey.kod)});
                where.push_back({uzel, text(oldKey.uzel)});
                write.update(entry.table, {{kod, text(newKey.kod)}, {uzel, text(newKey.uzel)}}, where);
            }
    }
    for (const NodeTableEntry& entry : nodeTableList()) {
        // The same order as for the elements: the code changes while the rows still carry the old
        // owner, then the owner moves.
        std::vector<ColumnMatch> where = ownedBy(oldKey);
        where.push_back({"kod", text(oldKey.kod)});
        write.update(entry.table, {newKod}, where);
        moveOwner(write, entry.table, oldKey, newKey);
        if (!consumer) {
            std::vector<ColumnMatch> self = ownedBy(newKey);
            self.push_back({"kod", text(oldKey.kod)});
            self.push_back({"uzel", text(oldKey.uzel)});
            write.update(entry.table, {newKod, newUzel}, self);
        }
    }
    // These tables are not in the fixed node and element lists, so the loops above have not
    // reached them and their owner columns are moved separately.
    for (const std::string_view table :
         {"Узел подпитки", "Водоразборный прибор", "Объекты с измеряемыми параметрами"})
        moveOwner(write, table, oldKey, newKey);
    // Selected by row number alone, so these updates do not depend on whether the owner columns
    // have been moved yet.
    for (const auto& [table, row] : ownRows)
        if (row != -1)
            write.update(table, {newKod, newUzel}, {{"nomer", dao::Variant(row)}});
    moveOwner(write, "Узел с заданным напором", oldKey, newKey);
    // Links that end at the node, on the level the model has loaded.
    std::vector<std::string_view> linkTables{kLocalResistances};
    for (const ElementTableEntry& entry : elementTableList())
        linkTables.push_back(entry.table);
    for (const std::string_view table : linkTables) {
        // One call for each end: for a link from A to B, renaming A changes the row in the first
        // call, renaming B in the second.
        renameLinkEnds(write, table, subnet, oldKey, newKey, false);
        renameLinkEnds(write, table, subnet, oldKey, newKey, true);
    }
    // Connection nodes and element ends named after the node inside its neighbours.
    for (const NodeKey& owner : neighbourOwners) {
        // The owner's pipe is part of the match, so a neighbour on the supply pipe does not draw
        // in rows owned by its namesake on the return pipe.
        std::vector<ColumnMatch> inNeighbour{
            {"kod_p", text(owner.kod)}, {"uzel_p", text(owner.uzel)}, {"pr_p", pipe(owner)}};
        // The column names are parameters because one condition serves a node's own name, either
        // end of an element and the control point of a regulator.
        auto named = [&](std::string_view kod, std::string_view uzel) {
            std::vector<ColumnMatch> match{{kod, text(oldKey.kod)}, {uzel, text(oldKey.uzel)}};
            match.insert(match.end(), inNeighbour.begin(), inNeighbour.end());
            return match;
        };
        for (const NodeTableEntry& entry : nodeTableList())
            write.update(entry.table, {newKod, newUzel}, named("kod", "uzel"));
        for (const ElementTableEntry& entry : elementTableList()) {
            write.update(entry.table, {{"kod1", text(newKey.kod)}, {"uzel1", text(newKey.uzel)}},
                         named("kod1", "uzel1"));
            write.update(entry.table, {{"kod2", text(newKey.kod)}, {"uzel2", text(newKey.uzel)}},
                         named("kod2", "uzel2"));
        }
        // Pressure regulators whose control point is the node.
        write.update(elementTableList()[PressureRegulator].table,
                     {{"uzu_k", text(newKey.kod)}, {"uzu", text(newKey.uzel)}}, named("uzu_k", "uzu"));
    }
}

// Moves one end of a link from oldEnd to newEnd while the far end stays. The rows are written
// first; if that fails the graph keeps the old link. On success the link is freed and a new one
// made, so the caller must not use `ref` or its link afterwards.
bool CSchemeModel::RenameLinkEnd(ElementRecord* oldEnd, ElementRecord* newEnd, LinkRef ref) {
    if (!oldEnd || !newEnd || !ref || !graph)
        return false;
    SectionLink* link = ref.link;
    const bool oldIsFirst = link->end[0] == oldEnd;
    ElementRecord* farEnd = link->end[oldIsFirst ? 1 : 0];
    // The index picks the table from the list, so a link without a valid element index is turned
    // away before anything is written.
    if (link->elementIndex < 0 || link->elementIndex >= static_cast<int>(elementTableList().size()))
        return false;
    const std::string_view table = elementTableList()[link->elementIndex].table;
    const NodeKey from = oldEnd->key;
    const NodeKey to = newEnd->key;
    const NodeKey far = farEnd->key;

    const bool written = RunWrite(
        "Конец линии " + describeNodeKey(from) + " не перенесён", std::nullopt, [&](SchemeWrite& write) {
            // Rows of the network itself only: an inner scheme's rows stay.
            auto rows = [&](const NodeKey& first, const NodeKey& second) {
                // Both ends have to match, so other links of the old node keep their end.
                return std::vector<ColumnMatch>{{"kod_p", std::nullopt},    {"uzel_p", std::nullopt},
                                                {"kod1", text(first.kod)},  {"uzel1", text(first.uzel)},
                                                {"kod2", text(second.kod)}, {"uzel2", text(second.uzel)}};
            };
            // A row may store the link in either direction, so both are tried. Moving A of the
            // link A-B to C turns a row (A, B) into (C, B), or a row (B, A) into (B, C).
            write.update(table, {{"kod1", text(to.kod)}, {"uzel1", text(to.uzel)}}, rows(from, far));
            write.update(table, {{"kod2", text(to.kod)}, {"uzel2", text(to.uzel)}}, rows(far, from));
        });
    if (!written)
        return false;

    // Shape, element index and row numbers are copied out now because the link is gone after
    // unlinkAndFreeLink.
    dbaccess::MapShape shape = link->shape;
    // The new link is created with newEnd first. If the old end was second, the points ran from
    // the far end, and unreversed they would lie the wrong way round.
    if (!oldIsFirst)
        std::reverse(shape.points.begin(), shape.points.end());
    const int elementIndex = link->elementIndex;
    const std::int32_t supplyRow = link->supplyRow;
    const std::int32_t returnRow = link->returnRow;
    graph->unlinkAndFreeLink(ref);
    if (SectionLink* moved = graph->GetOrAddLink(newEnd, farEnd, shape, false)) {
        moved->elementIndex = elementIndex;
        moved->supplyRow = supplyRow;
        moved->returnRow = returnRow;
    }
    return true;
}

} // namespace pelta::model
