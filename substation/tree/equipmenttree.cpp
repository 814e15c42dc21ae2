/*
 * Builds the tree of equipment types over a flat object list and passes stored element values on
 * to the scheme drawing. SetScheme fills items_ with the types and the object list with the
 * scheme's rows. LoadObjects leads on to LoadPlaces and LoadTableNames, which complete each entry
 * with its name, picture and table. GroupObjects then sorts the list by type and notes each type's
 * index range, and selecting an item copies its range into the type list. The ranges are positions
 * in the object list, so reordering that list from outside makes them stale until the next
 * SetScheme.
 */
#include "substation/tree/equipmenttree.h"

#include "dialogs/framework/databaseset.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace pelta::substation {

namespace {

using dialogs::AuxiliaryDatabase;
using dialogs::ElementKeyRecord;
using dialogs::NodeKeyText;
using dialogs::SchemeDatabase;

constexpr const char* kTypesTable = "B3_Перечень оборудования схем";
constexpr const char* kPlacesTable = "B4_Место установки оборудования";
constexpr const char* kStructureTable = "B5_Структура оборудования схемы";

// A field's value as shown text: Null and empty give "".
std::string textOf(const dao::Recordset& rs, int field) {
    const dao::Variant& v = rs.value(field);
    return v.isNullish() ? std::string() : v.toText();
}

// The integer value of a text, as atoi reads it.
int intOf(const std::string& text) {
    // Text without leading digits gives 0, so a Null number read through textOf is 0 as well.
    return std::atoi(text.c_str());
}

// Both readers of this query take columns by position: 0 is the equipment name, 1 the table name.
// Keep the order when adding fields.
dao::SqlText typesQuery() {
    dao::SqlText q("SELECT ");
    q.field("name_enginery").sql(", ").field("name_tabl").sql(" FROM ").table(kTypesTable);
    return q;
}

} // namespace

// Both node parts are filled in whatever the entry holds; the flags tell which of them count. With
// uzel1 "1" and uzel2 "2" both node flags are set, with the second pair empty only FirstNode, with
// the first pair empty only SecondNode. An entry with no node at all still gets FirstNode.
ElementKeyRecord entryKey(const EquipmentListEntry& e, const NodeKeyText& owner) {
    ElementKeyRecord key;
    unsigned nodes = ElementKeyRecord::FirstNode;
    if (!(e.uzel2.empty() && e.pr2.empty()))
        nodes = (!e.uzel1.empty() || !e.pr1.empty())
                    ? ElementKeyRecord::FirstNode | ElementKeyRecord::SecondNode
                    : ElementKeyRecord::SecondNode;
    key.flags = ElementKeyRecord::Section | nodes;
    key.section = owner;
    key.first = {e.kod, e.uzel1, e.pr1};
    key.second = {e.kod, e.uzel2, e.pr2};
    key.x = e.x;
    key.y = e.y;
    return key;
}

bool EquipmentList::MoveEntryToPosition(const std::string& name, int position) {
    const int count = GetItemCount();
    for (int i = std::max(position, 0); i < count; ++i) {
        ItemInfo info;
        if (!GetItemInfo(i, info) || !info.entry || info.entry->equipmentName != name)
            continue;
        if (i != position) {
            // Saved, not assumed true, because a list may already have been told that it does not
            // own its entries.
            const bool owns = owns_;
            owns_ = false; // the entry goes with the copy
            // Inserting first pushes the original one place down, hence the i + 1 below. Moving
            // item 4 to position 2 puts the copy at 2 and leaves the original at 5; the items
            // between keep their order. Only the entry and the image are handed over, so an item's
            // state is not carried along.
            InsertEntryAt(position, info.entry, info.image);
            DeleteItem(i + 1);
            owns_ = owns;
        }
        return true;
    }
    return false;
}

int EquipmentList::FindEntry(int n, const std::string& s) const {
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        ItemInfo info;
        if (GetItemInfo(i, info) && info.entry && info.entry->userNumber == n && info.entry->userString == s)
            return i;
    }
    return -1;
}

bool PlainEquipmentList::DeleteAllItems() {
    items.clear();
    // The index would point into an empty list. The activated flag and the reported states are
    // kept.
    selected = -1;
    return true;
}

// A null entry is accepted and shows an empty text. The entry is shared with the caller, but the
// text is a copy, so a later change of displayText must be written back through SetItemInfo.
int PlainEquipmentList::InsertEntry(EntryPtr entry, int image) {
    items.push_back({entry ? entry->displayText : std::string(), image, 0, entry});
    return static_cast<int>(items.size()) - 1;
}

