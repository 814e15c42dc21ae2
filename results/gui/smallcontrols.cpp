/*
 * Drives a pop-up calendar, a clickable link label, a list with right-button picking and two cell
 * editors. The calendar can confirm its date from close() or from focusOutEvent(); both go by
 * commit_, and whichever emits first clears it, so one pick is sent once. The link label puts its
 * hover colour over a remembered state and returns to that state when the mouse leaves. Both cell
 * editors hand their keys to one shared routine first and to their Qt base class only when it
 * declines them.
 */
#include "results/gui/smallcontrols.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QUrl>

namespace pelta::results {

DatePickCtrl::DatePickCtrl(QWidget* parent) : QCalendarWidget(parent) {
    // Month and day names in the program's language, weeks from Monday.
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    setGridVisible(false);
    hide();
    connect(this, &QCalendarWidget::activated, this, [this] { close(true); });
}

void DatePickCtrl::SetDate(const QString& text, int callerValue) {
    callerValue_ = callerValue;
    const QDate today = QDate::currentDate();
    // When parseDate() gives no date, the calendar keeps the day that was selected before.
    if (const auto date = parseDate(text.toStdString(), {today.year(), today.month(), today.day()}))
        setSelectedDate(QDate(date->year, date->month, date->day));
}

void DatePickCtrl::ShowAt(int x, int y) {
    // The calendar is shifted, not resized, to fit. In a parent 300 wide, a calendar 200 wide
    // asked for at x = 150 would end at 349, past the last column 299, so it moves left to x =
    // 100.
    QRect placed(QPoint(x, y), minimumSizeHint());
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->rect();
        if (placed.left() < area.left())
            placed.moveLeft(area.left());
        else if (placed.right() > area.right())
            placed.moveRight(area.right());
        if (placed.top() < area.top())
            placed.moveTop(area.top());
        else if (placed.bottom() > area.bottom())
            placed.moveBottom(area.bottom());
    }
    hide();
    setGeometry(placed);
    show();
    raise();
    setFocus();
}

// commit_ has to be set before hide(), because hiding can run focusOutEvent(), which reads it.
// That handler clears the flag when it emits, so the test at the end sends the date only if it has
// not gone out yet. With `commit` false neither place emits.
void DatePickCtrl::close(bool commit) {
    commit_ = commit;
    hide(); // the focus leaves: focusOutEvent sends the date when committed
    if (QWidget* owner = parentWidget())
        owner->setFocus();
    if (commit_) { // no focus change happened (hidden already, or offscreen)
        commit_ = false;
        const QDate day = selectedDate();
        emit dateConfirmed(callerValue_, oleDaySerial({day.year(), day.month(), day.day()}));
    }
}

void DatePickCtrl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        close(true);
        return;
    case Qt::Key_Escape:
        close(false);
        return;
    default:
        QCalendarWidget::keyPressEvent(event);
    }
}

// Arms the confirmation again after an earlier close() or focus loss cleared it.
void DatePickCtrl::focusInEvent(QFocusEvent* event) {
    commit_ = true;
    QCalendarWidget::focusInEvent(event);
}

void DatePickCtrl::focusOutEvent(QFocusEvent* event) {
    QCalendarWidget::focusOutEvent(event);
    // Focus that moves to a child of the calendar, such as its year field, has not left it, so
    // nothing is sent.
    if (!commit_ || isAncestorOf(QApplication::focusWidget()))
        return;
    // Cleared before hide(), so that another focus loss caused by hiding cannot send the date a
    // second time.
    commit_ = false;
    hide();
    const QDate day = selectedDate();
    emit dateConfirmed(callerValue_, oleDaySerial({day.year(), day.month(), day.day()}));
}

namespace {
// Indexed by the label's state, so setState() must be given 0 to 3.
const QColor kStateColours[] = {QColor(0, 0, 255), QColor(128, 0, 128), QColor(128, 128, 128),
                                QColor(255, 0, 0)};

// Opens existing regular files that are not programs, and web addresses.
bool openTarget(const QString& target) {
    const QUrl url = QUrl::fromUserInput(target);
    if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        // isFile() is false for folders and missing paths, so these count as not opened too.
        if (!file.isFile() || file.isExecutable())
            return false;
    }
    return QDesktopServices::openUrl(url);
}
} // namespace

HyperlinkStatic::HyperlinkStatic(const QString& text, QWidget* parent) : QLabel(parent), opener_(openTarget) {
    // "Site\npage" shows "Site" and uses "page" as both link and tooltip; a third line replaces
    // the tooltip. A single line is label and link at once and has no tooltip.
    const QStringList parts = text.split('\n');
    setText(parts.value(0));
    link_ = parts.size() > 1 ? parts.value(1) : text;
    setToolTip(parts.size() > 2 ? parts.value(2) : parts.size() > 1 ? parts.value(1) : QString());
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setState(0);
}

void HyperlinkStatic::setState(int state) {
    state_ = state;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, kStateColours[state]);
    setPalette(colours);
    // The forbidden cursor only marks a failed link; a click still tries it again.
    setCursor(state == 2 ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
}

void HyperlinkStatic::open() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = opener_ && opener_(link_);
    QApplication::restoreOverrideCursor();
    // The result is also kept as the state to return to, since the mouse is normally still over
    // the label and leaveEvent() would otherwise bring back the state from before the click. An
    // empty opener counts as a failure.
    stateBeforeHover_ = opened ? 1 : 2;
    setState(stateBeforeHover_);
}

void HyperlinkStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        open();
}

void HyperlinkStatic::enterEvent(QEnterEvent*) {
    stateBeforeHover_ = state_;
    setState(3);
}

void HyperlinkStatic::leaveEvent(QEvent*) {
    setState(stateBeforeHover_);
}

void PickListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (QListWidgetItem* item = itemAt(event->position().toPoint())) {
            // The item becomes current before the signal, so a receiver can read the pick from the
            // list. A right release over empty space emits nothing.
            setCurrentItem(item);
            emit rightPicked(this);
        }
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

namespace {
// Escape and Enter as the grid's editors take them; true when handled.
bool cellEditorKey(QWidget* editor, QKeyEvent* event, const std::function<void()>& empty, bool passesEnter) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Tested before the plain Enter case below. Ignoring the event lets Qt offer it to the parent
    // widget, while returning true keeps the editor's base class from handling it.
    if (enter && passesEnter) {
        event->ignore();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        // Emptied before the focus moves, so an owner that takes the text on focus loss finds
        // none.
        empty();
        editor->hide();
        if (editor->parentWidget())
            editor->parentWidget()->setFocus();
        return true;
    }
    if (enter) {
        if (editor->parentWidget())
            editor->parentWidget()->setFocus();
        return true; // swallowed: no beep, no new line
    }
    return false;
}
} // namespace

void CellEdit::keyPressEvent(QKeyEvent* event) {
    if (!cellEditorKey(
            this, event, [this] { clear(); }, passesEnter_))
        QLineEdit::keyPressEvent(event);
}

void CellCombo::keyPressEvent(QKeyEvent* event) {
    if (!cellEditorKey(
            this, event,
            [this] {
                // Dropping the selected entry and clearing the edit line together leave neither a
                // picked nor a typed value.
                setCurrentIndex(-1);
                setEditText(QString());
            },
            passesEnter_))
        QComboBox::keyPressEvent(event);
}

} // namespace pelta::results
