#pragma once
// The object trees of the rows that are not drawn on the map. A tree's top
// items are its levels, one table of the scheme database each, in level
// order; under each level item its rows, sorted by text as the database
// compares texts. Double click or Enter on a row opens its element window;
// the context menu adds a row of the clicked level or deletes one; Delete
// deletes the selected row, or every row of the selected level.
//
// Every statement names a table and a key field of the tree's own level
// table, checked and quoted; keys are bound. Deleting needs the library's
// edit permission; the rows of a level go in one savepoint, all or none.
// A level whose table cannot be read stops the levels after it.

#include <QIcon>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace pelta::dao {
class Recordset;
class SqlText;
} // namespace pelta::dao

namespace pelta::dialogs {

class CDaoWork;
class CDatabaseSet;

// Asks the user; true for Yes (or OK). `okCancel` picks OK and Cancel over
// Yes and No. Tests put their own answers in.
using TreeQuestion = std::function<bool(QWidget* parent, const std::string& text, bool okCancel)>;
void setTreeQuestion(TreeQuestion ask);

// The tree control with its database work.
class CTreeExplorer : public QTreeWidget {
    Q_OBJECT
public:
    // Commands of the trees.
    static constexpr int kDeleteCommand = 296;
    static constexpr int kAddToLevelCommand = 378;
    static constexpr unsigned kBackground = 0x9FB8C8; // 0xBBGGRR

    explicit CTreeExplorer(QWidget* parent = nullptr);
    ~CTreeExplorer() override;

    // Stores the set, then Fill; the levels follow in the trees below.
    virtual bool SetDatabaseSet(CDatabaseSet* databases);
    virtual void ApplyStyle();
    virtual void Fill() {}
    virtual void DeleteSelected() {}
    virtual void AddToLevel() {}

    CDaoWork* work() const { return work_.get(); }
    CDatabaseSet* databaseSet() const { return databases_; }

private:
    std::unique_ptr<CDaoWork> work_;
    CDatabaseSet* databases_ = nullptr;
};

// Levels with their tables, adding, opening and deleting rows, the context
// menu. A level item's data is its level; a row item's data is its key.
class CNodesTree : public CTreeExplorer {
    Q_OBJECT
public:
    static constexpr int kLevels = 6;
    // Commands that add a row of level 1, 2, 3 or 4.
    static constexpr int kAddLevel1 = 294;
    static constexpr int kAddLevel2 = 298;
    static constexpr int kAddLevel3 = 331;
    static constexpr int kAddLevel4 = 366;

    explicit CNodesTree(QWidget* parent = nullptr);

    // Fill, then levels 1 to 6; false at the first level that fails.
    bool SetDatabaseSet(CDatabaseSet* databases) override;
    void DeleteSelected() override;
    void AddToLevel() override;

    virtual std::string LevelTable(int level) const;
    virtual std::string LevelKeyField(int level) const;
    // The fields a level's rows are labelled by, read after the key field;
    // none: every column is read and the second one is the label.
    virtual std::vector<std::string> LabelFields(int level) const;
    // The label of a row from the texts of its label fields; `filling` while
    // the level is filled, false for a row added or opened later.
    virtual std::string RowLabel(int level, const std::vector<std::string>& values, bool filling) const;
    // The level item and one row item per row of its table: the second
    // column's text, the first column's number as key. False for a level
    // without a table (no item) or a table that cannot be read.
    virtual bool AddLevel(int level);
    // The row of `key` inserted under its level item and selected.
    virtual bool AddRecordItem(int key, int level);
    // The item's text read again; a negative key is the item's own.
    virtual bool RefreshItem(QTreeWidgetItem* item, int key, int level);
    // Selects the item at `point` and shows the menu of its level.
    virtual void ShowContextMenu(const QPoint& point);
    // A command of the tree (the add commands of its command table, 296, 378);
    // false for a command it does not know.
    virtual bool OnCommand(int command);

    // A row item under `levelItem` (at the top when null), in sorted place.
    QTreeWidgetItem* InsertItem(QTreeWidgetItem* levelItem, const std::string& text, int level, int key);
    // The level item of `level`; null when there is none.
    QTreeWidgetItem* levelItem(int level) const;
    static int itemData(const QTreeWidgetItem* item);
    static int itemLevel(const QTreeWidgetItem* item);
    // Opens the selected item when it is a row (a parent and no children).
    void OpenSelected();
    // Adds a row of `level` through its element window.
    void AddByCommand(int level);
    // The context menu last built (null before the first).
    QMenu* contextMenu() const { return menu_; }
    // The commands that add a row, with their levels (0: the generic window).
    const std::map<int, int>& commandLevels() const { return commands_; }

protected:
    void setCommandLevels(std::map<int, int> commands) { commands_ = std::move(commands); }
    // The tree's image list: nine 16 x 16 images of `strip`, made once.
    void setImageStrip(int bitmap);
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Image `index` of the tree's list; empty before the list is made.
    QIcon image(int index) const;

private:
    // Deletes the row of `item`; throws dao::DaoException when it cannot.
    void deleteRecord(QTreeWidgetItem* item, int level);
    // The label of the row of `key` in the level's table.
    bool readRowText(int level, int key, std::string& text);
    // The level's query: the key and the label fields (or every column).
    dao::SqlText levelQuery(int level) const;
    // The label fields' texts of the current row of `rows`.
    std::vector<std::string> labelValues(int level, const dao::Recordset& rows) const;
    int showElementWindow(const std::string& kind, int& key);

    QTreeWidgetItem* rememberedLevel_ = nullptr;
    std::map<int, int> commands_;
    QMenu* menu_ = nullptr;
    std::vector<QIcon> images_;
    bool imagesMade_ = false;
};

// The tree of the tab "Системы": systems, districts, schemes, measured
// objects, organisations, technicians.
class CSystem_Tree : public CNodesTree {
    Q_OBJECT
public:
    explicit CSystem_Tree(QWidget* parent = nullptr);
    void Fill() override;
    std::string LevelTable(int level) const override;
    std::string LevelKeyField(int level) const override;
};

// The owner-organisation tree of the tab "Разное".
class CAny_Tree : public CNodesTree {
    Q_OBJECT
public:
    explicit CAny_Tree(QWidget* parent = nullptr);
    void Fill() override;
    std::string LevelTable(int level) const override;
    std::string LevelKeyField(int level) const override;
};

// The tree of the tab "Узлов": the nodes with a fixed head and the make-up
// nodes, each row labelled by its kod and uzel.
class CUzel_Tree : public CNodesTree {
    Q_OBJECT
public:
    explicit CUzel_Tree(QWidget* parent = nullptr);
    void Fill() override;
    std::string LevelTable(int level) const override;
    std::vector<std::string> LabelFields(int level) const override;
    // kod and uzel joined; a blank follows while the level is filled.
    std::string RowLabel(int level, const std::vector<std::string>& values, bool filling) const override;
};

// The tree of the tab "Удельных расходов": specific consumption, variation
// coefficients, design temperatures and hot-water load graphs by their codes.
class CUdRash_Tree : public CNodesTree {
    Q_OBJECT
public:
    explicit CUdRash_Tree(QWidget* parent = nullptr);
    void Fill() override;
    std::string LevelTable(int level) const override;
    std::vector<std::string> LabelFields(int level) const override;
    // The code field of a level; empty for a level without a table.
    std::string GetLabelField(int level) const;
};

// A strip of the trees' images (bitmap 151: nine drawn; 147: four and 149:
// seven from the trees' SVG icons), 16 x 16 each.
QPixmap treeImageStrip(int bitmap);

} // namespace pelta::dialogs
