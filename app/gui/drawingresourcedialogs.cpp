/*
 * Provides two editors for drawing resources: a 32 by 32 pictogram painted cell by cell, and a
 * table of 256 raster symbols from which one is selected. Each pairs a widget that draws and
 * handles the mouse with a dialog that saves on OK. The pictogram surface edits its own buffer,
 * and the dialog takes that buffer only when it writes the file. File errors during saving are
 * shown to the user as a message.
 */
#include "app/gui/drawingresourcedialogs.h"

#include "platform/fs/fserror.h"
#include "platform/prompt/prompter.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelta::app {

namespace {
// Cells along each side of the pictogram; the buffer holds one byte per cell, row after row.
constexpr int kSide = 32;
// Screen pixels per cell side.
constexpr int kCell = 8;
} // namespace

PictogramSurface::PictogramSurface(int number, Bytes buffer, QWidget* parent)
    : QWidget(parent), number_(number), buffer_(std::move(buffer)) {
    // Brings the data to a fixed size: a pictogram that could not be read arrives empty and
    // becomes all zeros, which paint white. Painting and apply() index 32 * 32 = 1024 cells
    // without a further check, so the size must not fall below that.
    buffer_.resize(kPictogramBufferSize, 0);
    // Taken after the resize, so that restore() brings back a buffer of the full size.
    saved_ = buffer_;
    // 32 * 8 + 1 = 257 pixels; the extra one holds the closing grid line.
    setFixedSize(kSide * kCell + 1, kSide * kCell + 1);
}

void PictogramSurface::clear() {
    // Only the part that makes up the file is zeroed; bytes beyond it in the buffer keep their
    // values.
    std::fill(buffer_.begin(), buffer_.begin() + kPictogramFileSize, 0);
    update();
}

void PictogramSurface::restore() {
    buffer_ = saved_;
    update();
}

void PictogramSurface::apply(int x, int y) {
    if (x < 0 || y < 0 || x >= kSide || y >= kSide)
        return;
    // Tools 0 to 4 store 1 to 5, which paint black to dark magenta; tool 5 stores 0 and so erases.
    // Cell x = 3, y = 2 is byte 2 * 32 + 3 = 67.
    buffer_[static_cast<std::size_t>(y * kSide + x)] = tool_ == 5 ? 0 : static_cast<std::uint8_t>(tool_ + 1);
    ++shapeStep_;
    update();
}

void PictogramSurface::paintEvent(QPaintEvent*) {
    static const QColor colours[] = {Qt::white, Qt::black, Qt::red, Qt::darkGreen, Qt::blue, Qt::darkMagenta};
    QPainter painter(this);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int value = buffer_[static_cast<std::size_t>(y * kSide + x)];
            // The remainder keeps the index inside the six colours for any byte from a file: 7
            // paints like 1, black.
            painter.fillRect(x * kCell, y * kCell, kCell, kCell, colours[value % 6]);
        }
    painter.setPen(QColor(220, 220, 220));
    for (int i = 0; i <= kSide; ++i) {
        painter.drawLine(i * kCell, 0, i * kCell, kSide * kCell);
        painter.drawLine(0, i * kCell, kSide * kCell, i * kCell);
    }
}

void PictogramSurface::mousePressEvent(QMouseEvent* event) {
    // Pixels become cells by division: a press at (27, 17) hits cell (3, 2). Pixel 256, on the
    // closing line, gives 32 and is refused by apply().
    apply(static_cast<int>(event->position().x()) / kCell, static_cast<int>(event->position().y()) / kCell);
}

PictogramEditorDialog::PictogramEditorDialog(const ResourceFolders& folders, int number, QWidget* parent)
    : QDialog(parent), folders_(folders),
      surface_(new PictogramSurface(number, readPictogram(folders, number).value_or(Bytes()), this)) {
    surface_->setObjectName(QStringLiteral("c101"));
    auto* layout = new QGridLayout(this);
    // Spans ten rows, one for each of the six tool buttons and the four buttons below them.
    layout->addWidget(surface_, 0, 0, 10, 1);
    // The position in this array is the tool number given to the surface, so the erasing entry has
    // to stay at index 5, which apply() tests for.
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
                [this, tool] { surface_->setTool(static_cast<int>(tool)); });
    }
    auto add = [&](int id, const char* text, auto handler) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QStringLiteral("c%1").arg(id));
        layout->addWidget(button, row++, 1);
        connect(button, &QPushButton::clicked, this, handler);
    };
    add(1378, "Очистить", [this] { surface_->clear(); });
    add(1379, "Восстановить", [this] { surface_->restore(); });
    add(14038, "Цвет", [] {
        prompt::prompter().messageBox("Color", "", prompt::Buttons::Ok, prompt::Icon::None,
                                      prompt::Answer::Ok);
    });
    add(1, "OK", [this] { accept(); });
}

void PictogramEditorDialog::accept() {
    try {
        writePictogram(folders_, surface_->number(), surface_->buffer());
    } catch (const fs::FsError& failure) {
        prompt::prompter().messageBox(failure.what(), "", prompt::Buttons::Ok, prompt::Icon::Error,
                                      prompt::Answer::Ok);
        // The window stays open with the drawing intact, so OK can be tried again.
        return;
    }
    QDialog::accept();
}

SymbolGrid::SymbolGrid(RasterSymbolFont& font, QWidget* parent) : QWidget(parent), font_(font) {
    // 16 by 16 cells of 20 pixels, plus one pixel for the closing border.
    setFixedSize(16 * 20 + 1, 16 * 20 + 1);
}

void SymbolGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    for (int code = 0; code < 256; ++code) {
        // The low four bits of the code give the column and the high four the row: code 65 is
        // column 1, row 4, drawn at (20, 80).
        const int left = (code % 16) * 20;
        const int top = (code / 16) * 20;
        if (code == selected_)
            painter.fillRect(left, top, 20, 20, QColor(180, 210, 255));
        const SymbolRecord& record = font_.records[static_cast<std::size_t>(code)];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (record.bit(x, y))
                    painter.fillRect(left + 2 + x, top + 2 + y, 1, 1, Qt::black);
        painter.setPen(QColor(220, 220, 220));
        painter.drawRect(left, top, 20, 20);
    }
}

void SymbolGrid::mousePressEvent(QMouseEvent* event) {
    const int column = static_cast<int>(event->position().x()) / 20;
    const int row = static_cast<int>(event->position().y()) / 20;
    // A press on the closing border, pixel 320, gives 16 and is ignored. A press at (45, 90) is
    // column 2, row 4 and selects code 66.
    if (column >= 0 && column < 16 && row >= 0 && row < 16) {
        selected_ = row * 16 + column;
        update();
    }
}

SymbolLibraryDialog::SymbolLibraryDialog(const ResourceFolders& folders, RasterSymbolFont& font,
                                         QWidget* parent)
    : QDialog(parent), folders_(folders), font_(font), grid_(new SymbolGrid(font, this)) {
    setWindowTitle(QStringLiteral("Выберите значок"));
    grid_->setObjectName(QStringLiteral("c101"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SymbolLibraryDialog::accept);
}

// Saves the whole font, not just the selected symbol. Unlike the pictogram editor, it closes after
// a failed save too, once the message is answered.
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
