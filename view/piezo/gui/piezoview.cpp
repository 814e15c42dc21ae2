/*
 * Draws a piezometric profile in a scrolled area and sends the same drawing to images, a printer,
 * the clipboard and a workbook. Each new profile comes through Rebuild, which adds the saved heads
 * when the double graph is on, keeps the current section in range, and refreshes the scroll bar,
 * the info window and the canvas. Painting only reads the profile and the switches, and the
 * commands change these and then ask for a repaint. Dialogs and other windows are reached through
 * the host, which may be absent. The model is asked from the source anew on each use, because it
 * can be replaced or missing.
 */
#include "view/piezo/gui/piezoview.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "dbaccess/dbfile.h"
#include "dbaccess/fontprofile.h"
#include "dbaccess/numberutils.h"
#include "model/savedresults.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "view/piezo/gui/piezohost.h"
#include "view/piezo/gui/piezopainter.h"
#include "view/piezo/gui/piezotablewindow.h"
#include "view/piezo/piezotable.h"

namespace pelta::piezo {

namespace {

// Gives null when any link of the chain is missing, so callers need to test only the result.
dao::Database* databaseOf(model::CSchemeModel* model) {
    return model && model->schemeDb ? model->schemeDb->GetDatabase() : nullptr;
}

// Keeps the node keys rather than the records, so the same direction can be followed again in a
// reloaded network.
std::vector<model::NodeKey> pathOf(const model::CNetworkGraph& graph) {
    std::vector<model::NodeKey> path;
    path.reserve(graph.pathRecords.size());
    for (const model::ElementRecord& record : graph.pathRecords)
        path.push_back(record.key);
    return path;
}

// The screen's horizontal pixel density, 96 without a screen.
double screenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

} // namespace

QString directionProblem(const model::CSchemeModel* model) {
    if (!model || !model->graph)
        return QStringLiteral("Сеть схемы не загружена");
    if (model->graph->pathRecords.empty())
        return QStringLiteral("Направление не выбрано");
    return {};
}

// Info window ---------------------------------------------------------------

PiezoInfoWindow::PiezoInfoWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("Okno"));
    setWindowTitle(QString());
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("OknoText"));
    edit_->setReadOnly(true);
    edit_->setFont(font);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    resize(180, 260);
}

void PiezoInfoWindow::setInfoText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    // Line ends become single "\n" and one final line end is cut, so "a\r\nb\r\n" shows two lines
    // with no empty third one.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    edit_->setPlainText(shown);
}

QString PiezoInfoWindow::infoText() const {
    return edit_->toPlainText();
}

void PiezoInfoWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window alive: the view goes on writing texts into it while it
    // is hidden. The signal lets the owner follow the change.
    event->ignore();
    hide();
    emit closedByUser();
}

// View ----------------------------------------------------------------------

PiezoView::PiezoView(ModelSource source, QWidget* parent)
    : QAbstractScrollArea(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("PiezoView"));
    setWindowTitle(QStringLiteral("Пьезометрический график"));
    setFocusPolicy(Qt::StrongFocus);
    // Scrolling is horizontal only: zoom multiplies the width, while the height stays that of the
    // client area.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent fills the whole viewport with white itself, so no background has to be painted
    // before it.
    viewport()->setAutoFillBackground(false);
    // Must exist before BuildProfile, since Rebuild writes the current section into it. The view
    // is its parent and destroys it.
    info_ = new PiezoInfoWindow(this);
    BuildProfile();
    ListenToModel();
}

PiezoView::~PiezoView() {
    // The switches are stored only here and only if useSettings was called, so edits made in
    // between reach the settings when the view is destroyed.
    if (settings_)
        for (int i = 0; i < 5; ++i)
            settings_->writeInt("Settings", text::formatC("IsInfoP%d", i), switches_.infoRows[i] ? 1 : 0);
}

void PiezoView::setHost(std::unique_ptr<PiezoHost> host) {
    host_ = std::move(host);
}

void PiezoView::useSettings(profile::Profile& settings) {
    // Only the address is kept and the destructor writes through it, so the settings must outlive
    // the view. A key that is missing reads as 1, which leaves its row switched on.
    settings_ = &settings;
    for (int i = 0; i < 5; ++i)
        switches_.infoRows[i] = settings.getInt("Settings", text::formatC("IsInfoP%d", i), 1) != 0;
    viewport()->update();
}