bool PlainEquipmentList::InsertEntryAt(int index, EntryPtr entry, int image) {
    // An index equal to the count is valid and appends.
    if (index < 0 || index > GetItemCount())
        return false;
    items.insert(items.begin() + index, {entry ? entry->displayText : std::string(), image, 0, entry});
    return true;
}

bool PlainEquipmentList::GetItemInfo(int index, ItemInfo& info) const {
    if (index < 0 || index >= GetItemCount())
        return false;
    info = items[static_cast<std::size_t>(index)];
    return true;
}

bool PlainEquipmentList::SetItemInfo(int index, const ItemInfo& info) {
    if (index < 0 || index >= GetItemCount())
        return false;
    items[static_cast<std::size_t>(index)] = info;
    return true;
}

bool PlainEquipmentList::DeleteItem(int index) {
    if (index < 0 || index >= GetItemCount())
        return false;
    items.erase(items.begin() + index);
    return true;
}

void PlainEquipmentList::SelectItem(int index, bool activate) {
    // An index out of range leaves the former selection and activation as they were.
    if (index < 0 || index >= GetItemCount())
        return;
    selected = index;
    activated = activate;
}

void PlainEquipmentList::ReportEntryState(int n, const std::string& s, bool flag) {
    // A pair that is not in the list leaves no record.
    if (FindEntry(n, s) >= 0)
        reported.emplace_back(n, s, flag);
}

CTreeChoice::CTreeChoice(EquipmentTreeHost* host) : host_(host) {}

CTreeChoice::~CTreeChoice() = default;

// Without a host the message is dropped; the caller still reports the failure by its result.
void CTreeChoice::fail(const std::string& prefix, const std::string& number) {
    if (host_)
        host_->showError(prefix + number);
}

// Runs one statement as a snapshot and hands each row to the callback. The recordset belongs to
// work_ and is closed before the return, so the callback must copy what it needs.
bool CTreeChoice::readRows(const dao::SqlText& sql, const std::function<void(const dao::Recordset&)>& row) {
    if (!work_ || !databases_)
        return false;
    // The same work_ also reads the scheme database in pushValues, so whatever it has open is
    // closed before the switch to the auxiliary one.
    work_->CloseDatabase();
    if (!work_->SelectDatabase(AuxiliaryDatabase))
        return false;
    bool any = false;
    try {
        if (work_->OpenRecordset(sql, dao::RecordsetType::Snapshot)) {
            for (dao::Recordset* rs = work_->recordset(); !rs->isEOF(); rs->moveNext()) {
                any = true;
                row(*rs);
            }
        }
    } catch (const dao::DaoException&) {
        // An exception after some rows makes the result false, but the rows already handed over
        // are not taken back: entries inserted by LoadObjects, for one, stay in the list.
        any = false;
    }
    work_->CloseDatabase();
    return any;
}

// Empties both lists, loads the types and then the objects, groups them and selects the root. An
// empty number or a missing list is refused before anything is cleared. A later failure also calls
// treeChanged, because by then the old contents may be gone and the window must redraw.
int CTreeChoice::SetScheme(dialogs::CDatabaseSet* databases, EquipmentList* typeList,
                           EquipmentList* objectList, const std::string& number, const std::string& kod,
                           const std::string& uzel, const std::string& pr) {
    static const std::string kFailure = "Невозможна работа со схемой :";
    // Set before loading, as LoadObjects gives each entry the owner's kod.
    owner_ = {kod, uzel, pr};
    if (number.empty()) {
        fail(kFailure, number);
        return 0;
    }
    typeList_ = typeList;
    objectList_ = objectList;
    if (!typeList || !objectList) {
        fail(kFailure, number);
        return 0;
    }
    // The working object is bound to one database set, so it is kept for a reload from the same
    // set and replaced for another.
    if (databases != databases_ || !work_)
        work_ = std::make_unique<dialogs::CDaoWork>(databases);
    databases_ = databases;
    number_ = number;
    const auto failed = [&] {
        fail(kFailure, number);
        if (host_)
            host_->treeChanged();
        return 0;
    };
    if (!objectList_->DeleteAllItems())
        return failed();
    items_.clear();
    selected_ = -1;
    if (!typeList_->DeleteAllItems())
        return failed();
    // Types go into items_ and objects into the list; GroupObjects needs both. The short circuit
    // skips the objects when no type could be read.
    if (!LoadEquipmentTypes() || !LoadObjects())
        return failed();
    GroupObjects();
    // The root's range covers the whole list, so the type list starts out showing all the objects.
    SelectTreeItem(0);
    return 1;
}

