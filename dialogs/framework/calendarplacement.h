#pragma once
// The calendar of a date cell: placed centred over the cell and kept inside
// the grid, and set to the date of the cell's text.

#include <QRect>
#include <string_view>

class QCalendarWidget;

namespace pelta::dialogs {

// The calendar's rectangle: its minimum size centred over the cell
// (x, y, width, height), moved inside `client` where it would leave it.
QRect popupRect(QSize popup, int x, int y, int width, int height, const QRect& client);

// Places `calendar` over a cell of its parent grid (pixels of the grid).
void PlacePopup(QCalendarWidget* calendar, int x, int y, int width, int height);

// Keeps the cell's editor kind in the calendar and selects the date of
// `text`; an empty text, or one that is no date ("31.02.2004"), selects today.
void SetCalendarFromText(QCalendarWidget* calendar, std::string_view text, int editorKind);

} // namespace pelta::dialogs