void PiezoView::Tell(const std::string& message) {
    // Without a host the message is dropped.
    if (host_)
        host_->prompter().messageBox(message, "Пьезометрический график", prompt::Buttons::Ok,
                                     prompt::Icon::Warning, prompt::Answer::Ok);
}

void PiezoView::ListenToModel() {
    // A fresh listener: whatever model held the old one forgets it.
    listener_ =
        std::make_shared<const model::CSchemeModel::ReloadListener>([this] { Rebuild(profile_.path); });
    // Calling an empty std::function throws, so the source itself is tested before it is asked for
    // the model.
    if (model::CSchemeModel* model = source_ ? source_() : nullptr)
        model->addReloadListener(listener_);
}

void PiezoView::BuildProfile() {
    model::CSchemeModel* model = source_ ? source_() : nullptr;
    if (!model || !model->graph)
        return;
    // Takes the direction the graph holds now, unlike a reload or a replaced model, which follow
    // the direction already kept in the profile.
    Rebuild(pathOf(*model->graph));
}

void PiezoView::ModelReplaced() {
    ListenToModel();
    Rebuild(profile_.path);
}

void PiezoView::Rebuild(const std::vector<model::NodeKey>& path) {
    model::CSchemeModel* model = source_ ? source_() : nullptr;
    // Without a network the last profile stays on view unchanged.
    if (!model || !model->graph)
        return;
    // Callers pass profile_.path itself, and the next statement replaces profile_, so the keys are
    // copied first.
    const std::vector<model::NodeKey> keep = path;
    profile_ = buildProfile(*model->graph, databaseOf(model), keep);
    // The fresh profile has no second regime yet, so the saved heads are put in again at each
    // rebuild. Both the flag and the heads are needed: the heads stay in memory after the double
    // graph is switched off.
    if (switches_.doubleGraph && savedHeads_)
        ApplySavedResult();
    // Without sections the count less one is -1, which is raised to 0 because clamp needs its
    // lower bound not above the upper one. With 5 sections left, a current section of 7 becomes 4.
    const int last = std::max(static_cast<int>(profile_.sectionCount()) - 1, 0);
    switches_.currentSection = std::clamp(switches_.currentSection, 0, last);
    UpdateScrollBar();
    ShowSectionInfo();
    viewport()->update();
}

void PiezoView::ApplySavedResult() {
    applySavedHeads(profile_, *savedHeads_);
    // The saved curves are drawn over the pipeline as the heads are.
    double low = profile_.rangeMin;
    double high = profile_.rangeMax;
    for (const ProfilePoint& point : profile_.points)
        for (double head : {point.savedSupplyHead, point.savedReturnHead})
            if (head != 0.0) {
                low = std::min(low, point.pipeMark + head);
                high = std::max(high, point.pipeMark + head);
            }
    // The range is widened only when a saved curve leaves it, so a range that already fits stays
    // exactly as it was built.
    if (low < profile_.rangeMin || high > profile_.rangeMax) {
        widenRange(low, high);
        profile_.rangeMin = low;
        profile_.rangeMax = high;
    }
}

void PiezoView::ToggleDoubleGraph() {
    if (switches_.doubleGraph) {
        // Only the flag changes here. The saved heads, and the range they may have extended, stay
        // until the next rebuild.
        switches_.doubleGraph = false;
        ShowSectionInfo();
        viewport()->update();
        return;
    }
    model::CSchemeModel* model = source_ ? source_() : nullptr;
    dao::Database* database = databaseOf(model);
    // A database implies a model, because databaseOf gives null for a null model; that makes the
    // access to the graph valid.
    if (!host_ || !database || !model->graph)
        return;
    const std::vector<std::string> names = model::listSavedResults(*database);
    if (names.empty()) {
        Tell("Нет сохраненных расчетов");
        return;
    }
    const SavedResultChoice choice = host_->chooseSavedResult(names);
    // An index outside the list, such as -1, ends the command with nothing changed.
    if (choice.index < 0 || choice.index >= static_cast<int>(names.size()))
        return;
    const std::string& name = names[static_cast<std::size_t>(choice.index)];
    if (choice.end == SavedResultChoice::End::Delete) {
        const prompt::Answer answer = host_->prompter().messageBox(
            "Удалить расчет " + name + "?", "Пьезометрический график", prompt::Buttons::OkCancel,
            prompt::Icon::Question, prompt::Answer::Cancel);
        std::string why;
        if (answer == prompt::Answer::Ok && !model::deleteSavedResult(*database, name, &why))
            Tell(why);
        // Deleting leaves the graph as it is; to show another result the user starts the command
        // again.
        return;
    }
    if (choice.end != SavedResultChoice::End::Chosen)
        return;
    const std::string table = std::string(model::kSavedResultPrefix) + name;
    // Read into a local first, so that a table that does not open leaves the single graph and the
    // former heads in place.
    std::optional<SavedHeads> heads = readSavedHeads(*database, table);
    if (!heads) {
        Tell("Таблица " + table + " не открывается");
        return;
    }
    savedHeads_ = std::move(heads);
    // The flag and the heads must both be set before Rebuild, which otherwise would not apply
    // them.
    switches_.doubleGraph = true;
    Rebuild(profile_.path);
}