bool CTreeChoice::LoadEquipmentTypes() {
    // The root goes in before the read, so it is item 0 even when the read fails. The ranges stay
    // -1 until GroupObjects sets them.
    items_.push_back({-1, -1, kRootText, kRootText});
    return readRows(typesQuery(), [this](const dao::Recordset& rs) {
        items_.push_back({-1, -1, textOf(rs, 0), textOf(rs, 1)});
    });
}

bool CTreeChoice::LoadObjects() {
    dao::SqlText q("SELECT ");
    // The row handler below reads these fields by position, so a field added in the middle shifts
    // its indexes.
    const char* fields[] = {"Nomer_mesto", "Nomer_v_gr", "Uzel1", "Pr1", "Uzel2",
                            "Pr2",         "x",          "y",     "x2",  "y2"};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i)
            q.sql(", ");
        q.field(fields[i]);
    }
    q.sql(" FROM ").table(kStructureTable).sql(" WHERE ").field("Nomer_cx").sql(" = ").value(number_);
    const bool read = readRows(q, [this](const dao::Recordset& rs) {
        auto entry = std::make_shared<EquipmentListEntry>();
        entry->kod = owner_.kod;
        entry->userNumber = intOf(textOf(rs, 0));
        entry->userString = textOf(rs, 1);
        entry->uzel1 = textOf(rs, 2);
        entry->pr1 = textOf(rs, 3);
        entry->uzel2 = textOf(rs, 4);
        entry->pr2 = textOf(rs, 5);
        entry->x = rs.value(6).toDouble();
        entry->y = rs.value(7).toDouble();
        entry->x2 = rs.value(8).toDouble();
        entry->y2 = rs.value(9).toDouble();
        // The entry has no display text yet, so the item is blank with image 0 until LoadPlaces
        // fills both in.
        objectList_->InsertEntry(entry, 0);
    });
    // The call is virtual: the calculated-mode tree adds its flowmeter links at this point.
    return read && LoadPlaces();
}

// Works on a copy of the item, but the entry inside is shared, so changes to the entry take effect
// at once, while text and image need the SetItemInfo at the end. The text is taken afresh from the
// entry after the change.
bool CTreeChoice::updateItem(int index, const std::function<void(EquipmentList::ItemInfo&)>& change) {
    EquipmentList::ItemInfo info;
    if (!objectList_->GetItemInfo(index, info) || !info.entry)
        return false;
    change(info);
    info.text = info.entry->displayText;
    return objectList_->SetItemInfo(index, info);
}

// Reads the places into a map by number, then completes each object from the place its userNumber
// names. If a number occurs twice in the table, the row read last wins.
bool CTreeChoice::LoadPlaces() {
    // The result table and field of a place serve the calculated-mode tree.
    struct Place {
        std::string name, destination;
        int image = 0;
        std::string table, valueField;
    };
    std::map<int, Place> places;
    dao::SqlText q("SELECT ");
    const char* fields[] = {"Nomer_mesto", "Name_enginery", "Destination", "Image_index", "out", "g_p_t_out"};
    for (std::size_t f = 0; f < std::size(fields); ++f) {
        if (f)
            q.sql(", ");
        q.field(fields[f]);
    }
    q.sql(" FROM ").table(kPlacesTable);
    if (!readRows(q, [&places](const dao::Recordset& rs) {
            places[intOf(textOf(rs, 0))] = {textOf(rs, 1), textOf(rs, 2), intOf(textOf(rs, 3)), textOf(rs, 4),
                                            textOf(rs, 5)};
        }))
        return false;
    const int count = objectList_->GetItemCount();
    for (int i = 0; i < count; ++i) {
        EquipmentList::ItemInfo info;
        if (!objectList_->GetItemInfo(i, info) || !info.entry)
            return false;
        const auto found = places.find(info.entry->userNumber);
        // One object with an unknown place fails the whole load, though the objects before it have
        // already been filled in.
        if (found == places.end())
            return false;
        updateItem(i, [&found](EquipmentList::ItemInfo& item) {
            item.entry->equipmentName = found->second.name;
            item.entry->displayText = found->second.destination;
            item.entry->table = found->second.table;
            item.entry->valueField = found->second.valueField;
            item.image = found->second.image;
        });
    }
    return LoadTableNames();
}

