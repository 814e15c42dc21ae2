#pragma once
// Frozen rows and columns of a table view: panes over the same model and
// selection laid over the view's top rows and left columns, scrolled with it
// along the free direction only, so those stay on screen.

#include <QObject>

class QScrollBar;

class QTableView;

namespace pelta::results {

class FrozenPanes : public QObject {
    Q_OBJECT
public:
    explicit FrozenPanes(QTableView* view);
    // The first `count` shown columns (rows) stay; 0 frees them.
    void setFrozenColumns(int count);
    void setFrozenRows(int count);
    int frozenColumns() const { return columns_; }
    int frozenRows() const { return rows_; }
    QTableView* columnPane() const { return columnPane_; }
    QTableView* rowPane() const { return rowPane_; }
    // Where frozen rows and columns meet: those cells, scrolled neither way.
    QTableView* cornerPane() const { return cornerPane_; }
    // Takes the view's order, widths and hidden sections again.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* makePane();
    // A pane's scroll bar held at 0.
    static void holdAtStart(QScrollBar* bar);
    void refreshCorner();
    void place();

    QTableView* view_;
    QTableView* columnPane_ = nullptr;
    QTableView* rowPane_ = nullptr;
    QTableView* cornerPane_ = nullptr;
    int columns_ = 0;
    int rows_ = 0;
};

} // namespace pelta::results