void PiezoView::SaveDirection() {
    model::CSchemeModel* model = source_ ? source_() : nullptr;
    dao::Database* database = databaseOf(model);
    if (!host_ || !database)
        return;
    prompt::Prompter& prompter = host_->prompter();
    const std::optional<std::string> name =
        prompter.inputText("Название направления", "Введите название направления", "");
    // No value means the input was cancelled and ends quietly, while an empty name is answered
    // with a message.
    if (!name)
        return;
    if (name->empty()) {
        Tell("Введите название направления");
        return;
    }
    // A check that gives no answer counts as "does not exist", so the question is skipped and
    // saving goes on.
    if (model::directionExists(*database, *name).value_or(false) &&
        prompter.messageBox("Направление " + *name + " уже существует\nУдалить его?",
                            "Пьезометрический график", prompt::Buttons::OkCancel, prompt::Icon::Question,
                            prompt::Answer::Cancel) != prompt::Answer::Ok)
        return;
    // The qualified name reaches the free function, which the member of the same name would hide.
    // The local variable is no obstacle, as only namespaces and types are looked up before "::".
    model::SaveDirection(*model, *name, profile_.path);
}

PiezoTableWindow* PiezoView::OpenTable() {
    if (profile_.points.empty())
        return nullptr;
    auto* table = new PiezoTableWindow;
    // The window has no parent to delete it, so it deletes itself when closed.
    table->setAttribute(Qt::WA_DeleteOnClose);
    table->ShowProfile(profile_, switches_.doubleGraph);
    if (host_) {
        table->viewer = [host = host_.get()](const std::string& path) { host->showWorkbook(path); };
        table->failed = [this](const std::string& why) { Tell(why); };
        host_->showWindow(table);
    }
    return table;
}

QImage PiezoView::renderImage(QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before drawing.
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintTarget target;
    target.client = size;
    target.font = piezoFont();
    paintProfile(painter, profile_, switches_, target);
    return image;
}

std::string PiezoView::ExportWorkbook(const std::string& outputFolder,
                                      const std::filesystem::path& programFolder) {
    if (profile_.points.empty())
        return "Направление не выбрано";
    QByteArray png;
    {
        // The inner scope closes the buffer before its bytes are copied.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A fixed size makes the picture independent of the window's current size.
        renderImage(QSize(1024, 768)).save(&buffer, "PNG");
    }
    const std::vector<unsigned char> picture(png.begin(), png.end());
    PiezoHost* host = host_.get();
    return exportPiezoWorkbook(
        profile_, switches_.doubleGraph, graphExportRow(switches_.doubleGraph), picture, outputFolder,
        [host](const std::string& path) {
            // The workbook is written without a host as well; it is just not shown then.
            if (host)
                host->showWorkbook(path);
        },
        programFolder);
}

void PiezoView::ChooseDirection() {
    if (host_)
        host_->chooseDirection();
}

void PiezoView::ShowCurrentSection() {
    const auto i = static_cast<std::size_t>(std::max(switches_.currentSection, 0));
    // Section i joins points i and i + 1, so the last point starts none: 6 points give sections 0
    // to 4.
    if (!host_ || i + 1 >= profile_.points.size())
        return;
    const ProfilePoint& a = profile_.points[i];
    const ProfilePoint& b = profile_.points[i + 1];
    // The scheme is asked by node keys, so both ends need a node.
    if (a.hasNode && b.hasNode)
        host_->showSectionInScheme(a.key, b.key);
}

