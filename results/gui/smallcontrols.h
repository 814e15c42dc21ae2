#pragma once
// Small controls that dialogs and grids place: the drop-down date picker of
// the form views, a hyperlink label, a list that selects with the right
// button, and the two in-cell editors of the editable grid. Each tells its
// owner by a signal what the older controls sent as a message to the parent.

#include "results/datetext.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <functional>

namespace pelta::results {

class DatePickCtrl : public QCalendarWidget {
    Q_OBJECT
public:
    explicit DatePickCtrl(QWidget* parent);
    // Keeps the caller value and selects the date of `text` (today for an empty text).
    void SetDate(const QString& text, int callerValue);
    // Shows the calendar at (x, y) of the parent, kept inside the parent's area.
    void ShowAt(int x, int y);
    int callerValue() const { return callerValue_; }

signals:
    // The user confirmed a date: the caller value and the day's OLE serial.
    void dateConfirmed(int callerValue, long oleDay);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void close(bool commit);

    int callerValue_ = 0;
    bool commit_ = true;
};

// A label that opens a link: its text is "label", "label\nlink" or
// "label\nlink\ntooltip". States: 0 not visited, 1 visited, 2 failed, 3 hovered.
class HyperlinkStatic : public QLabel {
    Q_OBJECT
public:
    explicit HyperlinkStatic(const QString& text, QWidget* parent = nullptr);
    QString link() const { return link_; }
    int state() const { return state_; }
    // Opens a link target; false when it cannot be opened.
    void setOpener(std::function<bool(const QString&)> opener) { opener_ = std::move(opener); }
    void open();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setState(int state);

    QString link_;
    int state_ = 0;
    int stateBeforeHover_ = 0;
    std::function<bool(const QString&)> opener_;
};

class PickListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
signals:
    // A right-button release over an item selected it.
    void rightPicked(PickListBox* list);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Grid cell editors: Escape empties and hides the editor, Enter returns the
// focus to the grid, which takes the text when the editor loses the focus.
// With passesEnter set, Enter goes on to the owner instead (a dialog's
// default button, whose handler takes the text).
class CellEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    void setPassesEnter(bool passes) { passesEnter_ = passes; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool passesEnter_ = false;
};

class CellCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void setPassesEnter(bool passes) { passesEnter_ = passes; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool passesEnter_ = false;
};

} // namespace pelta::results
