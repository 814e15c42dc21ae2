#pragma once
// The editors of two drawing resources: the pictogram editor (shape tools over
// a drawing surface, OK stores the pictogram file) and the symbol chooser
// "Выберите значок" (OK writes the symbol font file). Both write into the
// user's data folder. The surfaces stand in for the scheme view's own.

#include "app/shell/drawingresourcefiles.h"

#include <QDialog>
#include <QWidget>

namespace pelta::app {

// The pictogram surface: 32 x 32 cells of one byte (the 1024 bytes of a
// pictogram file), a tool (0 line, 1 circle, 2 arc, 3 disc, 4 polygon,
// 5 delete) and the step of the shape being drawn.
class PictogramSurface : public QWidget {
    Q_OBJECT
public:
    PictogramSurface(int number, Bytes buffer, QWidget* parent = nullptr);
    int number() const { return number_; }
    int tool() const { return tool_; }
    int shapeStep() const { return shapeStep_; }
    void setTool(int tool) {
        tool_ = tool;
        shapeStep_ = 0;
    }
    void clear();
    void restore();
    const Bytes& buffer() const { return buffer_; }
    // Marks cell (x, y) as the tool does: 5 clears it, the others set it.
    void apply(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int number_;
    Bytes buffer_;
    Bytes saved_;
    int tool_ = 0;
    int shapeStep_ = 0;
};

class PictogramEditorDialog : public QDialog {
    Q_OBJECT
public:
    PictogramEditorDialog(const ResourceFolders& folders, int number, QWidget* parent = nullptr);
    PictogramSurface* surface() const { return surface_; }
    void accept() override;

private:
    ResourceFolders folders_;
    PictogramSurface* surface_;
};

// The grid of the 256 symbols of the font; a click selects one.
class SymbolGrid : public QWidget {
    Q_OBJECT
public:
    explicit SymbolGrid(RasterSymbolFont& font, QWidget* parent = nullptr);
    int selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    RasterSymbolFont& font_;
    int selected_ = 0;
};

class SymbolLibraryDialog : public QDialog {
    Q_OBJECT
public:
    // `font` is the program's in-memory symbol font.
    SymbolLibraryDialog(const ResourceFolders& folders, RasterSymbolFont& font, QWidget* parent = nullptr);
    SymbolGrid* grid() const { return grid_; }
    // Writes the font file; a failure is said and the dialog still closes.
    void accept() override;

private:
    ResourceFolders folders_;
    RasterSymbolFont& font_;
    SymbolGrid* grid_;
};

} // namespace pelta::app