void PiezoView::ChooseFont() {
    if (!host_)
        return;
    dbaccess::ColourRef stored = 0;
    dbaccess::arialOverriddenBy("Font Pjezo", stored);
    // The stored colour has red in the low byte and Qt has it in the high one, so stored 0x0000FF
    // is offered as 0xFF0000.
    const auto chosen = host_->chooseFont(piezoFont(), QColor::fromRgb(dbaccess::swapRedBlue(stored)));
    if (!chosen)
        return;
    const QFont& font = chosen->first;
    // A font sized in pixels reports no positive point size and is stored as 10 points; fractions
    // are rounded, so 10.5 becomes 11. Any weight is reduced to bold (700) or normal (400).
    dbaccess::FontDescription description;
    description.faceName = font.family().toStdString();
    // The graph reads the height as points.
    description.height = static_cast<int>(std::lround(font.pointSizeF() > 0 ? font.pointSizeF() : 10.0));
    description.weight = font.bold() ? 700 : 400;
    description.italic = font.italic() ? 1 : 0;
    description.underline = font.underline() ? 1 : 0;
    description.strikeOut = font.strikeOut() ? 1 : 0;
    description.charSet = 1;
    // The mask removes the alpha byte that rgb() sets, leaving three colour bytes to swap back
    // into the stored order.
    dbaccess::writeFontProfile("Font Pjezo", description,
                               dbaccess::swapRedBlue(chosen->second.rgb() & 0xFFFFFFu));
    viewport()->update();
}

void PiezoView::EditInfoRows() {
    if (host_ && host_->editInfoRows(switches_.infoRows))
        viewport()->update();
}

int PiezoView::scrollX() const {
    return horizontalScrollBar()->value();
}

PiezoLayout PiezoView::currentLayout() const {
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter painter(&probe);
    PaintTarget target;
    target.client = viewport()->size();
    target.font = piezoFont();
    LayoutInput input;
    input.zoom = switches_.zoom;
    input.clientWidth = target.client.width();
    input.clientHeight = target.client.height();
    return computeLayout(input);
}

void PiezoView::UpdateScrollBar() {
    const int client = viewport()->width();
    // At zoom 3 and a client width of 800 the drawing is 2400 pixels wide: the bar runs from 0 to
    // 1600, a page is 800 and a step 40. At zoom 1 the range is empty and the bar disappears.
    const int width = std::clamp(switches_.zoom, kMinZoom, kMaxZoom) * client;
    horizontalScrollBar()->setRange(0, std::max(width - client, 0));
    horizontalScrollBar()->setPageStep(client);
    // A client area narrower than 20 pixels would give a step of 0, hence the minimum of 1.
    horizontalScrollBar()->setSingleStep(std::max(client / 20, 1));
}

void PiezoView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    PaintTarget target;
    target.client = viewport()->size();
    target.scrollX = scrollX();
    target.font = piezoFont();
    paintProfile(painter, profile_, switches_, target);
}

QImage PiezoView::renderImage() const {
    QImage image(viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintTarget target;
    target.client = viewport()->size();
    target.scrollX = scrollX();
    target.font = piezoFont();
    paintProfile(painter, profile_, switches_, target);
    return image;
}

void PiezoView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
}

void PiezoView::scrollContentsBy(int, int) {
    // The picture is drawn anew from the scroll position, so no pixels are shifted.
    viewport()->update();
}

void PiezoView::ZoomIn() {
    switches_.zoom = std::min(switches_.zoom + 1, kMaxZoom);
    UpdateScrollBar();
    viewport()->update();
}

void PiezoView::ZoomOut() {
    switches_.zoom = std::max(switches_.zoom - 1, kMinZoom);
    // Shrinking the range also pulls the scroll position back: at a client width of 800, going
    // from zoom 3 to 2 moves a position of 1600 to 800.
    UpdateScrollBar();
    viewport()->update();
}

