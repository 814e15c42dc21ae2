#pragma once
// The generic pages of map and directory objects: CMainDlg_ANY, the main
// page of the generic element window on a table of the scheme database, and
// CMainDlg_MAP, the page of one object of the map database that the host
// lists for an element window. Both show a row per column of the object's
// table but the first and the system columns, captioned from "Help_Map.mdb"
// (a column without a help row under its own name), with the editors and
// lists of objectColumnRow.
//
// The file rows ("СХЕМА" a picture, "АКТ" a document) attach a file to the
// object and open it: an empty row asks for a file, stores its path in the
// page's own row and opens it; a filled row opens its file; the cell menu
// "Изменить Акт" of CMainDlg_ANY replaces the file. Only an existing regular
// file that is not a program is handed to the desktop, else "Не могу
// открыть". The colour row (color_f, CMainDlg_ANY) picks a colour, stored as
// 0x00BBGGRR. A window opened read-only stores nothing: its file rows still
// open files.
//
// CMainDlg_ANY opens on a table of the scheme model only: another name gives
// no page and a message. Every name in a statement is checked and quoted,
// every value bound.

#include <QColor>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/framework/pagedialog.h"
#include "dialogs/generic/objectcolumns.h"

class QMenu;

namespace pelta::dialogs {
struct AddTableEntry;
}

namespace pelta::dialogs::generic {

// The outside world of the file and colour rows; tests put their own in.
struct ObjectPageServices {
    // A file chosen in an open dialog ("" on Cancel); the filter in Qt's syntax.
    std::function<std::string(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                              const QString& initialFile)>
        chooseFile;
    // Hands `path` to the desktop; false when it could not be opened.
    std::function<bool(const std::string& path)> openFile;
    // A colour chosen from `colour`; false on Cancel.
    std::function<bool(QWidget* parent, QColor& colour)> chooseColour;
};
// Empty members keep the defaults (QFileDialog, the desktop, QColorDialog).
void setObjectPageServices(ObjectPageServices services);

class CObjectPage : public CPageDialog {
    Q_OBJECT
public:
    // The cell-menu command that replaces the file of a file row.
    static constexpr int kReplaceFileCommand = 376;
    // Lists the combo keeps.
    static constexpr int kLists = 200;

    CObjectPage(ObjectPageKind kind, CDatabaseSet* databases, int key, QWidget* parent = nullptr);

    ObjectPageKind pageKind() const { return kind_; }
    // The columns that got a row, in grid order.
    const std::vector<std::string>& shownColumns() const { return shown_; }
    // The action of the file row whose menu was opened last (0: none).
    int rememberedAction() const { return remembered_; }
    QMenu* cellMenu() const { return menu_; }

    // A file row (4, 5) or the colour row (6); 0 for any other code.
    int OnCellAction(int actionCode);
    // The right click in a file row's edit.
    void OnCellMenu(int actionCode);
    // "Изменить Акт": the file of the remembered row chosen again.
    void ReplaceFile();

    void OnGridAction(CEditGrid& grid, int kind, int actionCode) override;
    void OnGridAltAction(CEditGrid& grid, int kind, int actionCode) override;
    // Values only: the captions come from "Help_Map.mdb" when the rows are declared.
    void FillGrid() override;

protected:
    void OnInitDialog() override;
    // The window title once the rows are shown.
    virtual std::string Title() = 0;

private:
    struct Column {
        std::string name;
        bool date = false;
    };
    struct HelpRow {
        bool found = false;
        std::string caption;
        bool hidden = false;
    };

    std::vector<Column> readColumns();
    HelpRow readHelpRow(const std::string& column);
    void buildLists();
    void fileRow(int actionCode, bool replace);
    void colourRow();
    void openPath(const std::string& path);

    ObjectPageKind kind_;
    std::vector<std::string> shown_;
    int remembered_ = 0;
    QMenu* menu_ = nullptr;
};

class CMainDlg_ANY : public CObjectPage {
    Q_OBJECT
public:
    // `key` is the window's key; a row the page appends writes its key into it.
    CMainDlg_ANY(std::string table, CDatabaseSet* databases, int* key, QWidget* parent = nullptr);
    // " (kod1 uzel1 pr1 - kod2 uzel2 pr2)" when uzel1 is not empty, else "".
    std::string TitleSuffix();

protected:
    std::string Title() override;
};

class CMainDlg_MAP : public CObjectPage {
    Q_OBJECT
public:
    CMainDlg_MAP(CDatabaseSet* databases, const AddTableEntry& entry, QWidget* parent = nullptr);

protected:
    std::string Title() override;
};

// The main page of the generic window on `table`; null, with a message, for
// a name that is no table of the scheme model.
std::unique_ptr<CMainDlg_ANY> makeGenericObjectPage(const std::string& table, CDatabaseSet* databases,
                                                    int* key);

// Installs the map-object pages in every element window.
void registerMapObjectPages();

} // namespace pelta::dialogs::generic
