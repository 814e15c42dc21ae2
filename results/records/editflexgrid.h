#pragma once
// The editable grid of pelta's record dialogs: one record as rows of number,
// caption, value and unit. Row 0 is the fixed header row. A text box or a
// drop-down list is laid over the current cell while it is edited; the
// owner's CommitCellEdit writes the text back into the cell the editor was
// opened over.

#include <QTableWidget>

#include <vector>

namespace pelta::results {

class CellCombo;
class CellEdit;

class CEditFlexGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit CEditFlexGrid(QWidget* parent = nullptr);

    // The editable columns, 2 and 2 unless the owner sets them; a last
    // column before the first leaves the grid read-only.
    int firstEditableColumn = 2;
    int lastEditableColumn = 2;

    // `count` row flags, all 0 (text editor); an earlier array is replaced.
    void SetEditableColumns(int count);
    // Flag of grid row index + 1: nonzero opens the list editor. Out of range: ignored.
    void SetColumnEditable(int index, int value);

    // Opens the editor over the current cell for a typed key: 13 (Enter, a
    // double click) keeps the text selected, 8 (Backspace) starts empty, any
    // other key starts with `typed`. Nothing outside the editable columns.
    void BeginCellEdit(int key, const QString& typed = QString());
    // Writes the open editor's text into its cell and hides it; nothing when
    // no editor is open.
    void CommitCellEdit();

    // Cell text by row and column; the cell item is made on the first write.
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    // Column width in twips, converted with the screen's logical DPI.
    void setColumnWidthTwips(int column, int twips);
    // Row 0 and column 0 as fixed cells: not selectable, their own colours.
    void markFixedCells();
    // The dialogs' colours: background, empty area, fixed cells, selection.
    void applyGridColours();

    CellEdit* textEditor() const { return textEditor_; }
    CellCombo* listEditor() const { return listEditor_; }
    bool editing() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool listRow(int row) const;
    bool editableColumn(int column) const;
    // True for Left at the first editable column and Right at the last.
    bool swallowsArrow(int key, int column) const;
    void dropEdit();

    CellEdit* textEditor_;
    CellCombo* listEditor_;
    std::vector<int> rowFlags_;
    int editRow_ = -1;
    int editColumn_ = -1;
};

} // namespace pelta::results