void PiezoView::ResetZoom() {
    switches_.zoom = 1;
    UpdateScrollBar();
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void PiezoView::keyPressEvent(QKeyEvent* event) {
    const int n = static_cast<int>(profile_.points.size());
    // n points make n - 1 sections, so the last index is n - 2: 4 for 6 points.
    const int last = std::max(n - 2, 0);
    const PiezoLayout layout = currentLayout();
    const int client = viewport()->width();
    auto xOf = [&](int index) {
        return static_cast<int>(pointX(layout, profile_, static_cast<std::size_t>(index), 0.0));
    };
    QScrollBar* bar = horizontalScrollBar();
    // A reference, so the cases below change the switches directly.
    int& current = switches_.currentSection;
    switch (event->key()) {
    case Qt::Key_Home:
        bar->setValue(0);
        current = 0;
        break;
    case Qt::Key_End:
        current = last;
        bar->setValue(std::max(bar->value(), xOf(n - 1) - client + layout.left + 20));
        break;
    case Qt::Key_Left:
        current = std::max(current - 1, 0);
        // min lets the view move only to the left: from 900 it goes back to a section starting at
        // 700, but from 500 it stays.
        bar->setValue(std::min(bar->value(), xOf(current)));
        break;
    case Qt::Key_Right:
        current = std::min(current + 1, last);
        // max lets the view move only to the right, until the section's end is visible with a
        // margin of layout.left + 20. With the end at 1500, a client of 800 and left 60 the target
        // is 780: a view at 500 moves there, one at 900 stays.
        bar->setValue(std::max(bar->value(), xOf(std::min(current + 1, n - 1)) - client + layout.left + 20));
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        // Keys passed to the base class do not touch the section, so the refresh below is skipped.
        return;
    }
    ShowSectionInfo();
    viewport()->update();
}

void PiezoView::ShowSectionInfo() {
    if (!info_)
        return;
    const auto section = static_cast<std::size_t>(std::max(switches_.currentSection, 0));
    const std::string caption = sectionInfoCaption(profile_, section);
    // Without a caption the window keeps its last title and text.
    if (caption.empty())
        return;
    info_->setWindowTitle(QString::fromStdString(caption));
    info_->setInfoText(sectionInfoText(profile_, section, switches_.doubleGraph));
}

void PiezoView::Print(QPrinter& printer) {
    const int pages = std::clamp(switches_.zoom, kMinZoom, kMaxZoom);
    printer.setFromTo(1, pages);
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    PaintTarget target;
    target.font = piezoFont();
    // Sizes made for the screen grow with the printer's resolution: 600 dots per inch against 96
    // gives a factor of 6.25.
    target.s = printer.resolution() / screenDpi();
    // The page keeps the screen's proportion of width to height of pixels.
    target.client = QSizeF(page.width(), page.height() * printer.logicalDpiX() / printer.logicalDpiY());
    for (int p = 1; p <= pages; ++p) {
        // begin has already opened the first page, so a new one is needed only from the second on.
        if (p > 1)
            printer.newPage();
        // Each page starts one client width further: with 4000 pixels the offsets are 0, 4000 and
        // 8000.
        target.scrollX = target.client.width() * (p - 1);
        paintProfile(painter, profile_, switches_, target);
    }
    painter.end();
}

void PiezoView::CopyPicture() {
    const QSize size = viewport()->size();
    PaintTarget target;
    target.client = size;
    target.scrollX = scrollX();
    target.font = piezoFont();
    // Physical size: width × 14 / pixels per centimetre millimetres.
    const double pixelsPerCm = screenDpi() * 0.39370078740157477;
    // At 96 dots per inch there are about 37.8 pixels per centimetre, so a width of 800 becomes
    // 800 * 14 / 37.8, about 296 mm.
    const double widthMm = std::abs(size.width()) * 14.0 / pixelsPerCm;
    const double heightMm = std::abs(size.height()) * 14.0 / pixelsPerCm;

    QByteArray svg;
    {
        // The SVG is complete only once the painter has ended, so painter, generator and buffer
        // live in this scope and are gone before the bytes are read.
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(QStringLiteral("Пьезометрический график"));
        QPainter painter(&generator);
        paintProfile(painter, profile_, switches_, target);
    }
    // The generator rounds its physical size to its resolution: write the exact one.
    QString text = QString::fromUtf8(svg);
    // Compiled once and kept. Should the pattern not match, the text keeps the size the generator
    // wrote.
    static const QRegularExpression rootSize(QStringLiteral("width=\"[0-9.]+mm\" height=\"[0-9.]+mm\""));
    text.replace(rootSize, QString::fromStdString(
                               text::formatC("width=\"%.2fmm\" height=\"%.2fmm\"", widthMm, heightMm)));
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), text.toUtf8());
    // The image travels with the SVG, so a program that cannot read SVG can still paste a picture
    // of the same slice.
    data->setImageData(renderImage());
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

} // namespace pelta::piezo