// Turns each object's equipment name into the name of its data table, as in "Шайба" giving
// "Диафрагма". pushValues later uses that name to find the object's row. An object whose name is
// not among the types keeps the kindName it had.
bool CTreeChoice::LoadTableNames() {
    std::map<std::string, std::string> names;
    bool opened = false;
    readRows(typesQuery(), [&](const dao::Recordset& rs) {
        // Set by the first row, so a single row is enough to go on.
        opened = true;
        names[textOf(rs, 0)] = textOf(rs, 1);
    });
    if (!opened)
        return false;
    const int count = objectList_->GetItemCount();
    for (int i = 0; i < count; ++i)
        updateItem(i, [&names](EquipmentList::ItemInfo& item) {
            if (const auto found = names.find(item.entry->equipmentName); found != names.end())
                item.entry->kindName = found->second;
        });
    return true;
}

// Gathers the objects of each type into one run, in type order. Take the names valve, orifice,
// valve, flowmeter, pump with types valve, orifice, pump, flowmeter: the second valve moves from 2
// to 1, the orifice now stands at 2, the pump moves from 4 to 3 and the flowmeter ends at 4. The
// ranges are 0..1, 2..2, 3..3 and 4..4. Objects of an unlisted type end up behind the last range
// and show under the root only.
void CTreeChoice::GroupObjects() {
    if (items_.empty())
        return;
    items_[0].First = 0;
    // An empty list gives 0..-1, which ShowTypeObjects takes as nothing to show.
    items_[0].Last = objectList_->GetItemCount() - 1;
    int pos = 0;
    std::vector<EquipmentTypeItem> kept = {items_[0]};
    for (std::size_t c = 1; c < items_.size(); ++c) {
        EquipmentTypeItem item = items_[c];
        item.First = item.Last = -1;
        // Each hit is put at pos and pos moves past it, so the next search cannot find the same
        // object again.
        while (objectList_->MoveEntryToPosition(item.Text, pos)) {
            if (item.First < 0)
                item.First = pos;
            ++pos;
        }
        if (item.First < 0)
            continue; // a type without objects leaves the tree
        item.Last = pos - 1;
        kept.push_back(item);
    }
    items_ = std::move(kept);
}

void CTreeChoice::SelectTreeItem(int item) {
    if (item < 0 || item >= static_cast<int>(items_.size()))
        return;
    selected_ = item;
    ShowTypeObjects(item);
    if (host_)
        host_->treeChanged();
}

void CTreeChoice::ShowTypeObjects(int item) {
    if (!typeList_ || !objectList_)
        return;
    // The entries shown here are the object list's, so ownership is switched off before the old
    // items are deleted.
    typeList_->SetOwnsEntries(false);
    if (!typeList_->DeleteAllItems())
        return;
    if (item < 0 || item >= static_cast<int>(items_.size()))
        return;
    const EquipmentTypeItem& type = items_[static_cast<std::size_t>(item)];
    if (type.First == -1 || type.Last == -1 || type.Last < type.First)
        return;
    for (int i = type.First; i <= type.Last; ++i) {
        EquipmentList::ItemInfo info;
        if (objectList_->GetItemInfo(i, info))
            typeList_->InsertEntry(info.entry, info.image);
    }
}

// Finds the object, selects its type and then its row there. An object at index 3 of a type with
// range 2..4 is row 1 of the type list. An unknown pair leaves the selection alone.
void CTreeChoice::SelectObject(int n, const std::string& s, bool activate) {
    if (!objectList_ || !typeList_)
        return;
    const int found = objectList_->FindEntry(n, s);
    if (found < 0)
        return;
    // Starts after the root, whose range would match any object.
    for (std::size_t c = 1; c < items_.size(); ++c) {
        const EquipmentTypeItem& type = items_[c];
        if (type.First <= found && found <= type.Last) {
            // Read before SelectTreeItem, which calls the host, so the row does not depend on
            // items_ afterwards.
            const int first = type.First;
            SelectTreeItem(static_cast<int>(c));
            typeList_->SelectItem(found - first, activate);
            return;
        }
    }
}

void CTreeChoice::NotifyObject(int n, const std::string& s, bool flag) {
    if (objectList_)
        objectList_->ReportEntryState(n, s, flag);
}

