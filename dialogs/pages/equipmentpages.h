#pragma once
// The installed-equipment pages of the real consumer: an equipment tree
// beside an icon list of the selected type's objects and a hidden list of
// every object of the consumer's scheme. CEnv_REPOTREB shows the initial
// characteristics (activating an object opens its own element window) and
// has the window open the scheme drawing; CCalcEnv_REPOTREB shows the
// calculated mode (activating an instrument shows its value on the drawing).
//
// The lists call their page directly, and the pages call the window through
// EquipmentPageWindow. A window that may not edit inserts no element row.

#include <functional>
#include <memory>
#include <string>

#include <QListWidget>

#include "dialogs/framework/daodialog.h"
#include "substation/tree/equipmenttree.h"

class QTreeWidget;

namespace pelta::dialogs {

class CMainDlg_REPOTREB;

// What a list reports to the page that holds it.
class EquipmentListOwner {
public:
    virtual ~EquipmentListOwner() = default;
    virtual void OnEntryActivated(const substation::EntryPtr& entry) = 0;
    virtual void OnEntryFocused(int n, const std::string& s) = 0;
    virtual bool OnEntryState(const substation::EntryPtr& entry, bool flag) = 0;
};

// What the equipment pages ask of the real-consumer window.
class EquipmentPageWindow {
public:
    virtual ~EquipmentPageWindow() = default;
    // Shows the drawing of scheme `number` of the consumer.
    virtual void CreateScheme(const std::string& number) = 0;
    virtual void SetElementState(int flag, int n, const std::string& s) = 0;
    virtual void SetElementText(int flag, const std::string& text, int n, const std::string& s) = 0;
    virtual void SelectSchemeElement(int n, const std::string& s) = 0;
    virtual int SetSchemeInstrumentValue(int n, const std::string& s, int value) = 0;
    virtual int SetSchemeDeviceValue(int n, const std::string& s, int value) = 0;
};

// An icon list of equipment objects on the equipment background.
class CListChoice : public QListWidget, public substation::EquipmentList {
    Q_OBJECT
public:
    static constexpr int kIconSize = 48;
    // The pictures of the strip, one per equipment kind.
    static constexpr int kStripImages = 18;

    explicit CListChoice(QWidget* parent = nullptr);

    void setOwner(EquipmentListOwner* owner) { owner_ = owner; }

    int GetItemCount() const override { return count(); }
    bool DeleteAllItems() override;
    int InsertEntry(substation::EntryPtr entry, int image) override;
    bool InsertEntryAt(int index, substation::EntryPtr entry, int image) override;
    bool GetItemInfo(int index, ItemInfo& info) const override;
    bool SetItemInfo(int index, const ItemInfo& info) override;
    bool DeleteItem(int index) override;
    void SelectItem(int index, bool activate) override;
    void ReportEntryState(int n, const std::string& s, bool flag) override;
    // Hands the item's entry to the owner; nothing for an index outside.
    void ActivateItem(int index);

    substation::EntryPtr entryAt(int index) const;

    // The background of the lists and the tree.
    static QColor background();
    // Picture `image` of the strip (a blank one outside it); 48 x 48.
    static QIcon equipmentIcon(int image);
    // The tree's two pictures: a closed box and, when selected, an open one.
    static QIcon treeIcon();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<substation::EntryPtr> entries_;
    std::vector<int> images_;
    EquipmentListOwner* owner_ = nullptr;
    bool filling_ = false;
};

// The common base of the two equipment pages.
class CEnvir_REPOTREB : public CDaoDialog, public EquipmentListOwner {
    Q_OBJECT
public:
    static constexpr int kTemplate = 247;
    static constexpr const char* kNoTable =
        "Нет имени таблицы во вспомогательной базе данных \n(Таблица B3_Перечень оборудования схем)";
    static constexpr const char* kTableNotFound = "Не найдена таблица : ";

