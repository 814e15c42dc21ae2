#pragma once
// The data and results of an element: one or two records of a table (the
// supply and return rows of a result table) as rows of number, caption, the
// value or the two values side by side, and unit. Empty fields get no row.
// "Копировать" (context menu, Ctrl+C) puts the grid as tab-separated text on
// the clipboard; Shift+F1 shows the help of the current row's field.

#include <QDialog>

#include <map>
#include <string>

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::results {

class CEditFlexGrid;
class CTableHelpDlg;

class CObjectDataDlg : public QDialog {
    Q_OBJECT
public:
    // `cursor` is open on `table`; the records are found by their keys (the
    // second -1 for one record; a first key of -1 takes the second's place).
    // Captions come from the databases of `programFolder`.
    CObjectDataDlg(QWidget* parent, dbaccess::CDbFile& cursor, const std::string& title,
                   const std::string& table, int firstKey, int secondKey, const std::string& programFolder);

    CEditFlexGrid* grid() const { return grid_; }
    bool twoRecords() const { return secondKey_ != -1; }
    // The field index (field number - 1) shown in grid row `row`; -1 when none.
    int fieldOfRow(int row) const;

    // Rows 1 to last, columns 0 to last, tab-joined, each row ended by CR LF.
    QString copiedText() const;
    // copiedText() onto the clipboard.
    void copyToClipboard();
    void showCurrentFieldHelp();
    CTableHelpDlg* helpDialog() const { return helpDialog_; }

    // Width of the caption column for a client area `clientTwips` wide.
    static int captionColumnTwips(int clientTwips, bool twoRecords);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void fillGrid(dbaccess::CDbFile& cursor, const std::string& title);

    std::string table_;
    std::string programFolder_;
    int firstKey_;
    int secondKey_;
    CEditFlexGrid* grid_;
    std::map<int, int> rowFields_; // grid row -> field index, this dialog's own
    std::map<int, std::string> fieldNames_;
    CTableHelpDlg* helpDialog_ = nullptr;
};

} // namespace pelta::results
