// Separating common rows into a supply and a return row, inserting a node
// into a line and joining the two lines of a transit node. Each operation is
// one SchemeWrite; the graph follows only after it has committed.

#include <cmath>
#include <set>

#include "dbaccess/dbfile.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "platform/dao/recordset.h"

namespace pelta::model {

namespace {

// An index outside the element list, such as the -1 of a link without a kind, gives an empty name.
// openRow refuses an empty name by throwing, while SplitLinkRow and InsertNodeIntoLink test for it
// before they start a write.
std::string_view elementTable(int elementIndex) {
    return elementIndex >= 0 && elementIndex < static_cast<int>(elementTableList().size())
               ? elementTableList()[static_cast<std::size_t>(elementIndex)].table
               : std::string_view();
}

// Opens `table` and moves to the row `nomer`; refused when either fails.
void openRow(dbaccess::CDbFile& child, std::string_view table, std::int32_t nomer) {
    // Both failures are thrown, so this belongs inside a RunWrite callback: the exception ends the
    // callback before any later step of the same write runs.
    if (table.empty() || !child.OpenRecordset(table, false, false))
        throw WriteRefused("таблица \"" + std::string(table) + "\" не открывается");
    if (!child.GetRecordset()->findFirst("[nomer] = ?", {dao::Variant(nomer)}))
        throw WriteRefused("в таблице \"" + std::string(table) + "\" нет строки " + std::to_string(nomer));
}

// Stores the row prepared in `child` and returns its key, read as the database's last inserted row
// id. That id belongs to this row only if AddNew came before and no other insert runs between
// Update and the read.
std::int32_t storeRow(SchemeWrite& write, dbaccess::CDbFile& child) {
    write.countRowWrite();
    child.Update();
    return static_cast<std::int32_t>(write.database().lastInsertRowId());
}

void deleteRow(SchemeWrite& write, std::string_view table, std::int32_t nomer) {
    dao::SqlText statement("DELETE FROM ");
    statement.table(table).sql(" WHERE ").field("nomer").sql(" = ").value(nomer);
    write.execute(statement);
}

// Columns of a line row that a joined line sets itself.
const std::set<std::string> kRowOwnColumns{"nomer", "kod1",  "uzel1",   "pr1",      "kod2",
                                           "uzel2", "pr2",   "kod_p",   "uzel_p",   "pr_p",
                                           "coord", "dlina", "mestnoe", "operator", "date_archives"};

// An empty field counts as 0, so the length and resistance sums need no case of their own for it.
double numberOr0(const dao::Variant& value) {
    return value.isNullish() ? 0.0 : value.toDouble();
}

} // namespace

// Replaces one common row by two copies that differ in the pipe letter of their node keys, and
// returns the new keys, supply first. With `twoEnds` the keys of ends 1 and 2 are re-lettered, as
// a line row needs; otherwise the single key 0 of a node row. The old `nomer` is gone afterwards,
// so a caller must replace it wherever it is held, but not before the write has committed.
std::pair<std::int32_t, std::int32_t> CSchemeModel::SplitCommonRow(SchemeWrite& write, std::string_view table,
                                                                   std::int32_t nomer, bool twoEnds) {
    dbaccess::CDbFile child(schemeDb);
    openRow(child, table, nomer);
    // The saved fields fill both new rows below, so they are taken while the cursor still stands
    // on the common row.
    child.SaveRecord();
    std::array<std::int32_t, 2> rows{};
    const std::array<char32_t, 2> pipes{kSupplyPipe, kReturnPipe};
    for (std::size_t i = 0; i < 2; ++i) {
        std::string kod, uzel, pr;
        child.AddNew();
        child.RestoreRecord();
        for (const int set : twoEnds ? std::vector<int>{1, 2} : std::vector<int>{0}) {
            // Code and node name are read from the restored copy and put back unchanged; the
            // letter read into `pr` is dropped in favour of the pipe's own.
            child.GetNodeKey(set, kod, uzel, pr);
            child.SetNodeKey(set, kod, uzel, pipeText(pipes[i]));
        }
        rows[i] = storeRow(write, child);
    }
    // The source row goes last, once both copies are stored. For example, row 7 becomes rows 20
    // and 21, and the result is {20, 21}.
    deleteRow(write, table, nomer);
    return {rows[0], rows[1]};
}

// Applies to a link whose two pipes share one row. A link with separate rows, or with no supply
// row, gives false and nothing is written.
bool CSchemeModel::SplitLinkCommonRow(SectionLink* link) {
    if (!link || link->supplyRow < 0 || link->supplyRow != link->returnRow)
        return false;
    // The new keys wait here until RunWrite reports success, so a failed write leaves the link
    // pointing at its old row, which is then still in the table.
    std::pair<std::int32_t, std::int32_t> rows;
    if (!RunWrite("Линия не разделена на подачу и обратку", std::nullopt, [&](SchemeWrite& write) {
            rows = SplitCommonRow(write, elementTable(link->elementIndex), link->supplyRow, true);
        }))
        return false;
    std::tie(link->supplyRow, link->returnRow) = rows;
    return true;
}

bool CSchemeModel::SplitNodeCommonRow(ElementRecord* node) {
    // The class is checked against the table list because it is used below as an index into that
    // list.
    if (!node || node->supplyRow < 0 || node->supplyRow != node->returnRow || node->nodeClass < 0 ||
        node->nodeClass >= static_cast<int>(nodeTableList().size()))
        return false;
    std::pair<std::int32_t, std::int32_t> rows;
    if (!RunWrite("Узел не разделен на подачу и обратку", std::nullopt, [&](SchemeWrite& write) {
            rows = SplitCommonRow(write, nodeTableList()[static_cast<std::size_t>(node->nodeClass)].table,
                                  node->supplyRow, false);
        }))
        return false;
    std::tie(node->supplyRow, node->returnRow) = rows;
    return true;
}

// Writes `shape` as the drawing of the return pipe alone. A null link or one without a kind counts
// as nothing to do and gives true; a link without a return row gives false. The points held by the
// link in the graph are not changed here.
bool CSchemeModel::SetReturnPipeCoord(LinkRef ref, const dbaccess::MapShape& shape) {
    if (!ref)
        return true;
    SectionLink* link = ref.link;
    if (link->returnRow < 0)
        return false;
    if (link->elementIndex < 0)
        return true;
    const std::string_view table = elementTable(link->elementIndex);
    std::pair<std::int32_t, std::int32_t> rows{link->supplyRow, link->returnRow};
    if (!RunWrite("Координаты обратной линии не записаны", std::nullopt, [&](SchemeWrite& write) {
            // With a common row the supply pipe would take the new drawing too, so the row is
            // separated first in the same write. After that `rows.second` names the new return
            // row, and the update goes there.
            if (rows.first == rows.second)
                rows = SplitCommonRow(write, table, rows.first, true);
            write.update(table, {{"coord", dao::Variant(shape.FormatPoints(rotation))}},
                         {{"nomer", dao::Variant(rows.second)}});
        }))
        return false;
    std::tie(link->supplyRow, link->returnRow) = rows;
    return true;
}

// Moves the return side of a plain node and leaves its supply row where it was. Nodes of another
// class, or with one of the two rows missing, are saved as a whole through SaveNodeRows.
bool CSchemeModel::MoveReturnNode(ElementRecord* node, const dbaccess::MapPoint& position) {
    if (!node)
        return true;
    if (node->nodeClass != PlainNode || node->supplyRow < 0 || node->returnRow < 0)
        return SaveNodeRows(node, position);
    // Both numbers are 0 or more at this point, so this test catches the case where both are 0: no
    // row to move, and no write is started.
    if (node->supplyRow < 1 && node->returnRow < 1)
        return true;
    // A common node is separated first, with every line on it.
    if (!RunWrite("Обратный узел " + describeNodeKey(node->key) + " не перемещен", ChangeKind::MoveNode,
                  [&](SchemeWrite& write) {
                      std::int32_t returnRow = node->returnRow;
                      if (node->supplyRow == node->returnRow) {
                          for (LinkRef ref : linksOf(node))
                              if (ref.link->supplyRow >= 0 && ref.link->supplyRow == ref.link->returnRow)
                                  SplitCommonRow(write, elementTable(ref.link->elementIndex),
                                                 ref.link->supplyRow, true);
                          // The second key of the pair is the return row. The supply copy keeps
                          // the old coordinates, since the update below names this row alone.
                          returnRow =
                              SplitCommonRow(write, nodeTableList()[PlainNode].table, node->supplyRow, false)
                                  .second;
                      }
                      // The tables hold coordinates without the view's rotation, so the rotation
                      // is taken off before x and y are stored.
                      const dbaccess::MapPoint stored = rotation.unrotatePoint(position.x, position.y);
                      write.update(nodeTableList()[PlainNode].table,
                                   {{"x", dao::Variant(stored.x)}, {"y", dao::Variant(stored.y)}},
                                   {{"nomer", dao::Variant(returnRow)}});
                  }))
        return false;
    // The separated rows make new nodes and links: the network is read again.
    DeleteSecondGraph();
    // This invalidates pointers into the old network, `node` included, so a caller must look its
    // nodes up again. The result returned is that of the reading; the move itself is already
    // committed by then.
    FreeNetwork();
    return LoadNetwork(nullptr);
}

// Shares a length between two halves in proportion to their drawn lengths, the first rounded to
// 0.1 and the second taking the rest, so the sum is kept. For 100 with drawn parts 1 and 2 the
// share is 1/3, giving 33.3 and 66.7. With nothing drawn the share is one half.
SplitLengths splitLengths(double length, double firstDrawn, double secondDrawn) {
    const double drawn = firstDrawn + secondDrawn;
    const double share = drawn > 0 ? firstDrawn / drawn : 0.5;
    SplitLengths halves;
    halves.first = std::round(length * share * 10.0) / 10.0;
    halves.second = length - halves.first;
    // A length kept to 0.1 m leaves a rest of 0.1 m, without the subtraction's last digits.
    const double tenths = std::round(halves.second * 10.0) / 10.0;
    // Only the noise of the subtraction is removed. A length of 10.25 split evenly gives 5.1 and
    // 5.15; the nearest tenth is about 0.05 away from 5.15, so the rest stays as it is.
    if (std::fabs(tenths - halves.second) < 1e-9)
        halves.second = tenths;
    return halves;
}

namespace {

// The drawn length from `from` through `points` to `to`.
double drawnLength(const dbaccess::MapPoint& from, const std::vector<dbaccess::MapPoint>& points,
                   const dbaccess::MapPoint& to) {
    // Adds up the straight segments: from (0, 0) through (3, 4) to (3, 10) it is 5 + 6 = 11.
    // Without points the loop adds nothing and the distance between the two ends remains.
    double length = 0;
    dbaccess::MapPoint last = from;
    for (const dbaccess::MapPoint& point : points) {
        length += std::hypot(point.x - last.x, point.y - last.y);
        last = point;
    }
    return length + std::hypot(to.x - last.x, to.y - last.y);
}

} // namespace

// Turns one line row into two that meet at the node `key`: the existing row is cut short to end
// there, and an appended copy runs on from there. Returns the key of the copy; the first half
// keeps the key `row`. `first` and `second` receive the intermediate points of the halves, without
// the new node's own position.
std::int32_t CSchemeModel::SplitLinkRowIn(SchemeWrite& write, std::string_view table, std::int32_t row,
                                          const NodeKey& key, const SplitPlace& place,
                                          dbaccess::MapShape& first, dbaccess::MapShape& second) {
    first.RemoveAll();
    second.RemoveAll();
    dbaccess::CDbFile child(schemeDb);
    openRow(child, table, row);
    // The new node lies on the segment the last hit test passed, counted
    // from the row's first end.
    std::string coord;
    child.GetCoordText(coord);
    dbaccess::MapShape points;
    points.ParsePoints(coord, rotation);
    // Segment 1 runs from the first end to the first point, so segment n has n - 1 points before
    // it. With 4 points and segment 3, two go to each half; with segment 1, all go to the second.
    // The index is state of the graph, so no other hit test may run between picking the place and
    // this call.
    const std::size_t before =
        static_cast<std::size_t>(std::max(graph ? graph->lastSegmentIndex() - 1 : 0, 0));
    for (std::size_t i = 0; i < points.points.size(); ++i)
        (i < before ? first : second).points.push_back(points.points[i]);
    // The halves share the length as they share the drawing; the local
    // resistances stay with the first half.
    const int lengthColumn = child.FindField("dlina");
    // FindField counts columns from 1 while the recordset counts from 0, hence the - 1 below. A
    // number not above 0 means that the table lacks the column, and its step is skipped.
    const int resistanceColumn = child.FindField("mestnoe");
    dao::Recordset& values = *child.GetRecordset();
    // Computed before the edit, while the row still holds its full length. The drawn parts include
    // the stretches up to and from the new node.
    const SplitLengths lengths =
        splitLengths(lengthColumn > 0 ? numberOr0(values.value(lengthColumn - 1)) : 0.0,
                     drawnLength(place.firstEnd, first.points, place.at),
                     drawnLength(place.at, second.points, place.secondEnd));
    // The copy for the second half is taken from the untouched row. Saved after the edit, it would
    // carry the new node as its far end and the shortened length.
    child.SaveRecord();
    child.Edit();
    child.SetNodeKey(2, key.kod, key.uzel, pipeText(key.kind));
    child.SetFieldText(child.FindField("coord"), first.FormatPoints(rotation));
    if (lengthColumn > 0)
        values.setValue(lengthColumn - 1, dao::Variant(lengths.first));
    write.countRowWrite();
    child.Update();
    child.AddNew();
    child.RestoreRecord();
    // The restored row brings the original second end with it, so only the first end has to be
    // moved to the new node.
    child.SetNodeKey(1, key.kod, key.uzel, pipeText(key.kind));
    child.SetFieldText(child.FindField("coord"), second.FormatPoints(rotation));
    if (lengthColumn > 0)
        values.setValue(lengthColumn - 1, dao::Variant(lengths.second));
    // The restored copy also brought the whole resistance along; left in place, it would count
    // twice over the two halves.
    if (resistanceColumn > 0)
        values.setValue(resistanceColumn - 1, dao::Variant(0.0));
    return storeRow(write, child);
}

// Splits a single row in a write of its own. It adds no node row and does not touch the graph, and
// the key of the appended row is not passed on. `name` and `letter` form the key of the node that
// both halves refer to.
bool CSchemeModel::SplitLinkRow(LinkRef ref, std::int32_t row, const std::string& name, char32_t letter,
                                const dbaccess::MapPoint& at, dbaccess::MapShape& first,
                                dbaccess::MapShape& second) {
    first.RemoveAll();
    second.RemoveAll();
    const std::string_view table = ref ? elementTable(ref.link->elementIndex) : std::string_view();
    if (table.empty() || !ref.link->end[0] || !ref.link->end[1])
        return false;
    const NodeKey key = makeNodeKey(schemeCode, name, letter);
    const SplitPlace place{ref.link->end[0]->position, at, ref.link->end[1]->position};
    return RunWrite("Строка линии не разделена", std::nullopt, [&](SchemeWrite& write) {
        SplitLinkRowIn(write, table, row, key, place, first, second);
    });
}

// Puts a new plain node on a line: the node's row and the split of the line's rows are one write,
// and then the graph's link is replaced by two. Everything that can be refused beforehand is
// tested before the write starts.
bool CSchemeModel::InsertNodeIntoLink(const dbaccess::MapPoint& position, LinkRef ref) {
    if (!ref || !graph)
        return false;
    SectionLink* old = ref.link;
    const std::string_view table = elementTable(old->elementIndex);
    if (table.empty())
        return false;
    // The node has the pipes that the line has. Supply row 12 with return row -1 gives a supply
    // node; a line with both rows gets a common node, even when the rows are separate.
    const char32_t letter = (old->supplyRow < 0 || old->returnRow < 0)
                                ? (old->supplyRow >= 0 ? kSupplyPipe : kReturnPipe)
                                : kCommonPipe;
    // The row runs from its first end, the link's end A: the new node lies on
    // the segment the last hit test passed, counted from end A.
    ElementRecord* endA = ref.end == 0 ? ref.node() : ref.other();
    ElementRecord* endB = ref.end == 0 ? ref.other() : ref.node();
    const NodeKey key = makeNodeKey(schemeCode, NextNodeName(), letter);
    if (graph->FindNode(key))
        return Refuse("Узел " + describeNodeKey(key) + " уже есть в схеме");

    // Filled inside the write and used after it, when the graph is brought in line with the
    // tables.
    std::int32_t nodeRow = -1;
    std::int32_t newSupply = -1, newReturn = -1;
    dbaccess::MapShape first, second;
    const bool written = RunWrite("Узел не вставлен в линию", ChangeKind::AddNode, [&](SchemeWrite& write) {
        nodeRow = AppendNodeRow(write, PlainNode, key, position);
        // Each row ends at the new node, a copy runs on from it; the points
        // of the graph's link follow the first row split.
        dbaccess::MapShape returnFirst, returnSecond;
        const SplitPlace place{endA->position, position, endB->position};
        if (old->supplyRow >= 0)
            newSupply = SplitLinkRowIn(write, table, old->supplyRow, key, place, first, second);
        // A common row is split once and both pipes take the same new key; a second split would
        // cut the shortened row again. When only the return row exists, its points go to `first`
        // and `second`, because no supply row has filled them.
        if (old->returnRow == old->supplyRow)
            newReturn = newSupply;
        else if (old->returnRow >= 0)
            newReturn = SplitLinkRowIn(write, table, old->returnRow, key, place,
                                       old->supplyRow >= 0 ? returnFirst : first,
                                       old->supplyRow >= 0 ? returnSecond : second);
        // Inside an end with an inner scheme, the connection node that
        // stood for the other end now stands for the new node.
        for (const auto& [end, other] : {std::pair{endA, endB}, std::pair{endB, endA}})
            if (end->hasInnerScheme && end->nodeClass != RealConsumer && end->nodeClass != HeatSource)
                renameInSubnet(write, end->key, other->key, key);
    });
    if (!written)
        return false;
    ElementRecord* node = graph->InsertNode(ElementRecord(key));
    node->nodeClass = PlainNode;
    graph->SetNodePosition(node, position.x, position.y);
    // A common node passes both tests and holds the same row number for both pipes, which is how a
    // common row is recognised elsewhere here.
    if (letter != kReturnPipe)
        node->supplyRow = nodeRow;
    if (letter != kSupplyPipe)
        node->returnRow = nodeRow;
    // These values are copied now because the next call frees the link that `old` points to.
    const int elementIndex = old->elementIndex;
    const std::int32_t oldSupply = old->supplyRow, oldReturn = old->returnRow;
    graph->unlinkAndFreeLink(ref);
    // Both links keep the direction from end A to end B, the same as their rows, so segments
    // counted from end A still match the stored points.
    SectionLink* toNode = graph->GetOrAddLinkOfStored(endA, node, first, true);
    SectionLink* fromNode = graph->GetOrAddLinkOfStored(node, endB, second, true);
    toNode->elementIndex = fromNode->elementIndex = elementIndex;
    // SplitLinkRowIn shortened the old rows in place, so the old keys belong to the half at end A
    // and the appended ones to the half at end B.
    toNode->supplyRow = oldSupply;
    toNode->returnRow = oldReturn;
    fromNode->supplyRow = newSupply;
    fromNode->returnRow = newReturn;
    return true;
}

// Removes a transit node and makes one line of the two that meet there. It needs exactly two
// links, each with a common row, and a node that is not a connection node. After success `node` no
// longer exists.
bool CSchemeModel::JoinLinksAtNode(ElementRecord* node) {
    if (!node || !graph || node->nodeClass == ConnectionNode || CNetworkGraph::linkCount(node) != 2)
        return false;
    const LinkRef first = node->links;
    const LinkRef second = first.next();
    for (const LinkRef ref : {first, second})
        if (ref.link->supplyRow < 0 || ref.link->supplyRow != ref.link->returnRow)
            return false;
    ElementRecord* farFirst = first.other();
    ElementRecord* farSecond = second.other();
    // Two lines to the same neighbour would join into a line from that node to itself.
    if (farFirst == farSecond)
        return false;

    // The first line from its far end to the node, the node, the second line on.
    dbaccess::MapShape joined = CNetworkGraph::linkShapeFrom(first);
    // Seen from the node, let the first line have points a1, a2 and the second b1, b2. Reversing
    // the first gives a2, a1, then the node, b1, b2: one path from `farFirst` to `farSecond`.
    joined.Reverse();
    joined.AddPoint(std::trunc(node->position.x), std::trunc(node->position.y));
    for (const dbaccess::MapPoint& point : CNetworkGraph::linkShapeFrom(second).points)
        joined.points.push_back(point);

    // The type is asked before anything is written: a cancel changes nothing.
    int elementIndex = PipeSection;
    if (farFirst->key.kind != kCommonPipe || farSecond->key.kind != kCommonPipe) {
        const std::optional<int> choice = ChooseLineKind();
        if (!choice)
            return false;
        elementIndex = *choice;
    }
    const std::string_view firstTable = elementTable(first.link->elementIndex);
    const std::string_view secondTable = elementTable(second.link->elementIndex);
    const std::string_view newTable = elementTable(elementIndex);
    std::int32_t nomer = -1;
    const bool written = RunWrite(
        "Линии у узла " + describeNodeKey(node->key) + " не объединены", ChangeKind::DeleteNode,
        [&](SchemeWrite& write) {
            // Both rows are opened and read before the deletions below, since the joined row is
            // built from their values.
            dbaccess::CDbFile firstRow(schemeDb), secondRow(schemeDb);
            openRow(firstRow, firstTable, first.link->supplyRow);
            openRow(secondRow, secondTable, second.link->supplyRow);
            auto value = [](dbaccess::CDbFile& row, std::string_view column) {
                const int number = row.FindField(column);
                return number > 0 ? numberOr0(row.GetRecordset()->value(number - 1)) : 0.0;
            };
            // The comparison is exact. An empty or absent diameter reads as 0, so two lines
            // without one may be joined, while 0 against 100 is refused.
            const double diametr = value(firstRow, "diametr");
            if (diametr != value(secondRow, "diametr"))
                throw WriteRefused("у линий разные диаметры");
            // This mirrors the split of a row: halves of 33.3 and 66.7 give 100 again, and the
            // resistance kept by one half is added to the 0 of the other.
            const double dlina = value(firstRow, "dlina") + value(secondRow, "dlina");
            const double mestnoe = value(firstRow, "mestnoe") + value(secondRow, "mestnoe");
            // A line of the first line's kind keeps its values; the lengths add up.
            const dao::Recordset& firstValues = *firstRow.GetRecordset();
            // The remaining columns are carried over only when the new row goes into the first
            // line's table. They come from the first line; the second contributes just its length
            // and resistance.
            std::vector<std::string> kept;
            if (newTable == firstTable)
                for (int n = 0; n < firstValues.fieldCount(); ++n)
                    if (!kRowOwnColumns.contains(firstValues.field(n).name))
                        kept.push_back(firstValues.field(n).name);
            std::vector<ColumnValue> set;
            for (const std::string& column : kept)
                set.push_back({column, firstValues.value(column)});
            for (const auto& [column, number] : {std::pair{"dlina", dlina}, std::pair{"mestnoe", mestnoe}})
                if (write.hasColumn(newTable, column))
                    set.push_back({column, dao::Variant(number)});

            deleteRow(write, firstTable, first.link->supplyRow);
            deleteRow(write, secondTable, second.link->supplyRow);
            const std::string_view nodeTable =
                nodeTableList()[static_cast<std::size_t>(node->nodeClass)].table;
            deleteRow(write, nodeTable, node->supplyRow);
            // A common node has one row, already deleted by the line above.
            if (node->returnRow != node->supplyRow)
                deleteRow(write, nodeTable, node->returnRow);
            // The node goes as a deleted node does: with its given head and what it owns.
            if (node->fixedHeadRow > 0)
                deleteRow(write, "Узел с заданным напором", node->fixedHeadRow);
            DeleteConnectedObjects(write, node->key);
            for (const auto& [end, other] : {std::pair{farFirst, farSecond}, std::pair{farSecond, farFirst}})
                if (end->hasInnerScheme && end->nodeClass != RealConsumer && end->nodeClass != HeatSource)
                    renameInSubnet(write, end->key, node->key, other->key);
            // The row is appended first because its key is needed to find it again; the update
            // then lays the kept values and the sums over it.
            nomer = AppendLinkRow(write, elementIndex, *farFirst, *farSecond, joined, diametr, {});
            write.update(newTable, set, {{"nomer", dao::Variant(nomer)}});
        });
    if (!written)
        return false;
    // The graph changes only now, after the commit. The links go before their node, and `first`
    // and `second` must not be followed any more.
    graph->unlinkAndFreeLink(first);
    graph->unlinkAndFreeLink(second);
    graph->RemoveNode(node->key);
    SectionLink* link = graph->GetOrAddLinkOfStored(farFirst, farSecond, joined, true);
    link->elementIndex = elementIndex;
    // Equal numbers mark the joined line as common to both pipes.
    link->supplyRow = link->returnRow = nomer;
    // The join is already committed and in the graph, so the answer stays true whatever happens
    // during the editing.
    EditLink({link, 0});
    return true;
}

} // namespace pelta::model