    CEnvir_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    ~CEnvir_REPOTREB() override;

    // Loads the consumer's scheme once, when the window has taken the page.
    void initialise();

    virtual bool GetHelpText(std::string& title, std::string& text) const = 0;
    bool GetRowHelp(std::string& help, std::string& topic) override;
    // Fills the tree and the lists for scheme `number`; false when it fails.
    virtual bool LoadEquipment(const std::string& number);
    virtual substation::CTreeChoice* GetTree() = 0;

    void SelectTreeEntry(int n, const std::string& s, bool activate);
    void ReportTreeEntryState(int n, const std::string& s, bool flag);
    void ShowDiaphragmsOnScheme(const std::string& kod, const std::string& uzel, const std::string& pr);
    void ShowValveStatesOnScheme(const std::string& kod, const std::string& uzel, const std::string& pr);

    void OnEntryFocused(int n, const std::string& s) override;
    // Finds or (editable window) inserts the entry's element row; stores nothing.
    bool OnEntryState(const substation::EntryPtr& entry, bool flag) override;

    CListChoice* typeList() const { return typeList_; }
    CListChoice* objectList() const { return objectList_; }
    QTreeWidget* treeWidget() const { return treeWidget_; }
    CMainDlg_REPOTREB* ownerPage() const { return owner_; }
    // Places the tree and the visible list for a client area of cx x cy.
    virtual void OnSize(int cx, int cy);

protected:
    class TreeHost;
    void resizeEvent(QResizeEvent* event) override;
    EquipmentPageWindow* consumerWindow() const;
    // The consumer's own node key held by the main page.
    dialogs::NodeKeyText consumerNode() const;
    void showMessage(const std::string& text) const;
    // The tree widget after the tree's items.
    void refreshTree();

    CMainDlg_REPOTREB* owner_;
    int key_;
    CListChoice* typeList_;
    CListChoice* objectList_;
    QTreeWidget* treeWidget_;
    std::unique_ptr<TreeHost> treeHost_;
    bool initialised_ = false;
    bool syncing_ = false;
};

// The initial characteristics of the installed equipment.
class CEnv_REPOTREB : public CEnvir_REPOTREB {
    Q_OBJECT
public:
    // Result of a nested element window that has no window of its kind.
    static constexpr int kNoWindow = 3;
    // Runs the element window of `kind` on row `key` of the scheme database.
    using NestedWindowRunner = std::function<int(const std::string& kind, int& key)>;

    CEnv_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent = nullptr);

    bool GetHelpText(std::string& title, std::string& text) const override;
    // Another number than the loaded one first asks, then replaces the
    // consumer's scheme objects; the caller holds the savepoint they go in.
    bool LoadEquipment(const std::string& number) override;
    // Loads `number` again without asking or writing (after a refused change).
    bool RestoreScheme(const std::string& number);
    substation::CTreeChoice* GetTree() override { return &tree_; }
    void OnEntryActivated(const substation::EntryPtr& entry) override;

    void setNestedWindowRunner(NestedWindowRunner runner) { runner_ = std::move(runner); }

private:
    int runNested(const std::string& kind, int& key);

    substation::CTreeChoice tree_;
    NestedWindowRunner runner_;
};

// The calculated operating mode of the installed equipment.
class CCalcEnv_REPOTREB : public CEnvir_REPOTREB {
    Q_OBJECT
public:
    CCalcEnv_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent = nullptr);

    bool GetHelpText(std::string& title, std::string& text) const override;
    substation::CTreeChoice* GetTree() override { return &tree_; }
    void OnEntryActivated(const substation::EntryPtr& entry) override;
    // Empties the lists and loads `number` (after a scheme change).
    bool ReloadEquipment(const std::string& number);

    // The text an instrument's stored value is shown with: one decimal.
    static std::string valueText(const std::string& stored);

private:
    substation::CCalcTreeChoice tree_;
};

} // namespace pelta::dialogs
