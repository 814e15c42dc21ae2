#pragma once
// The window of a consumer's heat substation: the scheme drawing on top with
// its display settings, below it the two equipment pages (the objects'
// initial characteristics and their calculated values), each an equipment
// tree beside an icon list of the selected type's objects. Picks on the
// drawing select the objects in the lists, switching the consumer's inlet
// valves stores the consumer's state, and focusing an object selects its
// elements on the drawing.

#include "substation/tree/equipmenttree.h"
#include "substation/view/gui/sheme.h"

#include <QDialog>
#include <QListWidget>

#include <memory>

class QCheckBox;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class QHBoxLayout;
class QPushButton;

namespace pelta::dialogs {
class CDatabaseSet;
struct WindowRequest;
} // namespace pelta::dialogs

namespace pelta::substation {

// An icon list of equipment objects.
class EquipmentIconList : public QListWidget, public EquipmentList {
    Q_OBJECT
public:
    explicit EquipmentIconList(QWidget* parent = nullptr);

    int GetItemCount() const override { return count(); }
    bool DeleteAllItems() override;
    int InsertEntry(EntryPtr entry, int image) override;
    bool InsertEntryAt(int index, EntryPtr entry, int image) override;
    bool GetItemInfo(int index, ItemInfo& info) const override;
    bool SetItemInfo(int index, const ItemInfo& info) override;
    bool DeleteItem(int index) override;
    void SelectItem(int index, bool activate) override;
    void ReportEntryState(int n, const std::string& s, bool flag) override;

    EntryPtr entryAt(int index) const;

signals:
    void entryActivated(EntryPtr entry);
    void entryFocused(EntryPtr entry);
    void entryState(EntryPtr entry, bool flag);

private:
    std::vector<EntryPtr> entries_;
    std::vector<int> images_;
    bool filling_ = false;
};

// The consumer the window shows.
struct ConsumerKey {
    int nomer = 0;
    std::string kod, uzel, pr;
    std::string cxema;
    bool closed = false;
};

class ConsumerSchemeWindow : public QDialog, public SchemeHost {
    Q_OBJECT
public:
    // `databases` is the element window's set: the window's changes stay in
    // its transaction. `editable` false keeps the scheme file and the scheme
    // number as they are.
    ConsumerSchemeWindow(dialogs::CDatabaseSet* databases, const ConsumerKey& consumer, bool editable,
                         QWidget* parent = nullptr);
    ~ConsumerSchemeWindow() override;

    CSheme* view() const { return view_; }
    CTreeChoice& equipmentTree() { return *envTree_; }
    CCalcTreeChoice& calculatedTree() { return *calcTree_; }
    const ConsumerKey& consumer() const { return consumer_; }
    // Takes another scheme number: asks, stores the number with the new
    // objects and loads the tree in one transaction, then reopens the drawing.
    // False, with the number, the objects and the consumer as they were, when
    // any step fails.
    bool changeScheme(const std::string& number);

    void OnSchemeElementPicked(const PickRecord& pick) override;

private:
    struct Page;
    class TreeHost;
    void createScheme();
    void setConsumerClosed(bool closed);
    void showCalculatedValue(const EntryPtr& entry);
    void findOrInsertRow(const EntryPtr& entry);
    Page& currentPage();

    dialogs::CDatabaseSet* databases_;
    ConsumerKey consumer_;
    bool editable_;
    CSheme* view_ = nullptr;
    QHBoxLayout* schemeArea_ = nullptr;
    QLineEdit* number_ = nullptr;
    QCheckBox* instruments_ = nullptr;
    QCheckBox* flow_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::unique_ptr<TreeHost> treeHost_;
    std::unique_ptr<Page> envPage_, calcPage_;
    std::unique_ptr<CTreeChoice> envTree_;
    std::unique_ptr<CCalcTreeChoice> calcTree_;
};

// The consumer of the request's record, none when it cannot be read.
std::optional<ConsumerKey> readConsumer(dialogs::CDatabaseSet* databases, int nomer);

// The command "Схема теплового пункта…" of the real-consumer window.
void registerSubstationWindows();

} // namespace pelta::substation
