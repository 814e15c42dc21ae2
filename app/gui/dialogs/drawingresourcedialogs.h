#pragma once
// The editors of two drawing resources: the pictogram editor (shape tools over
// a drawing surface, OK stores the pictogram file) and the symbol chooser
// "Выберите значок" over the symbol library grid (a left click ends it with
// the symbol number + 100; OK writes the symbol font file). Both write into
// the user's data folder.

#include "app/shell/drawingresourcefiles.h"
#include "view/gui/symbolcontrols.h"

#include <QDialog>
#include <QWidget>

namespace pelta::app {

// The pictogram editor over the canvas `CPictogramView`: its tools, clear,
// restore of the built-in glyph; OK writes the pictogram file and refreshes
// the number in the application's symbol cache.
class PictogramEditorDialog : public QDialog {
    Q_OBJECT
public:
    PictogramEditorDialog(const ResourceFolders& folders, int number, QWidget* parent = nullptr);
    view::CPictogramView* view() const { return view_; }
    // A program the file cannot hold or a folder that cannot be written is
    // said; the dialog stays open and the cache keeps what it had.
    void accept() override;

private:
    ResourceFolders folders_;
    view::CPictogramView* view_;
};

class SymbolLibraryDialog : public QDialog {
    Q_OBJECT
public:
    // `font` is the program's in-memory symbol font.
    SymbolLibraryDialog(const ResourceFolders& folders, RasterSymbolFont& font, QWidget* parent = nullptr);
    view::CSymbolGrid* grid() const { return grid_; }
    // The pictogram editor of a symbol of the grid; the grid shows the result.
    void editSymbol(int number);
    // Writes the font file; a failure is said and the dialog still closes.
    void accept() override;

private:
    ResourceFolders folders_;
    RasterSymbolFont& font_;
    view::CSymbolGrid* grid_;
};

} // namespace pelta::app
