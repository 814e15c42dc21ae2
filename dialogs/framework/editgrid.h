#pragma once
// CEditGrid: the parameter table of a property page, one field per row with
// its value edited in place. Beside each cell's text the grid keeps how the
// cell is edited (its editor kind, drop-down lists, bound field, value type
// and size, action code, lock, note and unit record). It never touches the
// database: every edit ends in a call to its page, which stores the value
// and answers whether it was accepted.
//
// The usual layout is "№", "Наименование", "Значение" (column 2, the value
// column) and "Ед.изм.", with row 0 the fixed header row. Column widths are
// kept in twips and drawn at the screen's logical resolution.

#include <QFont>
#include <QTableWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dialogs/controls/editorgrid.h"
#include "dialogs/framework/strovaapp.h"

class QFontMetricsF;
class QMenu;

namespace pelta::dialogs {

class CCalendar;
class CComboWindow;
class CEditCall;
class CEditWnd;
class CEditGrid;

// Editor kinds of grid cells.
enum GridEditorKind : int {
    EditorNone = 0,
    EditorCallFirst = 1, // 1 to 3: an edit with a call button
    EditorCallLast = 3,
    EditorReadOnly = 4,
    EditorNumber = 5,
    EditorCombo = 6,
    EditorStatic = 7,
    EditorChecked = 8,
    EditorUnchecked = 9,
    EditorAction = 10,
    EditorDate = 11,
    EditorDateAlt = 12,
    EditorSignedNumber = 13,
    EditorSignedReadOnly = 14,
    EditorSignedCall = 15,
    EditorOpcItem = 16,
};

// The value, unit, conversion factor and value type the page's unit
// conversion keeps with a cell.
struct UnitValueRecord {
    std::string value;
    std::string unit;
    double factor = 1.0;
    int valueType = 0;
    bool operator==(const UnitValueRecord&) const = default;
};

// What the grid tells its page about a cell: the new text of a commit, the
// cell's note when it is entered or opened.
struct GridCellInfo {
    int column = 0;
    int row = 0;
    int editorKind = 0;
    int codesList = 0;
    int actionCode = 0;
    int valueType = 0;
    int size = 0;
    int locked = 0;
    std::string fieldName;
    std::string text;
    UnitValueRecord extra;
};

// The page that answers a grid. Commits, entries, openings and the units
// questions are answered at once; the two actions arrive after the event
// that asked for them has finished.
class GridPage {
public:
    virtual ~GridPage() = default;
    // Nonzero accepts the text.
    virtual int OnGridCommit(CEditGrid& grid, int editorKind, const GridCellInfo& cell) = 0;
    virtual void OnGridEnter(CEditGrid&, const GridCellInfo&) {}
    virtual void OnGridOpen(CEditGrid&, const GridCellInfo&) {}
    // Nonzero enables the menu command "Единицы измерения".
    virtual int OnGridCanUnits(CEditGrid&) { return 0; }
    virtual void OnGridUnits(CEditGrid&) {}
    virtual void OnGridAction(CEditGrid&, int /*kind*/, int /*actionCode*/) {}
    virtual void OnGridAltAction(CEditGrid&, int /*kind*/, int /*actionCode*/) {}
};

// Column widths of AutoFitColumns in twips from the headers and each
// column's widest measured text (at least 400): the value column
// ("Значение") takes 10000 less the others, at least 1800; "№" and
// "Ед.изм." are capped at 800, any other at 7800.
std::vector<int> fitColumnWidths(const std::vector<std::string>& headers, const std::vector<int>& measured);

class CEditGrid : public QTableWidget, public EditorGrid {
    Q_OBJECT
public:
    static constexpr int kValueColumn = 2;
    static constexpr int kOutside = 255;
    // Menu commands of the context menu.
    static constexpr int kCommandSmall = 283;
    static constexpr int kCommandMedium = 284;
    static constexpr int kCommandLarge = 285;
    static constexpr int kCommandUnits = 286;

    explicit CEditGrid(QWidget* parent = nullptr);
    ~CEditGrid() override;

    // The page the grid reports to (none: commits are refused).
    void setPage(GridPage* page) { page_ = page; }
    GridPage* page() const { return page_; }

    // Set-up, in this order.
    void SetupGrid(int columns, int rows, CComboWindow* combo, const GridColourSet* colours, int fontSizeKind,
                   const QFont* logFont);
    void AttachCombo(CComboWindow* combo);
    void SetSize(int columns, int rows);
    // Rows of the grid, the header included (the table's rows are rows 1 on).
    int Rows() const { return rowCount() + 1; }
    void SetColors(const GridColourSet& colours);
    void AddFieldRow(int column, int row, int editorKind, const std::string& fieldName, int actionCode);
    void AddComboRow(int column, int row, const std::string& fieldName, int codesList, int textsList);
    bool AttachLookupList(int column, int row, const std::string& fieldName);
    void SetRowSelectMode(bool on);

