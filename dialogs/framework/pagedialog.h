#pragma once
// CPageDialog: one property page of an element window. Its parameter grid
// shows one record of one element table, a field per row; every edited cell
// is stored at once into that record, inside the window's transaction. A
// derived page sets the table, help table, key field and key flags, declares
// its rows (field names, editor kinds, lists) in OnInitDialog and calls
// SetupHeader; reading, captions, units, help and storing are done here.
//
// Failures follow CDaoWork: a field that cannot be read leaves its row empty;
// a store the database refuses shows the layer's message and the grid keeps
// the old text. A window opened read-only (IsEdit 0) stores nothing.

#include <string>

#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/editgrid.h"

class QLabel;
class QListWidget;

namespace pelta::dialogs {

class CComboWindow;

// The page template of the element pages.
inline constexpr int kPageTemplate = 229;
// The code of a grid's action cell.
inline constexpr int kCellActionCode = 10;

// The caption of the pipe-sign row (two blanks, as the pages show it).
inline constexpr const char* kPipeSignCaption = "Признак  теплопровода";
// The code shown for a stored pr1 that is no pipe sign.
inline constexpr const char* kForeignPipeSign = "ВАта";

// The default help topic of a field: "<base>maghelp.chm::<table>_<field>.htm>Win2"
// with the table name transliterated and cut to 8 characters.
std::string defaultHelpTopic(const std::string& baseFolder, const std::string& table,
                             const std::string& field);
// Cyrillic letters to Latin ones as help file names spell them, a blank to "_".
std::string transliterateForHelp(const std::string& text);

class CPageDialog : public CDaoDialog, public GridPage {
    Q_OBJECT
public:
    // Controls of the page.
    static constexpr int kMessageList = 103;
    static constexpr int kCoordinatesLabel = 143;
    static constexpr int kDropDown = 96;
    static constexpr int kGrid = 90;

    CPageDialog(CDatabaseSet* databases, int recordNumber, int templateId = kPageTemplate,
                QWidget* parent = nullptr);

    CEditGrid* grid() const { return grid_; }
    CComboWindow* combo() const { return combo_; }
    QListWidget* messageList() const { return messages_; }

    // Runs the page's set-up once, when the window adds it as a tab: the
    // window's title, then the derived page's rows.
    void initialise();

    void SetGridColumns(int value, int name, int unit);
    int valueColumn() const { return valueColumn_; }
    int nameColumn() const { return nameColumn_; }
    int unitColumn() const { return unitColumn_; }
    // Numbers, header texts, values, captions and units, the window's title.
    void SetupHeader();
    // Appends the row of the record number when there is none: true, with
    // `number` and the page's key set to the new number, only then.
    bool FindOrCreateRecord(int& number);
    // FindOrCreateRecord when the window may edit; false, appending nothing, in a read-only window.
    bool EnsureRecord(int& number);

    bool GetRowHelp(std::string& help, std::string& topic) override;
    virtual bool GetNode1Key(std::string& kod, std::string& uzel, std::string& pr);
    virtual bool GetNode2Key(std::string& kod, std::string& uzel, std::string& pr);
    virtual bool GetOwnerKey(std::string& kod, std::string& uzel, std::string& pr);
    // The key caption of the element (its nodes, section and network); always true.
    virtual bool GetCaption(std::string& text);
    virtual bool SetField(const std::string& value, const std::string& field, int column);
    virtual void SetRecordKey(int number);
    virtual bool SelectFieldInfo(int& typeCode, int& size, std::string& value, std::string& rule,
                                 const std::string& field);
    virtual bool StoreField(const std::string& value, const std::string& field);
    virtual bool ReadTextField(std::string& value, const std::string& field);
    // Writes the pipe sign `code` into pr1 and pr2 of the page's row in one statement.
    virtual bool StorePipeSign(const std::string& code);
    virtual void SetPipeSignRow(int codeList, int textList, int row, int titleResource);
    virtual void FillGrid();
    virtual void OnFieldLoaded(const std::string& field, const std::string& value);
    // The text a read field shows; a page may replace a stored code by its name.
    virtual void OnFieldRead(const std::string& field, std::string& value);
    virtual bool OnFieldEdited(const GridCellInfo& cell);
    virtual void ReloadValues();
    virtual void OnPageHook(int argument);

    // The grid's questions.
    int CommitCell(const GridCellInfo& cell);
    void ShowCellCoordinates(const GridCellInfo& cell);
    bool CanChangeUnits();
    bool ChangeUnits();
    // The quantity of the current row's field when its unit may be chosen; "" otherwise.
    std::string unitQuantity();

    int OnGridCommit(CEditGrid& grid, int editorKind, const GridCellInfo& cell) override;
    void OnGridEnter(CEditGrid& grid, const GridCellInfo& cell) override;
    void OnGridOpen(CEditGrid& grid, const GridCellInfo& cell) override;
    int OnGridCanUnits(CEditGrid& grid) override;
    void OnGridUnits(CEditGrid& grid) override;
    // An action cell goes to OnCellAction with kCellActionCode.
    void OnGridAction(CEditGrid& grid, int kind, int actionCode) override;
    void OnGridAltAction(CEditGrid& grid, int kind, int actionCode) override;
    // A page with action cells answers non-zero for a code it handles.
    virtual int OnCellAction(int code, int actionCode);

    // What the derived page sets.
    std::string tableName;      // the element table
    std::string helpTableName;  // "Help_" + the element table
    std::string keyFieldName;   // nomer in the element pages
    std::string databasePath;   // the scheme database, from the export
    int pageDatabase = 0;       // database number of the element table
    int helpDatabase = 1;       // from setHelp when the page was made
    bool showFirstNode = false; // the key caption names the first node
    bool twoNodes = false;      // the element has two nodes (kod1.. and kod2..)
    bool showOwner = false;     // the key caption names the owning section
    bool noPipeSign = false;    // pr is shown as a blank

    int recordNumber() const { return recordNumber_; }
    const std::string& recordText() const { return recordText_; }
    int pipeSignCodes() const { return pipeCodes_; }
    int pipeSignTexts() const { return pipeTexts_; }

protected:
    // The derived page's rows; the base sets the window's title first.
    virtual void OnInitDialog();
    void resizeEvent(QResizeEvent* event) override;
    // Enter does not end the page; Esc goes to the window.
    void keyPressEvent(QKeyEvent* event) override;
    // The record text a two-key page keeps as its first key.
    void setRecordText(std::string text) { recordText_ = std::move(text); }
    QWidget* elementWindow() const;

private:
    void readRow(int row, bool withHelp);
    void readCell(int column, int row);
    int helpColumn() const;
    std::string currentField() const;
    std::string windowTitleOf() const;
    void setWindowTitleOf(const std::string& title);

    CDatabaseSet* databases_;
    CEditGrid* grid_;
    CComboWindow* combo_;
    QListWidget* messages_;
    QLabel* coordinates_;
    int recordNumber_ = 0;
    std::string recordText_;
    int valueColumn_ = 2;
    int nameColumn_ = 1;
    int unitColumn_ = 3;
    int pipeCodes_ = -1;
    int pipeTexts_ = -1;
    int pipeTitle_ = 0;
    bool initialised_ = false;
};

} // namespace pelta::dialogs
