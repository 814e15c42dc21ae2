#include "app/gui/dialogs/drawingresourcedialogs.h"

#include <algorithm>

#include "platform/fs/fserror.h"
#include "platform/prompt/prompter.h"
#include "view/gui/painterbackend.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pelta::app {

PictogramEditorDialog::PictogramEditorDialog(const ResourceFolders& folders, int number, QWidget* parent)
    : QDialog(parent), folders_(folders), view_(new view::CPictogramView(this)) {
    view_->setObjectName(QStringLiteral("c101"));
    view_->loadNumber(number);
    auto* layout = new QGridLayout(this);
    layout->addWidget(view_, 0, 0, 11, 1);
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
    // The colour the brushes "c" and "C" of the pictogram are drawn in here.
    add(14038, "Цвет", [this] {
        QColorDialog dialog(view::toQColor(view_->colour()), this);
        dialog.setObjectName(QStringLiteral("PictogramColour"));
        dialog.setWindowTitle(QStringLiteral("Цвет"));
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        if (dialog.exec() == QDialog::Accepted)
            view_->setColour(view::fromQColor(dialog.selectedColor()));
    });
    add(1, "OK", [this] { accept(); });
    layout->setRowStretch(row, 1);
}

void PictogramEditorDialog::accept() {
    try {
        writePictogram(folders_, view_->number(), view_->program());
    } catch (const std::exception& failure) {
        prompt::prompter().messageBox(failure.what(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                                      prompt::Answer::Ok);
        return;
    }
    cacheSymbolBlock(folders_, view_->number());
    QDialog::accept();
}

SymbolLibraryDialog::SymbolLibraryDialog(const ResourceFolders& folders, RasterSymbolFont& font,
                                         QWidget* parent)
    : QDialog(parent), folders_(folders), font_(font), grid_(new view::CSymbolGrid(this)),
      symbol_(new view::CStyleButton(this)), symbolNumber_(new QLabel(this)),
      glyphNumber_(new QSpinBox(this)), glyph_(new view::CRasterGlyphGrid(this)) {
    setWindowTitle(QStringLiteral("Выберите значок"));
    grid_->setObjectName(QStringLiteral("c101"));
    // 8 × 5 cells and a margin of 3 pixels round them.
    grid_->setFixedSize(8 * view::CSymbolGrid::kCell + 6, 5 * view::CSymbolGrid::kCell + 6);
    connect(grid_, &view::CSymbolGrid::editRequested, this, &SymbolLibraryDialog::editSymbol);

    // The symbol last pointed at, as it is drawn; a click edits its pictogram.
    symbol_->setObjectName(QStringLiteral("SymbolShown"));
    symbol_->setFixedSize(180, 60);
    symbol_->setToolTip(QStringLiteral("Изменить значок"));
    connect(grid_, &view::CSymbolGrid::hovered, this, [this](int number) {
        symbol_->setNumber(number);
        symbolNumber_->setText(QStringLiteral("Значок %1").arg(number));
    });
    connect(symbol_, &QPushButton::clicked, this, [this] {
        if (symbol_->number() > 0)
            editSymbol(symbol_->number());
    });

    // A glyph of the raster symbol font: its dots edited in place, the font written on OK.
    glyphNumber_->setObjectName(QStringLiteral("RasterGlyphNumber"));
    glyphNumber_->setRange(0, static_cast<int>(RasterSymbolFont::kRecordCount) - 1);
    glyph_->setObjectName(QStringLiteral("RasterGlyph"));
    connect(glyphNumber_, &QSpinBox::valueChanged, this, [this](int number) { showGlyph(number); });
    connect(glyph_, &view::CRasterGlyphGrid::changed, this, [this] {
        const view::CRasterGlyphGrid::Glyph& dots = glyph_->glyph();
        SymbolRecord& record = font_.records[static_cast<std::size_t>(glyphNumber_->value())];
        std::copy(dots.begin(), dots.begin() + 2, record.header.begin());
        std::copy(dots.begin() + 2, dots.end(), record.bitmap.begin());
    });
    showGlyph(0);

    auto* side = new QVBoxLayout;
    side->addWidget(symbolNumber_);
    side->addWidget(symbol_);
    side->addSpacing(12);
    auto* glyphRow = new QHBoxLayout;
    glyphRow->addWidget(new QLabel(QStringLiteral("Символ шрифта"), this));
    glyphRow->addWidget(glyphNumber_);
    side->addLayout(glyphRow);
    side->addWidget(glyph_);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(grid_, 0, Qt::AlignTop);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SymbolLibraryDialog::accept);
}

void SymbolLibraryDialog::showGlyph(int number) {
    const SymbolRecord& record = font_.records[static_cast<std::size_t>(number)];
    view::CRasterGlyphGrid::Glyph dots{};
    std::copy(record.header.begin(), record.header.end(), dots.begin());
    std::copy(record.bitmap.begin(), record.bitmap.end(), dots.begin() + 2);
    glyph_->setGlyph(dots);
}

void SymbolLibraryDialog::editSymbol(int number) {
    PictogramEditorDialog editor(folders_, number, this);
    editor.exec();
    grid_->update();
}

void SymbolLibraryDialog::accept() {
    try {
        saveRasterFont(folders_, font_);
    } catch (const fs::FsError& failure) {
        prompt::prompter().messageBox(failure.what(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                                      prompt::Answer::Ok);
    }
    QDialog::accept();
}

} // namespace pelta::app
