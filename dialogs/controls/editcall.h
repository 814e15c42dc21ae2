#pragma once
// CEditCall: the in-place edit of a cell with an action, an edit beside a
// "..." button. Enter in the edit or a focus loss commits the text; Enter on
// the button or a click of it asks the grid for the cell's action instead; a
// right click asks for the alternative action; Tab moves between the two.

#include <QWidget>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/maskedit.h"

namespace pelta::dialogs {

class EditorGrid;

class CEditForCall : public CMaskEdit {
    Q_OBJECT
public:
    using CMaskEdit::CMaskEdit;
};

class CButtonForCall : public CCoolButton {
    Q_OBJECT
public:
    explicit CButtonForCall(QWidget* parent) : CCoolButton(QStringLiteral("..."), parent) {}
};

class CEditCall : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 24;

    CEditCall(EditorGrid* grid, QWidget* parent);

    CEditForCall* edit() const { return edit_; }
    CButtonForCall* button() const { return button_; }
    // Starts an edit of a cell holding `cellText` (see startMaskEdit).
    void startEdit(const QString& cellText, const QString& typed);
    // Where the edit ends and the button starts in a width: the button takes
    // 24 pixels, or a fifth of a width below 120.
    static int splitAt(int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();
    void finish(bool focusToGrid);

    EditorGrid* grid_;
    CEditForCall* edit_;
    CButtonForCall* button_;
    bool commit_ = true;
    bool call_ = false;
    bool finishing_ = false;
};

} // namespace pelta::dialogs
