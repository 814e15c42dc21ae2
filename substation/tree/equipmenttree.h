#pragma once
// The equipment tree of a consumer's heat substation: the equipment types of
// the consumer's standard scheme, each with the range of its objects in the
// object list, built from the auxiliary database's scheme structure, places
// and type names. It pushes valve states and orifice values to the scheme
// drawing; the installed-equipment page replaces the consumer's objects
// before the tree is loaded with a new number. The lists and the host are
// interfaces, so the tree works with the window's icon lists and with plain
// lists alike.

#include "dialogs/framework/daowork.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelta::dialogs {
class CDatabaseSet;
}

namespace pelta::substation {

// One installed-equipment object of the consumer's heat substation.
struct EquipmentListEntry {
    std::string displayText;
    std::string table;
    std::string valueField;
    int userNumber = 0;
    std::string userString;
    std::string kod;
    std::string uzel1, pr1;
    std::string uzel2, pr2;
    std::string equipmentName;
    std::string kindName;
    double x = 0, y = 0, x2 = 0, y2 = 0;
};
using EntryPtr = std::shared_ptr<EquipmentListEntry>;

// The element key of an entry: the owner node, and the first node, the second
// or both (flags 5, 6 or 7).
dialogs::ElementKeyRecord entryKey(const EquipmentListEntry& entry, const dialogs::NodeKeyText& owner);

// The list operations the tree drives.
class EquipmentList {
public:
    struct ItemInfo {
        std::string text;
        int image = 0;
        int state = 0;
        EntryPtr entry;
    };
    virtual ~EquipmentList() = default;
    virtual int GetItemCount() const = 0;
    virtual bool DeleteAllItems() = 0;
    // Appends an item showing the entry's display text; its index.
    virtual int InsertEntry(EntryPtr entry, int image) = 0;
    virtual bool InsertEntryAt(int index, EntryPtr entry, int image) = 0;
    // Moves the first item at or after `position` whose entry's equipment
    // name is `name` to `position`; false when there is none.
    virtual bool MoveEntryToPosition(const std::string& name, int position);
    virtual bool GetItemInfo(int index, ItemInfo& info) const = 0;
    virtual bool SetItemInfo(int index, const ItemInfo& info) = 0;
    virtual bool DeleteItem(int index) = 0;
    virtual void SetOwnsEntries(bool owns) { owns_ = owns; }
    // The first item whose entry has (n, s); -1 when none.
    virtual int FindEntry(int n, const std::string& s) const;
    virtual void SelectItem(int index, bool activate) = 0;
    virtual void ReportEntryState(int n, const std::string& s, bool flag) = 0;

protected:
    bool owns_ = true;
};

// A list held in memory: the tests' list, and the hidden object list.
class PlainEquipmentList : public EquipmentList {
public:
    int GetItemCount() const override { return static_cast<int>(items.size()); }
    bool DeleteAllItems() override;
    int InsertEntry(EntryPtr entry, int image) override;
    bool InsertEntryAt(int index, EntryPtr entry, int image) override;
    bool GetItemInfo(int index, ItemInfo& info) const override;
    bool SetItemInfo(int index, const ItemInfo& info) override;
    bool DeleteItem(int index) override;
    void SelectItem(int index, bool activate) override;
    void ReportEntryState(int n, const std::string& s, bool flag) override;

    std::vector<ItemInfo> items;
    int selected = -1;
    bool activated = false;
    // (n, s, flag) of every ReportEntryState that found its entry.
    std::vector<std::tuple<int, std::string, bool>> reported;
};

// An item of the tree: the root or one equipment type.
struct EquipmentTypeItem {
    int First = -1;
    int Last = -1;
    std::string Text;
    std::string KindName;
};

// What the tree needs of the window that holds it.
class EquipmentTreeHost {
public:
    virtual ~EquipmentTreeHost() = default;
    // The scheme-change question (CTreeChoice::kQuestion): true for OK.
    virtual bool askSchemeChange(const std::string& question) = 0;
    virtual void showError(const std::string& text) = 0;
    virtual void setSchemeDeviceValue(int n, const std::string& s, int state) = 0;
    virtual void setSchemeInstrumentValue(int n, const std::string& s, int value) = 0;
    // The tree's items or selection changed.
    virtual void treeChanged() {}
};

class CTreeChoice {
public:
    static constexpr const char* kRootText = "Оборудование";
    static constexpr const char* kQuestion =
        "Внимание! При смене номера схемы произойдет удаление\nвсех объектов, связанных с ранее заданным "
        "номером\nПродолжить и удалить старые объекты?";

    explicit CTreeChoice(EquipmentTreeHost* host);
    ~CTreeChoice();

    // Loads the lists of scheme `number`: 1 on success, 0 otherwise (with the
    // message). It writes nothing.
    virtual int SetScheme(dialogs::CDatabaseSet* databases, EquipmentList* typeList,
                          EquipmentList* objectList, const std::string& number, const std::string& kod,
                          const std::string& uzel, const std::string& pr);
    void SelectObject(int n, const std::string& s, bool activate);
    void NotifyObject(int n, const std::string& s, bool flag);
    void ShowDiaphragmValues(const std::string& kod, const std::string& uzel, const std::string& pr);
    void ShowValveStates(const std::string& kod, const std::string& uzel, const std::string& pr);
    EquipmentList* GetTypeList() const { return typeList_; }
    EquipmentList* GetObjectList() const { return objectList_; }

    // The tree: item 0 the root, then its children in order.
    const std::vector<EquipmentTypeItem>& items() const { return items_; }
    int selectedItem() const { return selected_; }
    // Selects an item and shows its objects in the type list.
    void SelectTreeItem(int item);
    const std::string& schemeNumber() const { return number_; }
    const dialogs::NodeKeyText& owner() const { return owner_; }

protected:
    bool LoadEquipmentTypes();
    bool LoadObjects();
    virtual bool LoadPlaces();
    bool LoadTableNames();
    void GroupObjects();
    void ShowTypeObjects(int item);
    // The walk of ShowValveStates and ShowDiaphragmValues.
    void pushValues(const std::string& kindName, const std::string& field, const dialogs::NodeKeyText& owner,
                    const std::function<void(const EquipmentListEntry&, bool, const std::string&)>& send);
    bool updateItem(int index, const std::function<void(EquipmentList::ItemInfo&)>& change);
    void fail(const std::string& prefix, const std::string& number);
    // Reads every row of a statement on the auxiliary database; false when it
    // cannot be opened or gives no row.
    bool readRows(const dao::SqlText& sql, const std::function<void(const dao::Recordset&)>& row);

    EquipmentTreeHost* host_;
    dialogs::NodeKeyText owner_;
    EquipmentList* objectList_ = nullptr;
    EquipmentList* typeList_ = nullptr;
    dialogs::CDatabaseSet* databases_ = nullptr;
    std::unique_ptr<dialogs::CDaoWork> work_;
    std::string number_;
    std::vector<EquipmentTypeItem> items_;
    int selected_ = -1;
};

// The tree of the calculated-mode page: the same tables and the places'
// result columns; it never deletes or rewrites objects and links each
// flowmeter to the object it measures.
class CCalcTreeChoice : public CTreeChoice {
public:
    using CTreeChoice::CTreeChoice;
    int SetScheme(dialogs::CDatabaseSet* databases, EquipmentList* typeList, EquipmentList* objectList,
                  const std::string& number, const std::string& kod, const std::string& uzel,
                  const std::string& pr) override;

protected:
    bool LoadPlaces() override;
    void LinkFlowmeters();
};

} // namespace pelta::substation
