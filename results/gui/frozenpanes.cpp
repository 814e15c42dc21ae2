/*
 * Keeps the first columns and rows of a table view in sight by laying up to three further table
 * views over it: one for columns, one for rows and one for the corner where they cross. The panes
 * share the view's model, selection and delegate, and are created when first needed, then hidden
 * rather than deleted. refresh() copies fonts, header states and scroll positions from the view,
 * then refreshCorner() and place() finish the work. Control runs from the main view to the panes:
 * its scroll bars and header signals drive them.
 */
#include "results/gui/frozenpanes.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace pelta::results {

// The view is the parent, so this object goes when the view goes. Both the view and its viewport
// are watched, because the geometry depends on the size of each.
FrozenPanes::FrozenPanes(QTableView* view) : QObject(view), view_(view) {
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    // Column widths live in the panes' copied header states, so a change needs the full refresh
    // and not just a new position.
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { refresh(); });
    connect(view_->verticalHeader(), &QHeaderView::sectionResized, this, [this] { place(); });
}

// The model, selection model, delegate and edit triggers are taken from the view once, here. The
// view must have them before the first count above zero is set.
QTableView* FrozenPanes::makePane() {
    auto* pane = new QTableView(view_);
    pane->setModel(view_->model());
    // Must follow setModel, which gives the pane a selection model of its own; sharing the view's
    // makes a selection appear in both.
    pane->setSelectionModel(view_->selectionModel());
    pane->setItemDelegate(view_->itemDelegate());
    pane->setEditTriggers(view_->editTriggers());
    // Keyboard focus stays with the main view.
    pane->setFocusPolicy(Qt::NoFocus);
    // The bars are hidden but still work: their values scroll the pane.
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setFrameShape(QFrame::NoFrame);
    pane->setFont(view_->font());
    pane->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    pane->verticalHeader()->setDefaultSectionSize(view_->verticalHeader()->defaultSectionSize());
    pane->setStyleSheet(QStringLiteral("QTableView { background-color: palette(alternate-base); }"));
    return pane;
}

void FrozenPanes::holdAtStart(QScrollBar* bar) {
    // Setting 0 when the value is already 0 emits no signal, so the call does not go on repeating
    // itself.
    connect(bar, &QScrollBar::valueChanged, bar, [bar] { bar->setValue(0); });
}

// A negative count means none. The pane and its connections are made once; later calls only show
// or hide it.
void FrozenPanes::setFrozenColumns(int count) {
    columns_ = std::max(0, count);
    if (columns_ > 0 && !columnPane_) {
        columnPane_ = makePane();
        columnPane_->setObjectName(QStringLiteral("FrozenColumns"));
        columnPane_->verticalHeader()->hide();
        connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, columnPane_->verticalScrollBar(),
                &QScrollBar::setValue);
        // The pane never scrolls across: its columns start at its left edge.
        holdAtStart(columnPane_->horizontalScrollBar());
    }
    if (columnPane_)
        columnPane_->setVisible(columns_ > 0);
    // Needed for a count of zero too, since the corner pane has to disappear with its columns.
    refresh();
}

void FrozenPanes::setFrozenRows(int count) {
    rows_ = std::max(0, count);
    if (rows_ > 0 && !rowPane_) {
        rowPane_ = makePane();
        rowPane_->setObjectName(QStringLiteral("FrozenRows"));
        rowPane_->horizontalHeader()->hide();
        connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, rowPane_->horizontalScrollBar(),
                &QScrollBar::setValue);
        holdAtStart(rowPane_->verticalScrollBar());
    }
    if (rowPane_)
        rowPane_->setVisible(rows_ > 0);
    refresh();
}

