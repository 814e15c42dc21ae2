#pragma once
// The tree pages of the window of objects not drawn on the map, and that
// window (CUnvisualMain): the tabs "Системы", "Узлов", "Удельных расходов"
// and "Разное" with their trees, OK and "Помощь". It works on the window's
// set without a transaction of its own: every row is written by the element
// window opened from a tree, which commits or rolls back its own changes, or
// deleted at once.

#include <memory>
#include <string>

#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/mainpagedialog.h"
#include "dialogs/framework/windowclasses.h"

namespace pelta::dialogs {

class CNodesTree;
class CSystem_Tree;
class CAny_Tree;
class CUzel_Tree;
class CUdRash_Tree;

// The help text of the tree pages.
extern const char* const kUnvisualHelp;

// A page holding one tree (control 132).
class CNodes_UNVISUAL : public CDaoDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 264;
    static constexpr int kTree = 132;

    CNodes_UNVISUAL(CDatabaseSet* databases, QWidget* parent = nullptr);
    virtual CNodesTree* GetTree() const = 0;
    // Gives the tree the page's set, which fills it; false when a level failed.
    bool OnInitDialog();
    bool GetRowHelp(std::string& help, std::string& topic) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class CSystem_UNVISUAL : public CNodes_UNVISUAL {
    Q_OBJECT
public:
    CSystem_UNVISUAL(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    CNodesTree* GetTree() const override;

private:
    CSystem_Tree* tree_;
};

// The nodes with a fixed head and the make-up nodes.
class CUzel_UNVISUAL : public CNodes_UNVISUAL {
    Q_OBJECT
public:
    CUzel_UNVISUAL(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    CNodesTree* GetTree() const override;

private:
    CUzel_Tree* tree_;
};

// Specific consumption, variation coefficients, design temperatures and
// hot-water load graphs.
class CUdRash_UNVISUAL : public CNodes_UNVISUAL {
    Q_OBJECT
public:
    CUdRash_UNVISUAL(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    CNodesTree* GetTree() const override;

private:
    CUdRash_Tree* tree_;
};

// The owner-organisation tree page.
class CAny_UNVISUAL : public CNodes_UNVISUAL {
    Q_OBJECT
public:
    CAny_UNVISUAL(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    CNodesTree* GetTree() const override;

private:
    CAny_Tree* tree_;
};

// The window of objects not drawn on the map: OK and "Помощь" only.
class CUnvisualMain : public CMainPageDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 263;

    CUnvisualMain(CDatabaseSet* databases, int key, QWidget* parent = nullptr);
    CNodes_UNVISUAL* systemPage() const { return system_; }
    CNodes_UNVISUAL* nodesPage() const { return nodes_; }
    CNodes_UNVISUAL* consumptionPage() const { return consumption_; }
    CNodes_UNVISUAL* ownerPage() const { return owner_; }
    // The tab strip fills the window; OK at the bottom right, "Помощь" beside it.
    void OnSize(int cx, int cy) override;

private:
    void addTreeCommands(const QString& caption, CNodesTree* tree);

    CNodes_UNVISUAL* system_;
    CNodes_UNVISUAL* nodes_;
    CNodes_UNVISUAL* consumption_;
    CNodes_UNVISUAL* owner_;
};

// Registers the window of objects not drawn on the map with `classes`.
void registerObjectTrees(WindowClasses& classes);

} // namespace pelta::dialogs
