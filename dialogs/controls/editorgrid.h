#pragma once
// What an in-place editor tells the grid it edits: the new text of the
// current cell, or the cell's action; and where the focus goes back.

#include <string>

class QWidget;

namespace pelta::dialogs {

class EditorGrid {
public:
    virtual ~EditorGrid() = default;
    // The editor's text for the current cell; `code` is what is stored when
    // it differs from the shown text (a drop-down's code), empty otherwise.
    virtual void CommitEditorText(const std::string& text, const std::string& code) = 0;
    // The cell's action and its alternative (the call button, a right click),
    // run after the editor has closed.
    virtual void PostCellAction() = 0;
    virtual void PostCellAltAction() = 0;
    // The widget that takes the focus back when an editor closes.
    virtual QWidget* gridWidget() = 0;
};

} // namespace pelta::dialogs
