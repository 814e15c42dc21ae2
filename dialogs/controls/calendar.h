#pragma once
// CCalendar: the month calendar of a date cell. Enter, a click on a day or
// a focus loss outside the calendar commits the selected day as
// "day.month.year"; Esc closes it without a word to the grid. Its own month
// and year controls keep it open.

#include <QCalendarWidget>

namespace pelta::dialogs {

class EditorGrid;

class CCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    CCalendar(EditorGrid* grid, QWidget* parent);

    // The editor kind of the cell it serves (kept by SetCalendarFromText).
    int editorKind() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void finish(bool focusToGrid);

    EditorGrid* grid_;
    bool commit_ = true;
    bool finishing_ = false;
};

} // namespace pelta::dialogs
