/*
 * Serves as a grid's drop-down editor over a table of string lists. FillForCell shows one list and
 * remembers a second of equal length as the codes; finish() then hands the grid the current text
 * with the code at the same index. commit_ ties the events together: gaining focus arms it, Enter
 * keeps it, Escape drops it, and finish() clears it, so one choice is committed once. The table
 * has to be sized by InitLists or taken over by CopyLists before lists are set or shown.
 */
#include "dialogs/framework/combowindow.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

#include "dialogs/controls/editorgrid.h"

namespace pelta::dialogs {

CComboWindow::CComboWindow(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setMaxVisibleItems(20);
    setEnabled(true);
}

void CComboWindow::changeEvent(QEvent* event) {
    // The base class makes the list window to hand it a new font; a grid
    // sets its font on the drop-down at every set-up, so a list not made yet
    // gets the font when it first opens.
    if (event->type() == QEvent::FontChange && !findChild<QAbstractItemView*>()) {
        listFontPending_ = true;
        // Only the plain widget part runs here, since QComboBox's own handler would create the
        // list window.
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

void CComboWindow::showPopup() {
    if (listFontPending_) {
        listFontPending_ = false;
        view(); // makes the list window
        QEvent fontChange(QEvent::FontChange);
        // Replays the postponed event straight to the base class, now that the list exists.
        QComboBox::changeEvent(&fontChange);
    }
    QComboBox::showPopup();
}

void CComboWindow::InitLists(int n) {
    if (n < 1)
        return;
    // Earlier lists are dropped; the table now holds n empty lists plus the reserved ones.
    lists_.assign(static_cast<std::size_t>(n) + kReservedLists, {});
}

void CComboWindow::SetListSize(int list, int count, const std::string& text) {
    if (!inTable(list) || count < 1)
        return;
    lists_[static_cast<std::size_t>(list)].assign(static_cast<std::size_t>(count), text);
}

void CComboWindow::SetList(int list, const std::vector<std::string>& items) {
    if (!inTable(list) || items.empty())
        return;
    lists_[static_cast<std::size_t>(list)] = items;
}

bool CComboWindow::SetListItem(int list, int position, const std::string& text) {
    if (!inTable(list) || position < 0 || position >= listSize(list))
        return false;
    lists_[static_cast<std::size_t>(list)][static_cast<std::size_t>(position)] = text;
    return true;
}

bool CComboWindow::GetListItem(int list, int position, std::string& text) const {
    if (!inTable(list) || position < 0 || position >= listSize(list))
        return false;
    text = lists_[static_cast<std::size_t>(list)][static_cast<std::size_t>(position)];
    return true;
}

int CComboWindow::listSize(int list) const {
    return inTable(list) ? static_cast<int>(lists_[static_cast<std::size_t>(list)].size()) : 0;
}

// Translates by position: with source {1, 2} and target {a, b}, "2" becomes "b". The first match
// decides, and `text` stays as it is when nothing matches or the target list is too short.
void CComboWindow::MapListValue(int target, int source, std::string& text) const {
    if (!inTable(target) || !inTable(source))
        return;
    const auto& from = lists_[static_cast<std::size_t>(source)];
    const auto& to = lists_[static_cast<std::size_t>(target)];
    for (std::size_t i = 0; i < from.size(); ++i)
        if (from[i] == text) {
            if (i < to.size())
                text = to[i];
            return;
        }
}

bool CComboWindow::FillForCell(int textsList, int codesList) {
    // finish() looks up the code by the index of the shown text, so lists of unequal length are
    // refused.
    if (!inTable(textsList) || !inTable(codesList) || listSize(textsList) != listSize(codesList))
        return false;
    currentCodes_ = codesList;
    QStringList items;
    items.reserve(listSize(textsList));
    for (const std::string& text : lists_[static_cast<std::size_t>(textsList)])
        items.push_back(QString::fromStdString(text));
    // Refilling changes the current index, which is not a choice by the user, so no signal may go
    // out.
    const QSignalBlocker quiet(this);
    clear();
    addItems(items);
    return true;
}

void CComboWindow::CopyLists(const CComboWindow& other) {
    if (other.lists_.empty())
        return;
    lists_ = other.lists_;
}

void CComboWindow::stowAway() {
    lower();
    resize(0, 0);
}

void CComboWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // This has to be decided and finished before the focus moves: the focus-out that follows
        // calls finish() again and finds commit_ already false.
        commit_ = event->key() != Qt::Key_Escape;
        stowAway();
        finish();
        if (grid_ && grid_->gridWidget())
            grid_->gridWidget()->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    case Qt::Key_Delete:
        // Index -1 makes finish() commit an empty text and an empty code.
        setCurrentIndex(-1);
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
        if (currentIndex() > 0)
            setCurrentIndex(currentIndex() - 1);
        event->accept();
        return;
    case Qt::Key_PageDown:
    case Qt::Key_Down:
        if (currentIndex() < count() - 1)
            setCurrentIndex(currentIndex() + 1);
        event->accept();
        return;
    default:
        QComboBox::keyPressEvent(event);
    }
}

void CComboWindow::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    commit_ = true;
}

void CComboWindow::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // Its own list taking the focus is no leaving.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    stowAway();
    finish();
}

void CComboWindow::finish() {
    if (!commit_)
        return;
    // Cleared before the commit, so that a focus change during it cannot commit a second time.
    commit_ = false;
    if (!grid_)
        return;
    const int index = currentIndex();
    std::string code;
    // An index that has no code in the current code list commits nothing.
    if (index >= 0 && GetListItem(currentCodes_, index, code))
        grid_->CommitEditorText(currentText().toStdString(), code);
    else if (index == -1)
        grid_->CommitEditorText({}, {});
}

} // namespace pelta::dialogs