// Walks the first type with the given table name and sends each object's field value. The section
// of the key comes from the caller's owner, while the nodes carry the kod the entry received when
// loaded. A failed read is still sent, with read false, so that the callback chooses the value for
// it.
void CTreeChoice::pushValues(
    const std::string& kindName, const std::string& field, const NodeKeyText& owner,
    const std::function<void(const EquipmentListEntry&, bool, const std::string&)>& send) {
    if (!objectList_ || !work_)
        return;
    for (std::size_t c = 1; c < items_.size(); ++c) {
        const EquipmentTypeItem& type = items_[c];
        if (type.KindName != kindName)
            continue;
        for (int i = type.First; i >= 0 && i <= type.Last; ++i) {
            EquipmentList::ItemInfo info;
            if (!objectList_->GetItemInfo(i, info) || !info.entry)
                continue;
            std::string text;
            const bool read = work_->SelectElementField(SchemeDatabase, info.entry->kindName,
                                                        entryKey(*info.entry, owner), text, field);
            send(*info.entry, read, text);
        }
        return;
    }
}

void CTreeChoice::ShowValveStates(const std::string& kod, const std::string& uzel, const std::string& pr) {
    pushValues("Задвижка", "sost", {kod, uzel, pr},
               [this](const EquipmentListEntry& e, bool read, const std::string& text) {
                   // Only a field that was read and holds exactly "*" gives 0; any other text and
                   // a failed read give 1.
                   if (host_)
                       host_->setSchemeDeviceValue(e.userNumber, e.userString, read && text == "*" ? 0 : 1);
               });
}

void CTreeChoice::ShowDiaphragmValues(const std::string& kod, const std::string& uzel,
                                      const std::string& pr) {
    pushValues("Диафрагма", "dru_home", {kod, uzel, pr},
               [this](const EquipmentListEntry& e, bool read, const std::string& text) {
                   // A failed read shows 0, and a fraction is cut off: "12.7" gives 12.
                   if (host_)
                       host_->setSchemeInstrumentValue(e.userNumber, e.userString, read ? intOf(text) : 0);
               });
}

// Unlike the base version it does not empty the lists. Objects already in the object list stay,
// and LoadPlaces and GroupObjects take them in together with the new ones, so a caller wanting a
// single scheme must pass empty lists.
int CCalcTreeChoice::SetScheme(dialogs::CDatabaseSet* databases, EquipmentList* typeList,
                               EquipmentList* objectList, const std::string& number, const std::string& kod,
                               const std::string& uzel, const std::string& pr) {
    static const std::string kFailure = "Невозможна работа со схемой : ";
    owner_ = {kod, uzel, pr};
    if (number.empty() || !typeList || !objectList) {
        fail(kFailure, number);
        return 0;
    }
    typeList_ = typeList;
    objectList_ = objectList;
    if (databases != databases_ || !work_)
        work_ = std::make_unique<dialogs::CDaoWork>(databases);
    databases_ = databases;
    number_ = number;
    // A scheme loaded again starts from an empty tree.
    items_.clear();
    // Cleared together with the items, since the old index could point past the new tree.
    selected_ = -1;
    if (!LoadEquipmentTypes() || !LoadObjects()) {
        fail(kFailure, number);
        if (host_)
            host_->treeChanged();
        return 0;
    }
    GroupObjects();
    SelectTreeItem(0);
    return 1;
}

bool CCalcTreeChoice::LoadPlaces() {
    if (!CTreeChoice::LoadPlaces())
        return false;
    // Comes last because it needs kindName and the result columns, which the base call fills in.
    LinkFlowmeters();
    return true;
}

// Gives each flowmeter the result table and field of the first other object with the same kod and
// the same node pairs. The order of the nodes counts: a meter on 2-3 matches an orifice on 2-3 but
// not one on 3-2. A meter without a match keeps its place's own values.
void CCalcTreeChoice::LinkFlowmeters() {
    const int count = objectList_->GetItemCount();
    for (int i = 0; i < count; ++i) {
        EquipmentList::ItemInfo info;
        if (!objectList_->GetItemInfo(i, info) || !info.entry || info.entry->kindName != "Расходомер")
            continue;
        const EquipmentListEntry& meter = *info.entry;
        for (int j = 0; j < count; ++j) {
            EquipmentList::ItemInfo other;
            if (j == i || !objectList_->GetItemInfo(j, other) || !other.entry)
                continue;
            const EquipmentListEntry& o = *other.entry;
            if (o.kod == meter.kod && o.uzel1 == meter.uzel1 && o.pr1 == meter.pr1 &&
                o.uzel2 == meter.uzel2 && o.pr2 == meter.pr2) {
                info.entry->table = o.table;
                info.entry->valueField = o.valueField;
                break;
            }
        }
        objectList_->SetItemInfo(i, info);
    }
}

} // namespace pelta::substation