    // Cell attributes (column, then row); setters ignore cells outside the grid.
    void SetCellEditor(int column, int row, int kind);
    int GetCellEditor(int column, int row) const;
    void SetCellAction(int column, int row, int actionCode);
    int GetCellAction(int column, int row) const;
    void SetCellLists(int column, int row, int codesList, int textsList);
    int GetCellCodesList(int column, int row) const;
    int GetCellTextsList(int column, int row) const;
    void SetCellValueKinds(int column, int row, int valueType, int size);
    int GetCellValueKind(int column, int row) const;
    int GetCellSize(int column, int row) const;
    void SetCellLocked(int column, int row, bool locked);
    bool IsCellLocked(int column, int row) const;
    void SetCellFieldName(int column, int row, const std::string& name);
    std::string GetCellFieldName(int column, int row) const;
    void SetCellStoredValue(int column, int row, const std::string& note);
    std::string GetCellStoredValue(int column, int row) const;
    void SetCellExtra(int column, int row, const UnitValueRecord& extra);
    UnitValueRecord GetCellExtra(int column, int row) const;
    void SetCell(int column, int row, const std::string& text, int alignment);
    void ShowLookupText(int column, int row, std::string& text) const;
    void EnableFieldRow(const std::string& fieldName, bool enable, bool includeColumn0);

    // Texts (row, then column).
    std::string GetCellText(int row, int column) const;
    void SetCellText(int row, int column, const std::string& text);
    int FindFieldRow(const std::string& fieldName, int column) const;
    std::string GetTextByName(const std::string& fieldName, int column) const;
    void SetTextByName(const std::string& fieldName, int column, const std::string& text);
    std::string GetTextByNameAt(const std::string& fieldName, int searchColumn, int textColumn) const;
    double GetNumberByName(const std::string& fieldName, int column) const;
    void SetColumnHeader(int column, const std::string& text);

    // Widths and fonts.
    int MeasureText(const std::string& text) const;
    void AutoFitColumns();
    void SetColWidth(int column, int twips);
    int ColWidth(int column) const;
    void SetFontSizeKind(int kind);
    int fontSizeKind() const { return fontSizeKind_; }
    void ApplyLogFont(const QFont& font);

    // Editing.
    void EditCell(int key);
    void OpenCurrentCell();
    // Commits `text` to the current cell through the page; 1 when accepted.
    int CommitText(const std::string& text);
    void SetCheckCell(bool on);
    QWidget* activeEditor() const { return active_; }
    CEditWnd* numberEdit() const { return numberEdit_; }
    CEditCall* callEdit() const { return callEdit_; }
    CCalendar* calendar() const { return calendar_; }
    CComboWindow* combo() const { return combo_; }
    int nextLookupList() const { return nextList_; }
    const GridColourSet& colours() const { return colours_; }
    bool coloured() const { return coloured_; }
    // The context menu as it would open now (its commands run on the grid).
    QMenu* contextMenu();

    // EditorGrid.
    void CommitEditorText(const std::string& text, const std::string& code) override;
    void PostCellAction() override;
    void PostCellAltAction() override;
    QWidget* gridWidget() override { return this; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Tab or Backtab in an open editor ends the edit there: the editor
    // commits to its cell and the focus comes back to the grid on that cell.
    bool focusNextPrevChild(bool next) override;

private:
    template <typename T> using Table = std::vector<std::vector<T>>;

    bool inGrid(int column, int row) const;
    std::size_t at(int column) const { return static_cast<std::size_t>(column); }
    QTableWidgetItem* cellItem(int row, int column);
    GridCellInfo cellInfo(int column, int row, const std::string& text) const;
    int commitTo(int column, int row, const std::string& text);
    // The cell an open editor belongs to (column, row), else the current cell.
    std::pair<int, int> editedCell() const;
    int infoColumn() const;
    void notifyEnterOrOpen(bool open);
    void showEditorOverCell(QWidget* editor);
    void clearActiveEditor();
    void closeActiveEditor();
    void toggleCheckCell();
    void setCheckPicture(int column, int row, bool on);
    void applyFont(const QFont& font);
    qreal measureWidth(QStringView text) const;
    void alignTopLeft(int column, int row);
    void runCommand(int command);
    void onSelectionChanged();
    void postAction(bool alternative);

    GridPage* page_ = nullptr;
    CComboWindow* combo_ = nullptr;
    CEditWnd* numberEdit_;
    CEditCall* callEdit_;
    CCalendar* calendar_;
    QWidget* active_ = nullptr;
    QMenu* menu_ = nullptr;
    GridColourSet colours_;
    bool coloured_ = false;
    bool fontApplied_ = false;
    int fontSizeKind_ = 1;
    int nextList_ = 200;
    bool rowSelect_ = false;
    int rememberedColumn_ = 0;
    bool inSelChange_ = false;
    bool tooLong_ = false; // the open editor holds less than the cell's text
    // The cell the last editor opened on: its commits and actions go there,
    // wherever the current cell has moved meanwhile; -1 once the user moves
    // to another cell with no editor open.
    int editColumn_ = -1;
    int editRow_ = -1;
    std::string lastCommitted_;
    std::vector<int> widths_; // twips
    mutable std::unique_ptr<QFontMetricsF> measureMetrics_;
    // Advances of the characters below kDirectAdvances by code (negative
    // until measured), of the rest by the map.
    static constexpr char16_t kDirectAdvances = 0x500;
    mutable std::vector<qreal> directAdvances_;
    mutable std::unordered_map<char16_t, qreal> advances_;

    Table<int> kind_, action_, codes_, texts_, valueType_, size_, locked_;
    Table<std::string> field_, note_;
    Table<UnitValueRecord> extra_;
};

} // namespace pelta::dialogs
