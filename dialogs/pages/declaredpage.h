#pragma once
// CDeclaredPage: a property page written as a declaration. The declaration
// names the element table and its row's key flags, how many drop-down lists
// the page keeps and its grid rows in order (field, editor kind, list pair or
// action code); the page fills its lists (FillLists), builds the grid, reads
// the row and completes the window title. A main page makes sure its row
// exists when it is made: a key that is negative or names no row gets a new
// row one above the table's largest key, inside the window's transaction.
//
// Failures are those of the page base: a table that cannot be read leaves
// the key as it was and shows an empty row; a refused store keeps the old
// text and shows the data layer's message.

#include <string>
#include <vector>

#include "dialogs/framework/daowork.h"
#include "dialogs/framework/pagedialog.h"

namespace pelta::dialogs {

// One grid row in the value column.
struct DeclaredRow {
    const char* field;
    int editor;     // GridEditorKind
    int codes = -1; // the list pair of a drop-down
    int texts = -1; // 255: the codes list shows itself
    int action = 0; // the cell action code of a call or page-action cell
};

struct PageDeclaration {
    std::string table; // the element kind's table, database 0
    std::string keyField = "nomer";
    bool mainPage = true; // makes sure its row exists
    bool firstNode = false;
    bool secondNode = false;
    bool connectionNode = false;
    int listCount = 1;     // lists the page's drop-down keeps
    int pipeSignTitle = 0; // the title string of the pipe-sign row on row 1; 0: none
    int pipeSignCodes = 0; // the list pair of the pipe-sign row
    int pipeSignTexts = 1;
    int windowTitle = 0;           // string the window title starts with; 0: the table name
    std::vector<DeclaredRow> rows; // after the pipe-sign row, in order
};

// The list number a declaration gives for "the codes list itself".
inline constexpr int kSameList = 255;

class CDeclaredPage : public CPageDialog {
    Q_OBJECT
public:
    // `key` is the window's key; a main page that appends its row writes the new key into it.
    CDeclaredPage(CDatabaseSet* databases, int& key, PageDeclaration declaration, QWidget* parent = nullptr);

    const PageDeclaration& declaration() const { return declaration_; }
    // The grid row of `field`; 0 when the page has none.
    int rowOf(const std::string& field) const;
    // The window title after a change of the element's key: title string,
    // key caption, " : ", "Свойства".
    void RetitleWindow(int titleString);

protected:
    void OnInitDialog() override;
    // The page's list pairs, before the rows are declared.
    virtual void FillLists(ComboLists& lists);
    // The declaration as OnInitDialog will use it (a page may bind a row by its stored values).
    PageDeclaration& declarationToComplete() { return declaration_; }

private:
    void copyLists(const ComboLists& lists);

    PageDeclaration declaration_;
};

} // namespace pelta::dialogs
