/*
 * Gives a date cell's calendar its place and its date. popupRect does the geometry alone,
 * PlacePopup feeds it the calendar's size hint and the parent grid's area, and SetCalendarFromText
 * turns the cell's text into the selected day.
 */
#include "dialogs/framework/calendarplacement.h"

#include <QCalendarWidget>

#include "dialogs/framework/valuetexts.h"
#include "platform/dao/oledate.h"

namespace pelta::dialogs {

QRect popupRect(QSize popup, int x, int y, int width, int height, const QRect& client) {
    int left = static_cast<int>(x + (width - popup.width()) * 0.5);
    int top = static_cast<int>(y + (height - popup.height()) * 0.5);
    // For a popup 200 wide over a cell at x 10 and 80 wide, left is 10 - 60 = -50, which moves to
    // 0 in a client that starts at 0.
    if (left < client.left())
        left = client.left();
    else if (left + popup.width() > client.left() + client.width())
        left = client.left() + client.width() - popup.width();
    if (top < client.top())
        top = client.top();
    else if (top + popup.height() > client.top() + client.height())
        top = client.top() + client.height() - popup.height();
    return {left, top, popup.width(), popup.height()};
}

void PlacePopup(QCalendarWidget* calendar, int x, int y, int width, int height) {
    if (!calendar)
        return;
    const QWidget* grid = calendar->parentWidget();
    // Without a parent the cell itself serves as the bounds.
    const QRect client = grid ? grid->rect() : QRect(x, y, width, height);
    calendar->setGeometry(popupRect(calendar->minimumSizeHint(), x, y, width, height, client));
}

void SetCalendarFromText(QCalendarWidget* calendar, std::string_view text, int editorKind) {
    if (!calendar)
        return;
    calendar->setProperty("editorKind", editorKind);
    double date = 0;
    if (!parseDateText(text, date)) {
        calendar->setSelectedDate(QDate::currentDate());
        return;
    }
    const dao::DateTimeParts parts = dao::partsFromOleDate(date);
    calendar->setSelectedDate(QDate(parts.year, parts.month, parts.day));
}

} // namespace pelta::dialogs
