/*
 * Runs the symbol library and the editor for one pictogram. The library shows a grid; a request
 * from the grid opens the editor modally for that symbol number, and the grid is repainted when it
 * closes. The editor's tools act on its view, and its OK writes the drawn program to the resource
 * folders before the symbol's block is cached. The library's own OK saves the raster font, so
 * pictograms and font are stored at different moments.
 */
#include "app/gui/dialogs/drawingresourcedialogs.h"

#include "platform/fs/fserror.h"
#include "platform/prompt/prompter.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelta::app {

PictogramEditorDialog::PictogramEditorDialog(const ResourceFolders& folders, int number, QWidget* parent)
    : QDialog(parent), folders_(folders), view_(new view::CPictogramView(this)) {
    view_->setObjectName(QStringLiteral("c101"));
    view_->loadNumber(number);
    auto* layout = new QGridLayout(this);
    // Spans the full height of the right column: ten buttons in rows 0 to 9 and the stretching row
    // 10.
    layout->addWidget(view_, 0, 0, 11, 1);
    // The position in this array is the tool number given to SetTool(), so the order matters:
    // "Полигон" selects tool 4. The number in each pair only names the button.
    const std::array<std::pair<int, const char*>, 6> tools = {{{1372, "Линия"},
                                                               {1373, "Окружность"},
                                                               {1374, "Дуга"},
                                                               {1375, "Круг"},
                                                               {1376, "Полигон"},
                                                               {157, "Удалить"}}};
    int row = 0;
    for (std::size_t tool = 0; tool < tools.size(); ++tool) {
        auto* button = new QPushButton(QString::fromUtf8(tools[tool].second), this);
        button->setObjectName(QStringLiteral("c%1").arg(tools[tool].first));
        layout->addWidget(button, row++, 1);
        connect(button, &QPushButton::clicked, this,
                [this, tool] { view_->SetTool(static_cast<int>(tool)); });
    }
    auto add = [&](int id, const char* text, auto handler) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QStringLiteral("c%1").arg(id));
        layout->addWidget(button, row++, 1);
        connect(button, &QPushButton::clicked, this, handler);
    };
    add(1378, "Очистить", [this] { view_->clear(); });
    add(1379, "Восстановить", [this] { view_->restoreBuiltIn(); });
    add(14038, "Цвет", [] {
        prompt::prompter().messageBox("Color", "", prompt::Buttons::Ok, prompt::Icon::None,
                                      prompt::Answer::Ok);
    });
    add(1, "OK", [this] { accept(); });
    layout->setRowStretch(row, 1);
}

void PictogramEditorDialog::accept() {
    // A failed write is shown and the editor stays open, so the drawing is kept and OK can be
    // tried again.
    try {
        writePictogram(folders_, view_->number(), view_->program());
    } catch (const std::exception& failure) {
        prompt::prompter().messageBox(failure.what(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                                      prompt::Answer::Ok);
        return;
    }
    // Has to follow the write: it is given only the folders and the number, not the new drawing.
    cacheSymbolBlock(folders_, view_->number());
    QDialog::accept();
}

SymbolLibraryDialog::SymbolLibraryDialog(const ResourceFolders& folders, RasterSymbolFont& font,
                                         QWidget* parent)
    : QDialog(parent), folders_(folders), font_(font), grid_(new view::CSymbolGrid(this)) {
    setWindowTitle(QStringLiteral("Выберите значок"));
    grid_->setObjectName(QStringLiteral("c101"));
    // 8 × 5 cells and a margin of 3 pixels round them.
    grid_->setFixedSize(8 * view::CSymbolGrid::kCell + 6, 5 * view::CSymbolGrid::kCell + 6);
    connect(grid_, &view::CSymbolGrid::editRequested, this, &SymbolLibraryDialog::editSymbol);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SymbolLibraryDialog::accept);
}

void SymbolLibraryDialog::editSymbol(int number) {
    PictogramEditorDialog editor(folders_, number, this);
    // The result is not looked at, so the grid is repainted after a cancelled edit as well.
    editor.exec();
    grid_->update();
}

void SymbolLibraryDialog::accept() {
    // Only FsError is caught here. Its message is shown and the dialog then closes all the same,
    // unlike the editor, which stays open.
    try {
        saveRasterFont(folders_, font_);
    } catch (const fs::FsError& failure) {
        prompt::prompter().messageBox(failure.what(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                                      prompt::Answer::Ok);
    }
    QDialog::accept();
}

} // namespace pelta::app
