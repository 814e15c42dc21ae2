/*
 * Runs the grid's single-field in-place edit. Enter, Esc and a focus loss all end in finish(),
 * where commit_ decides whether the grid receives the text. startEdit() and focusInEvent() arm
 * that flag, and finish() disarms it before committing.
 */
#include "dialogs/controls/editwnd.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "dialogs/controls/editorgrid.h"

namespace pelta::dialogs {

void startMaskEdit(CMaskEdit& edit, const QString& cellText, const QString& typed) {
    // Without this, an edit opened by typing would fall back to the typed character, not the
    // cell's text, when its number is out of range.
    edit.setPreviousText(cellText);
    if (typed.isEmpty()) {
        edit.setText(cellText);
        edit.selectAll();
    } else {
        edit.setText(typed);
        edit.end(false);
    }
}

CEditWnd::CEditWnd(EditorGrid* grid, QWidget* parent) : CMaskEdit(parent), grid_(grid) {
    hide();
}

void CEditWnd::startEdit(const QString& cellText, const QString& typed) {
    startMaskEdit(*this, cellText, typed);
    commit_ = true;
}

void CEditWnd::focusInEvent(QFocusEvent* event) {
    CMaskEdit::focusInEvent(event);
    commit_ = true;
}

void CEditWnd::focusOutEvent(QFocusEvent* event) {
    CMaskEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        finish(false);
}

void CEditWnd::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commit_ = true;
        finish(true);
        event->accept();
        return;
    case Qt::Key_Escape:
        commit_ = false;
        finish(true);
        event->accept();
        return;
    default:
        CMaskEdit::keyPressEvent(event);
    }
}

void CEditWnd::finish(bool focusToGrid) {
    // hide() can re-enter through focusOutEvent(); the outer call alone does the commit.
    if (finishing_)
        return;
    finishing_ = true;
    normalizeNumber();
    hide();
    if (commit_) {
        commit_ = false;
        grid_->CommitEditorText(text().toStdString(), {});
    }
    QWidget* grid = grid_->gridWidget();
    // After a focus loss the focus stays where it went; Enter and Esc return it to the grid.
    if (focusToGrid && grid)
        grid->setFocus(Qt::OtherFocusReason);
    finishing_ = false;
}

} // namespace pelta::dialogs