void FrozenPanes::refresh() {
    if (columnPane_ && columns_ > 0) {
        columnPane_->setFont(view_->font());
        QHeaderView* header = columnPane_->horizontalHeader();
        // The state brings the view's widths, order and hidden flags. It has to come before the
        // hiding below, which it would undo, and it also brings back columns that a smaller
        // earlier count had hidden.
        header->restoreState(view_->horizontalHeader()->saveState());
        // Only the frozen columns: nothing to scroll to.
        for (int visual = columns_; visual < header->count(); ++visual)
            header->setSectionHidden(header->logicalIndex(visual), true);
        columnPane_->horizontalScrollBar()->setValue(0);
        // The scroll connection passes on changes only, so a new pane has to be given the present
        // position.
        columnPane_->verticalScrollBar()->setValue(view_->verticalScrollBar()->value());
    }
    if (rowPane_ && rows_ > 0) {
        rowPane_->setFont(view_->font());
        // The pane's column header is hidden, but its widths still set the cells' widths.
        rowPane_->horizontalHeader()->restoreState(view_->horizontalHeader()->saveState());
        rowPane_->verticalHeader()->restoreState(view_->verticalHeader()->saveState());
        rowPane_->horizontalScrollBar()->setValue(view_->horizontalScrollBar()->value());
        rowPane_->verticalScrollBar()->setValue(0);
    }
    // The corner comes before place(), which positions it only if it exists.
    refreshCorner();
    place();
}

// The corner covers the cells that are frozen both ways, so it is shown only when both counts are
// above zero.
void FrozenPanes::refreshCorner() {
    const bool both = columns_ > 0 && rows_ > 0;
    if (both && !cornerPane_) {
        cornerPane_ = makePane();
        cornerPane_->setObjectName(QStringLiteral("FrozenCorner"));
        cornerPane_->horizontalHeader()->hide();
        cornerPane_->verticalHeader()->hide();
        holdAtStart(cornerPane_->horizontalScrollBar());
        holdAtStart(cornerPane_->verticalScrollBar());
    }
    if (!cornerPane_)
        return;
    cornerPane_->setVisible(both);
    if (!both)
        return;
    cornerPane_->setFont(view_->font());
    QHeaderView* across = cornerPane_->horizontalHeader();
    across->restoreState(view_->horizontalHeader()->saveState());
    for (int visual = columns_; visual < across->count(); ++visual)
        across->setSectionHidden(across->logicalIndex(visual), true);
    cornerPane_->verticalHeader()->restoreState(view_->verticalHeader()->saveState());
    cornerPane_->horizontalScrollBar()->setValue(0);
    cornerPane_->verticalScrollBar()->setValue(0);
}

void FrozenPanes::place() {
    // The panes are children of the view and not of its viewport, so positions have to include the
    // frame and the visible headers.
    const int frame = view_->frameWidth();
    const int headerWidth = view_->verticalHeader()->isVisible() ? view_->verticalHeader()->width() : 0;
    const int headerHeight = view_->horizontalHeader()->isVisible() ? view_->horizontalHeader()->height() : 0;
    if (columnPane_ && columns_ > 0) {
        int width = 0, shown = 0;
        for (int visual = 0; visual < view_->horizontalHeader()->count() && shown < columns_; ++visual) {
            const int logical = view_->horizontalHeader()->logicalIndex(visual);
            if (view_->isColumnHidden(logical))
                continue;
            width += view_->columnWidth(logical);
            ++shown;
        }
        // Starts at the top of the view's header, as this pane shows its own header over it. With
        // frame 1, row header 30, column header 24 and columns of 80 and 60, it sits at (31, 1)
        // and is 140 wide.
        columnPane_->setGeometry(frame + headerWidth, frame, width,
                                 view_->viewport()->height() + headerHeight);
        columnPane_->raise();
    }
    if (rowPane_ && rows_ > 0) {
        int height = 0;
        // The count may be larger than the number of rows in the model, hence the limit.
        for (int visual = 0; visual < std::min(rows_, view_->verticalHeader()->count()); ++visual)
            height += view_->rowHeight(view_->verticalHeader()->logicalIndex(visual));
        // Gives the pane's row header the view's width so that the columns of both line up.
        rowPane_->verticalHeader()->setFixedWidth(headerWidth);
        rowPane_->setGeometry(frame, frame + headerHeight, view_->viewport()->width() + headerWidth, height);
        rowPane_->raise();
    }
    // The row pane was just raised over the column pane; this puts the columns back on top where
    // they cross.
    if (columnPane_ && columns_ > 0)
        columnPane_->raise();
    if (cornerPane_ && columns_ > 0 && rows_ > 0) {
        // Over both: the frozen rows' cells of the frozen columns, below the column pane's header.
        cornerPane_->setGeometry(columnPane_->x(), rowPane_->y(), columnPane_->width(), rowPane_->height());
        cornerPane_->raise();
    }
}

// A new size or a first showing changes positions but not header states, so place() is enough. The
// base class's answer is returned so that the watched widget still gets the event.
bool FrozenPanes::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace pelta::results
