/*
 * Lets the user pick a day and hands it as text to the grid that owns the cell. Clicks, keys and
 * focus losses all end in finish(), which hides the calendar and commits only while commit_ is
 * set; showing the calendar sets it and Esc clears it. The grid pointer is used without a check
 * when committing, so the grid must outlive the calendar.
 */
#include "dialogs/controls/calendar.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>

#include "dialogs/controls/editorgrid.h"
#include "dialogs/framework/valuetexts.h"
#include "platform/dao/oledate.h"

namespace pelta::dialogs {

CCalendar::CCalendar(EditorGrid* grid, QWidget* parent) : QCalendarWidget(parent), grid_(grid) {
    setObjectName(QStringLiteral("calendar"));
    // Month and day names in the program's language, weeks from Monday.
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    setAutoFillBackground(true);
    installEventFilter(this);
    // Keys and focus go to the inner view and buttons, not to the calendar itself, so each child
    // needs the filter too.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    connect(this, &QCalendarWidget::clicked, this, [this](QDate day) {
        setSelectedDate(day);
        commit_ = true;
        finish(true);
    });
    hide();
}

int CCalendar::editorKind() const {
    return property("editorKind").toInt();
}

void CCalendar::showEvent(QShowEvent* event) {
    QCalendarWidget::showEvent(event);
    commit_ = true;
}

bool CCalendar::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The year being typed takes its own Enter.
        if (qobject_cast<QAbstractSpinBox*>(watched))
            break;
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            commit_ = key != Qt::Key_Escape;
            finish(true);
            return true;
        }
        break;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Qt has already moved the focus when this event arrives, so this is the widget gaining
        // it. Null, when no widget here has the focus, counts as outside.
        QWidget* next = QApplication::focusWidget();
        if (reason != Qt::PopupFocusReason && isVisible() && next != this && !isAncestorOf(next))
            finish(false);
        break;
    }
    default:
        break;
    }
    return QCalendarWidget::eventFilter(watched, event);
}

void CCalendar::finish(bool focusToGrid) {
    // Hiding and committing can move the focus and lead back here; the nested call must do
    // nothing.
    if (finishing_)
        return;
    finishing_ = true;
    hide();
    if (commit_) {
        // Cleared before the grid is called, so one showing commits at most once.
        commit_ = false;
        const QDate day = selectedDate();
        dao::DateTimeParts parts;
        parts.year = day.year();
        parts.month = day.month();
        parts.day = day.day();
        grid_->CommitEditorText(dateToText(dao::oleDateFromParts(parts)), {});
    }
    QWidget* grid = grid_->gridWidget();
    if (focusToGrid && grid)
        grid->setFocus(Qt::OtherFocusReason);
    finishing_ = false;
}

} // namespace pelta::dialogs
