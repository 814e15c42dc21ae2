/*
 * Runs an in-place cell edit made of a text field and a button, and reports its outcome to the
 * grid. Key, mouse and focus events of both children pass through one event filter, which sets
 * commit_ and call_ and ends the edit through finish(). There the two flags decide: without
 * commit_ the grid hears nothing, with call_ as well it gets the cell's action, otherwise the
 * text. startEdit() only fills the field; the children are laid out, shown and focused when this
 * widget receives the focus.
 */
#include "dialogs/controls/editcall.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "dialogs/controls/editorgrid.h"
#include "dialogs/controls/editwnd.h"

namespace pelta::dialogs {

CEditCall::CEditCall(EditorGrid* grid, QWidget* parent)
    : QWidget(parent), grid_(grid), edit_(new CEditForCall(this)), button_(new CButtonForCall(this)) {
    setFocusPolicy(Qt::StrongFocus);
    edit_->setContextMenuPolicy(Qt::NoContextMenu);
    button_->setContextMenuPolicy(Qt::NoContextMenu);
    edit_->installEventFilter(this);
    button_->installEventFilter(this);
    connect(button_, &QPushButton::clicked, this, [this] {
        call_ = true;
        commit_ = true;
        finish(true);
    });
    hide();
}

int CEditCall::splitAt(int width) {
    // The larger candidate wins: width 200 gives max(160, 176) = 176, width 100 gives max(80, 76)
    // = 80.
    return std::max(static_cast<int>(0.8 * width), width - kButtonWidth);
}

void CEditCall::startEdit(const QString& cellText, const QString& typed) {
    startMaskEdit(*edit_, cellText, typed);
    commit_ = true;
    call_ = false;
}

void CEditCall::layoutParts() {
    const int split = splitAt(width());
    edit_->setGeometry(0, 0, split, height());
    button_->setGeometry(split, 0, width() - split, height());
}

void CEditCall::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void CEditCall::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    commit_ = true;
    call_ = false;
    layoutParts();
    edit_->show();
    button_->show();
    edit_->setFocus(event->reason());
}

bool CEditCall::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ && watched != button_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            call_ = watched == button_;
            commit_ = true;
            finish(true);
            return true;
        }
        if (key == Qt::Key_Escape) {
            commit_ = false;
            finish(true);
            return true;
        }
        // With only two stops, both directions lead to the other child; returning true keeps Tab
        // from moving the focus out of the editor.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            if (watched == edit_)
                button_->setFocus(Qt::TabFocusReason);
            else
                edit_->setFocus(Qt::TabFocusReason);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            grid_->PostCellAltAction();
            return true;
        }
        break;
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Qt has already recorded the new focus owner here, so a move between the children can be
        // told from leaving the editor.
        const QWidget* next = QApplication::focusWidget();
        if (reason != Qt::PopupFocusReason && next != edit_ && next != button_ && next != this)
            finish(false);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CEditCall::finish(bool focusToGrid) {
    // hide() and setFocus() can take the focus from a child and bring FocusOut back into the
    // filter; the guard ends that inner call.
    if (finishing_)
        return;
    finishing_ = true;
    // The filter sees FocusOut before the field's own focusOutEvent(), and Enter brings none at
    // all, so the number must be normalized here before its text is read.
    edit_->normalizeNumber();
    hide();
    if (commit_) {
        // Cleared before the grid is called, so a later focus loss does not report the same edit
        // twice.
        commit_ = false;
        if (call_)
            grid_->PostCellAction();
        else
            grid_->CommitEditorText(edit_->text().toStdString(), {});
    }
    QWidget* grid = grid_->gridWidget();
    if (focusToGrid && grid)
        grid->setFocus(Qt::OtherFocusReason);
    finishing_ = false;
}

} // namespace pelta::dialogs
