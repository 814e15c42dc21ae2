// Putting new elements on the scheme: nodes at a point, lines between two
// nodes, and the separation of a common row into a supply and a return row.
// Each operation is one SchemeWrite; the graph follows only after the write
// has committed, so a failed write leaves both as they were.

#include <cmath>
#include <cstdio>

#include "dbaccess/dbfile.h"
#include "model/elementwindows.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/tablescan.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

namespace pelta::model {

namespace {

// Node kinds offered when a node is placed on the whole network, and line
// kinds offered when a line has a separated end ("Обратный клапан" is not).
constexpr std::size_t kPlaceableNodeKinds = 6;
// The picker offers the first 13 entries of elementTableList(), and the picked position is used
// directly as the element index. A change to the order of that table therefore changes what is
// offered and what is stored.
constexpr std::size_t kPlaceableLineKinds = 13;
// Where the connection nodes made for a new line stand inside an inner scheme.
constexpr double kConnectionX = 40400.0;
// Both nodes stand at kConnectionX, 200 units apart in y, so a supply and return pair made
// together does not fall on one point.
constexpr double kConnectionSupplyY = -40000.0;
constexpr double kConnectionReturnY = -39800.0;

std::string pipeOf(char32_t kind) {
    return pipeText(kind);
}

// Opens `table` on a child cursor for appending; a refused write when it does not open.
void openForWrite(dbaccess::CDbFile& child, std::string_view table) {
    // No row is selected: appending needs none, and reading the table's keys
    // would cost as much as the table is long.
    dao::SqlText statement("SELECT * FROM ");
    statement.table(table).sql(" WHERE 1 = 0");
    // Throwing leaves the write's callback before a row is begun, so callers go straight on to
    // AddNew without testing a result.
    if (!child.OpenRecordset(statement, false, false))
        throw WriteRefused("таблица \"" + std::string(table) + "\" не открывается");
}

// Stores the row being appended (stamped by the cursor) and returns its nomer.
std::int32_t storeNewRow(SchemeWrite& write, dbaccess::CDbFile& child) {
    write.countRowWrite();
    child.Update();
    // Read directly after Update: another insert on this database in between would make this the
    // number of the wrong row.
    return static_cast<std::int32_t>(write.database().lastInsertRowId());
}

// The link takes row `nomer` of element `elementIndex`, on the pipe of its
// first end (the other end's when the first is common to both).
void takeLinkRow(SectionLink& link, int elementIndex, const ElementRecord& first, const ElementRecord& second,
                 std::int32_t nomer) {
    link.elementIndex = elementIndex;
    // A common first end defers to the second. Common and return give the return pipe, so just
    // returnRow is set; two common ends stay common, pass both tests below, and supplyRow and
    // returnRow both get the same nomer.
    const char32_t pipe = first.key.kind == kCommonPipe ? second.key.kind : first.key.kind;
    if (pipe != kReturnPipe)
        link.supplyRow = nomer;
    if (pipe != kSupplyPipe)
        link.returnRow = nomer;
}

} // namespace

// Looks for the name under Null codes first, then under each distinct kod in ascending order. With
// codes A, A, B the steps are A, B and then a Null minimum, which ends the search with false. The
// cost grows with the number of distinct codes, not of rows.
bool nodeNameExists(dbaccess::CDbFile& cursor, std::string_view table, const std::string& name) {
    // The tables are indexed on (kod, uzel, pr): the name is looked up under
    // each scheme code in turn, the codes stepped through with the same index,
    // instead of reading every row for a name.
    auto found = [&](const std::optional<std::string>& code) {
        dao::SqlText statement("SELECT ");
        statement.field("uzel").sql(" FROM ").table(table).sql(" WHERE ").field("kod");
        if (code)
            statement.sql(" = ").value(*code);
        else
            statement.sql(" IS NULL");
        statement.sql(" AND ").field("uzel").sql(" = ").value(name);
        TableScan scan(cursor);
        return scan.Open(statement) && scan.HasRows();
    };
    // Null needs its own lookup: MIN passes over Null and "=" does not match it, so the loop below
    // would miss such rows.
    if (found(std::nullopt))
        return true;
    // Unset on the first pass, so the first MIN has no lower bound; afterwards it holds the last
    // code tried, and the strict ">" keeps the loop moving forward.
    std::optional<std::string> code;
    for (;;) {
        dao::SqlText next("SELECT MIN(");
        next.field("kod").sql(") AS ").field("kod").sql(" FROM ").table(table);
        if (code)
            next.sql(" WHERE ").field("kod").sql(" > ").value(*code);
        TableScan scan(cursor);
        if (!scan.Open(next) || !scan.HasRows())
            return false;
        // An aggregate without matching rows still returns one row, holding Null. That Null, not
        // an empty result, is the normal sign that the codes are used up.
        const dao::Variant* value = scan.Value(0);
        if (!value || value->isNull())
            return false;
        // The text is copied out before found() opens its own scan on the same cursor; `scan`
        // should not be read after that.
        code = scan.Text(0);
        if (found(code))
            return true;
    }
}

// Fills key 3 of the row being appended, the owner, as opposed to key 0 (the node itself) and keys
// 1 and 2 (the ends of a line). It has to run between AddNew and Update. On the whole network the
// owner is stored as empty texts with a blank pipe.
void CSchemeModel::StampOwner(dbaccess::CDbFile& cursor) const {
    if (currentSubnet)
        cursor.SetNodeKey(3, currentSubnet->key.kod, currentSubnet->key.uzel,
                          pipeOf(currentSubnet->key.kind));
    else
        cursor.SetNodeKey(3, "", "", " ");
}

// The counter is shared by both patterns and moves on before each try. With lastNodeNumber at 7
// and "#8" taken, the result is "#9" and the counter stays at 9. A name handed out is not given
// back when the node is then not added.
std::string CSchemeModel::NextNodeName() {
    // "#n" on the whole network, "Уn" inside an inner scheme; a number some
    // node table already holds is passed over in both.
    const char* pattern = currentSubnet ? "У%d" : "#%d";
    for (;;) {
        const std::string name = text::formatC(pattern, ++lastNodeNumber);
        bool taken = false;
        // All node tables are searched, not just that of the kind being placed, so a name is not
        // reused by a node of another kind.
        for (const NodeTableEntry& entry : nodeTableList()) {
            dbaccess::CDbFile child(schemeDb);
            if (nodeNameExists(child, entry.table, name)) {
                taken = true;
                break;
            }
        }
        if (!taken)
            return name;
    }
}

// Appends the row inside the caller's write and returns its nomer, leaving the graph alone. `kind`
// indexes the table list unchecked, so the caller must pass a valid one.
std::int32_t CSchemeModel::AppendNodeRow(SchemeWrite& write, int kind, const NodeKey& key,
                                         const dbaccess::MapPoint& position) {
    dbaccess::CDbFile child(schemeDb);
    openForWrite(child, nodeTableList()[static_cast<std::size_t>(kind)].table);
    child.AddNew();
    child.SetNodeKey(0, key.kod, key.uzel, pipeOf(key.kind));
    StampOwner(child);
    child.SetPoint(position.x, position.y, rotation);
    return storeNewRow(write, child);
}

// Returns null without a graph, for a kind out of range, for a key already in the graph and for a
// failed write. The node enters the graph after the commit, so its row numbers refer to a stored
// row.
ElementRecord* CSchemeModel::AddNode(int kind, const NodeKey& key, const dbaccess::MapPoint& position) {
    if (!graph || kind < 0 || kind >= static_cast<int>(nodeTableList().size()))
        return nullptr;
    if (graph->FindNode(key)) {
        Refuse("Узел " + describeNodeKey(key) + " не добавлен: такой узел уже есть в схеме");
        return nullptr;
    }
    const std::string_view table = nodeTableList()[static_cast<std::size_t>(kind)].table;
    std::int32_t nomer = -1;
    const bool written = RunWrite("Узел " + describeNodeKey(key) + " не добавлен", ChangeKind::AddNode,
                                  [&](SchemeWrite& write) {
                                      dbaccess::CDbFile child(schemeDb);
                                      openForWrite(child, table);
                                      child.AddNew();
                                      child.SetNodeKey(0, key.kod, key.uzel, pipeOf(key.kind));
                                      StampOwner(child);
                                      child.SetPoint(position.x, position.y, rotation);
                                      nomer = storeNewRow(write, child);
                                  });
    if (!written)
        return nullptr;
    // Placed as it goes in: a move from the unplaced origin would make the drawing's bounds be counted again.
    ElementRecord record(key);
    record.position = {position.x, position.y, 0.0};
    record.nodeClass = kind;
    ElementRecord* node = graph->InsertNode(record);
    node->hasInnerScheme = (kind == RealConsumer || kind == GeneralConsumer) ? 1 : 0;
    // A common node takes the same nomer as supply and return row; a supply or return node fills
    // just its own side.
    if (key.kind != kReturnPipe)
        node->supplyRow = nomer;
    if (key.kind != kSupplyPipe)
        node->returnRow = nomer;
    return node;
}

// Inside an inner scheme the user picks a pipe and gets a plain node; on the whole network the
// user picks a kind, gets a common node and goes on to its editor.
ElementRecord* CSchemeModel::PlaceNode(const dbaccess::MapPoint& position) {
    if (currentSubnet) {
        const std::optional<int> choice = Prompter().chooseItem("", {"Подача", "Обратка"}, 0);
        if (!choice)
            return nullptr;
        // The name is drawn after the choice, so a cancelled prompt uses up no number.
        const std::string name = NextNodeName();
        return AddNode(PlainNode, makeNodeKey(schemeCode, name, *choice == 0 ? kSupplyPipe : kReturnPipe),
                       position);
    }
    // The list follows nodeTableList() from its start, so the picked position can be passed to
    // AddNode as the kind.
    std::vector<std::string> kinds;
    for (std::size_t i = 0; i < kPlaceableNodeKinds; ++i)
        kinds.emplace_back(nodeTableList()[i].typeName);
    const std::optional<int> choice = Prompter().chooseItem("Установка узла и его типа", kinds, 0);
    if (!choice || *choice < 0 || *choice >= static_cast<int>(kinds.size()))
        return nullptr;
    ElementRecord* node = AddNode(*choice, makeNodeKey(schemeCode, NextNodeName(), kCommonPipe), position);
    if (node)
        EditNode(node);
    return node;
}

int CSchemeModel::ShowElementWindow(const ElementWindowRequest& request) {
    // Set ahead of both returns below, so it also holds when there are no windows to show and the
    // request ends as cancelled.
    SetChangeKind(ChangeKind::ElementWindow);
    if (!elementWindows)
        return kWindowCancelled;
    if (menuMode == MenuMode::ObjectCards)
        return elementWindows->showGeobaseObjectCard(request);
    return elementWindows->showElementWindow(request);
}

// Lines ------------------------------------------------------------------------

std::int32_t CSchemeModel::AppendLinkRow(SchemeWrite& write, int elementIndex, const ElementRecord& near,
                                         const ElementRecord& far, const dbaccess::MapShape& shape,
                                         double diameter, const std::vector<ColumnText>& pairs) {
    // A common end takes the pipe of the other end, so common and return are stored as return and
    // return. Two common ends stay common, and a supply end joined to a return end keeps each its
    // own.
    char32_t p1 = near.key.kind;
    char32_t p2 = far.key.kind;
    if (p1 == kCommonPipe)
        p1 = p2;
    if (p2 == kCommonPipe)
        p2 = p1;
    dbaccess::CDbFile child(schemeDb);
    openForWrite(child, elementTableList()[static_cast<std::size_t>(elementIndex)].table);
    child.AddNew();
    child.SetNodeKey(1, near.key.kod, near.key.uzel, pipeOf(p1));
    child.SetNodeKey(2, far.key.kod, far.key.uzel, pipeOf(p2));
    StampOwner(child);
    // A column this element's table lacks is passed over, since the tables differ. FindField
    // counts from 1 and the recordset from 0, hence the minus one.
    auto setNumber = [&](std::string_view column, double value) {
        if (const int number = child.FindField(column); number > 0)
            child.GetRecordset()->setValue(number - 1, dao::Variant(value));
    };
    if (const int coord = child.FindField("coord"); coord > 0)
        child.SetFieldText(coord, shape.FormatPoints(rotation));
    setNumber("diametr_usl", defaultDiametrUsl);
    setNumber("tol", defaultTol);
    setNumber("diametr", diameter);
    // Coordinates are in hundredths of a metre: ends 3000 and 4000 units apart in x and y give
    // 5000 units, stored as 50.0. Bends in the shape do not add to the length. Lines of an inner
    // scheme get no computed length.
    if (!currentSubnet && IsDetailed(false)) {
        // The straight distance between the ends in metres, kept to 0.1 m.
        const double metres =
            std::hypot(far.position.x - near.position.x, far.position.y - near.position.y) * 0.01;
        setNumber("dlina", std::stod(text::formatC("%.1f", metres)));
    }
    // Applied after the defaults, so a pair naming diametr or dlina replaces the value set above;
    // a pair with an empty column or text leaves it standing.
    for (const ColumnText& pair : pairs) {
        if (pair.column.empty() || pair.text.empty())
            continue;
        const int number = child.FindField(pair.column);
        // Unlike the defaults, a value given by the caller may not be dropped silently: an unknown
        // column or a refused text refuses the whole write.
        if (number <= 0 || !child.SetFieldText(number, pair.text))
            throw WriteRefused("значение \"" + pair.text + "\" не подходит для поля " + pair.column);
    }
    return storeNewRow(write, child);
}

bool CSchemeModel::AddLinkBetween(ElementRecord* a, ElementRecord* b, int elementIndex, double diameter,
                                  const std::vector<ColumnText>& pairs) {
    if (!a || !b || !graph)
        return false;
    // The empty shape gives the line no bend points of its own; CreateLink turns down equal ends
    // and a bad element index.
    return CreateLink(a, b, elementIndex, dbaccess::MapShape(), diameter, pairs, nullptr) != nullptr;
}

// Stores the line and then puts it in the graph. The ends and the graph must not be null: they are
// used here unchecked, and the callers test them first.
SectionLink* CSchemeModel::CreateLink(ElementRecord* a, ElementRecord* b, int elementIndex,
                                      const dbaccess::MapShape& shape, double diameter,
                                      const std::vector<ColumnText>& pairs,
                                      const std::function<void(SchemeWrite&)>& alsoWrite) {
    if (a == b || elementIndex < 0 || elementIndex >= static_cast<int>(elementTableList().size()))
        return nullptr;
    std::int32_t nomer = -1;
    const bool written =
        RunWrite("Линия " + describeNodeKey(a->key) + " - " + describeNodeKey(b->key) + " не добавлена",
                 std::nullopt, [&](SchemeWrite& write) {
                     // Runs in the same write as the line's row, so the connection nodes it
                     // renames or adds are kept or undone together with the line.
                     if (alsoWrite)
                         alsoWrite(write);
                     nomer = AppendLinkRow(write, elementIndex, *a, *b, shape, diameter, pairs);
                 });
    if (!written)
        return nullptr;
    SectionLink* link = graph->GetOrAddLinkOfStored(a, b, shape, true);
    if (!link)
        return nullptr;
    takeLinkRow(*link, elementIndex, *a, *b, nomer);
    return link;
}

// Gives a row to a link the graph already holds, using that link's own shape; the graph gains no
// new link, just the row number.
bool CSchemeModel::AddLinkRecord(LinkRef ref, int elementIndex, double diameter,
                                 const std::vector<ColumnText>& pairs) {
    // A link without both ends has nothing to store, which counts as success.
    if (!ref || !ref.node() || !ref.other())
        return true;
    if (elementIndex < 0 || elementIndex >= static_cast<int>(elementTableList().size()))
        return false;
    const ElementRecord& near = *ref.node();
    const ElementRecord& far = *ref.other();
    std::int32_t nomer = -1;
    if (!RunWrite("Линия " + describeNodeKey(near.key) + " - " + describeNodeKey(far.key) + " не записана",
                  std::nullopt, [&](SchemeWrite& write) {
                      nomer = AppendLinkRow(write, elementIndex, near, far, ref.link->shape, diameter, pairs);
                  }))
        return false;
    takeLinkRow(*ref.link, elementIndex, near, far, nomer);
    return true;
}

// True when the owner already has a connection node for the neighbour or one was renamed to it;
// false when there is no candidate, the user cancels the choice or the write fails.
bool CSchemeModel::RetargetConnectionNode(const ElementRecord* owner, const ElementRecord* neighbour) {
    if (!owner || !neighbour)
        return false;
    bool present = false;
    const std::optional<NodeKey> stale = StaleConnectionNode(*owner, *neighbour, present);
    if (present)
        return true;
    if (!stale)
        return false;
    return RunWrite("Узел присоединения " + describeNodeKey(*stale) + " не переименован", std::nullopt,
                    [&](SchemeWrite& write) { renameInSubnet(write, owner->key, *stale, neighbour->key); });
}

// Finds a connection node inside `owner` that no longer matches a linked neighbour and can be
// renamed to the new one. `present` tells apart the two meanings of an empty result: true means
// nothing needs doing, false means no candidate was found or picked.
std::optional<NodeKey> CSchemeModel::StaleConnectionNode(const ElementRecord& owner,
                                                         const ElementRecord& neighbour, bool& present) {
    present = false;
    // These classes report the node as present, so callers neither rename nor add connection nodes
    // in them.
    if (owner.nodeClass == RealConsumer || owner.nodeClass == GeneralConsumer ||
        owner.nodeClass == HeatSource) {
        present = true;
        return std::nullopt;
    }
    dao::SqlText select("SELECT * FROM ");
    select.table(nodeTableList()[ConnectionNode].table)
        .sql(" WHERE ")
        .field("kod_p")
        .sql(" = ")
        .value(owner.key.kod)
        .sql(" AND ")
        .field("uzel_p")
        .sql(" = ")
        .value(owner.key.uzel)
        .sql(" AND ")
        .field("pr")
        .sql(" = ")
        .value(pipeText(kSupplyPipe));
    dbaccess::CDbFile child(schemeDb);
    TableScan scan(child);
    // A set drops repeated keys and fixes the order, which the choice below relies on.
    std::set<NodeKey, NodeKeyLess> stale;
    if (scan.Open(select)) {
        const int kod = scan.Column("kod"), uzel = scan.Column("uzel");
        for (; !scan.AtEnd(); scan.Next()) {
            const NodeKey key = makeNodeKey(scan.Text(kod), scan.Text(uzel), kSupplyPipe);
            // A match on kod and uzel settles the question at once, even if stale nodes were
            // already collected; the pipe is not compared.
            if (key.kod == neighbour.key.kod && key.uzel == neighbour.key.uzel) {
                present = true;
                return std::nullopt;
            }
            // A connection node named after a neighbour the owner is still linked to is in use and
            // must not be renamed.
            bool linked = false;
            for (LinkRef ref : linksOf(&owner))
                linked = linked || (ref.other()->key.kod == key.kod && ref.other()->key.uzel == key.uzel);
            if (!linked)
                stale.insert(key);
        }
    }
    if (stale.empty())
        return std::nullopt;
    // A single candidate is taken without asking; the user is asked when there are several.
    if (stale.size() == 1)
        return *stale.begin();
    std::vector<std::string> items;
    for (const NodeKey& key : stale)
        items.push_back(key.kod + " " + key.uzel);
    const std::optional<int> choice = Prompter().chooseItem("", items, 0);
    if (!choice || *choice < 0 || *choice >= static_cast<int>(items.size()))
        return std::nullopt;
    // The items were listed in the set's order, so the picked position leads back to the same key.
    return *std::next(stale.begin(), *choice);
}

std::optional<int> CSchemeModel::ChooseLineKind() {
    std::vector<std::string> kinds;
    for (std::size_t i = 0; i < kPlaceableLineKinds; ++i)
        kinds.emplace_back(elementTableList()[i].longLabel);
    const std::optional<int> choice = Prompter().chooseItem("Установка линии и ее типа", kinds, 0);
    if (!choice || *choice < 0 || *choice >= static_cast<int>(kinds.size()))
        return std::nullopt;
    return choice;
}

// All questions come before the write: first which stale node to rename, then the line kind.
// Cancelling the line kind leaves the scheme untouched, while cancelling the choice of a stale
// node just means new connection nodes are made instead, outside an inner scheme.
LinkRef CSchemeModel::PlaceLine(ElementRecord* a, ElementRecord* b, const dbaccess::MapShape& shape) {
    if (!graph || !a || !b || a == b)
        return {};
    // Which connection node inside each end stands for the other end: one it
    // has, a stale one renamed to it, or new ones made for it.
    struct EndPlan {
        ElementRecord* end;
        const ElementRecord* other;
        bool present = true;
        std::optional<NodeKey> stale;
    };
    // `present` starts as true, so an end without an inner scheme is left alone.
    std::array<EndPlan, 2> ends{{{a, b, true, std::nullopt}, {b, a, true, std::nullopt}}};
    for (EndPlan& plan : ends)
        if (plan.end->hasInnerScheme)
            plan.stale = StaleConnectionNode(*plan.end, *plan.other, plan.present);
    int elementIndex = PipeSection;
    // Two common ends always give a pipe section; the kind is asked for as soon as one end is
    // separated.
    if (a->key.kind != kCommonPipe || b->key.kind != kCommonPipe) {
        const std::optional<int> choice = ChooseLineKind();
        if (!choice)
            return {};
        elementIndex = *choice;
    }
    SectionLink* link = CreateLink(a, b, elementIndex, shape, defaultDiametr, {}, [&](SchemeWrite& write) {
        for (const EndPlan& plan : ends) {
            if (!plan.end->hasInnerScheme || plan.present)
                continue;
            if (plan.stale) {
                renameInSubnet(write, plan.end->key, *plan.stale, plan.other->key);
                continue;
            }
            if (currentSubnet)
                continue;
            // The inner scheme of the end gets the other end's connection nodes.
            for (const auto& [pipe, y] :
                 {std::pair{kSupplyPipe, kConnectionSupplyY}, std::pair{kReturnPipe, kConnectionReturnY}}) {
                // A common neighbour gets both a supply and a return node; a separated one gets
                // just the node of its own pipe.
                if (plan.other->key.kind != kCommonPipe && plan.other->key.kind != pipe)
                    continue;
                dbaccess::CDbFile child(schemeDb);
                openForWrite(child, nodeTableList()[ConnectionNode].table);
                child.AddNew();
                // The new node bears the neighbour's kod and uzel as its own key and the end as
                // its owner. StaleConnectionNode searches by that owner and compares that key, so
                // swapping the two would hide the node from it.
                child.SetNodeKey(0, plan.other->key.kod, plan.other->key.uzel, pipeText(pipe));
                child.SetNodeKey(3, plan.end->key.kod, plan.end->key.uzel, pipeText(plan.end->key.kind));
                child.SetPoint(kConnectionX, y, rotation);
                storeNewRow(write, child);
            }
        }
    });
    if (!link)
        return {};
    const LinkRef ref{link, 0};
    // The line is already committed when its editor opens.
    EditLink(ref);
    return ref;
}

} // namespace pelta::model
