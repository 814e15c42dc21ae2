#pragma once
// CEditWnd: the grid's plain in-place edit. Enter and a focus loss hand the
// text to the grid once; Esc closes it without a word to the grid.

#include "dialogs/controls/maskedit.h"

namespace pelta::dialogs {

class EditorGrid;

class CEditWnd : public CMaskEdit {
    Q_OBJECT
public:
    CEditWnd(EditorGrid* grid, QWidget* parent);

    // Starts an edit of a cell holding `cellText`: `typed` empty opens the
    // cell's text all selected, a typed character opens that character alone.
    void startEdit(const QString& cellText, const QString& typed);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Hides the edit and commits unless Esc cleared the commit flag.
    void finish(bool focusToGrid);

    EditorGrid* grid_;
    bool commit_ = true;
    bool finishing_ = false;
};

// The text an editor opens with: the cell's text selected, or the typed
// character with the caret after it.
void startMaskEdit(CMaskEdit& edit, const QString& cellText, const QString& typed);

} // namespace pelta::dialogs
