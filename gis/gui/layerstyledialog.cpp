/*
 * Lets the user edit how a map layer is drawn and labelled. The constructor fills the widgets from
 * the layer, lists the columns a label can show and hides what does not suit the layer's kind.
 * Colours and font go into the layer as soon as they are chosen, while the other settings stay in
 * the widgets until accept has checked the two number fields. The choosers, where supplied, stand
 * in for the standard colour, font and message dialogs, and provide the symbol pictures and
 * library.
 */
#include "gis/gui/layerstyledialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

#include "exchange/shapefile.h"
#include "gis/map/mapclassifier.h"
#include "gis/map/mapdatabase.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/text/utf8.h"
#include "view/gui/painterbackend.h"

namespace pelta::gisgui {

namespace {

// Extra entry in the label list of a technical condition layer; it is not a column of the table,
// and accept recognises it by this text.
constexpr const char* kLoads = "Нагрузки";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Builds the font to show in the chooser; storeFont is its counterpart.
QFont fontOf(const gismap::LogFont& f) {
    QFont font(qs(f.faceName));
    // In a LOGFONT a negative height means character height and a positive one cell height; both
    // are taken as a pixel size here. Zero means no particular height, so Qt's default stays.
    if (f.height != 0)
        font.setPixelSize(std::abs(f.height));
    // Weights are reduced to two steps: 600 shows as normal, and storing the font again writes
    // 400.
    font.setWeight(f.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(f.italic != 0);
    font.setUnderline(f.underline != 0);
    font.setStrikeOut(f.strikeOut != 0);
    return font;
}

void storeFont(const QFont& font, gismap::LogFont& f) {
    // A LOGFONT face name has room for 31 characters and a terminator.
    f.faceName = font.family().left(31).toStdString();
    // Qt returns -1 for whichever unit the font was not set in. Points are converted at 96 dots
    // per inch: 12 pt gives 12 × 96 / 72 = 16, stored as -16. If neither size is set, the old
    // height stays.
    if (font.pixelSize() > 0)
        f.height = -font.pixelSize();
    else if (font.pointSizeF() > 0)
        f.height = -static_cast<std::int32_t>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    f.weight = font.bold() ? 700 : 400;
    f.italic = font.italic() ? 1 : 0;
    f.underline = font.underline() ? 1 : 0;
    f.strikeOut = font.strikeOut() ? 1 : 0;
}

} // namespace

// The object name is "c" followed by the id, which lets a widget be looked up with findChild; the
// same pattern is used throughout the dialog.
QLineEdit* numberEdit(QWidget* parent, int id, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QStringLiteral("c%1").arg(id));
    edit->setMaximumWidth(80);
    return edit;
}

// The spin beside an edit: its arrows step the edit's number within 0..10.
QSpinBox* spinFor(QWidget* parent, int id, QLineEdit* edit) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QStringLiteral("c%1").arg(id));
    spin->setRange(0, kMaxLayerPriority);
    spin->setMaximumWidth(18);
    // Set before the signal is connected, so that clamping the spin does not rewrite the edit: a
    // text of 50 puts the spin at its maximum and stays 50. Text that is not a number counts as 0.
    spin->setValue(std::clamp(static_cast<int>(edit->text().toDouble()), 0, kMaxLayerPriority));
    QObject::connect(spin, &QSpinBox::valueChanged, edit,
                     [edit](int value) { edit->setText(QString::number(value)); });
    return spin;
}

// Exact, case-sensitive match against three spellings of the layer name.
bool isTechnicalConditionLayer(const std::string& name) {
    return name == "TEH_USL Техническое условие" || name == "TEH_USL_Техническое_условие" ||
           name == "Техническое_условие";
}

// Empty when the user cancels, which QColorDialog reports as an invalid colour; callers then leave
// the layer as it is.
std::optional<QColor> askColour(const StyleChoosers& choosers, QWidget* parent, const QColor& start) {
    if (choosers.colour)
        return choosers.colour(parent, start);
    const QColor chosen = QColorDialog::getColor(start, parent);
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}

// A supplied callback replaces the message box, which would otherwise block until the user closes
// it.
void showRangeMessage(const StyleChoosers& choosers, QWidget* parent, const QString& text) {
    if (choosers.rangeMessage)
        choosers.rangeMessage(parent, text);
    else
        QMessageBox::warning(parent, QStringLiteral("Классификатор"), text);
}

// Spaces around the number are allowed; empty text, a fraction such as "2.5" or a number beyond
// the range of int fails the conversion and gives no value.
std::optional<int> parseWholeInRange(const QString& text, int maximum) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 0 && value <= maximum ? std::optional<int>(value) : std::nullopt;
}

// The comparisons also turn away NaN and infinity, should the conversion accept such text.
std::optional<double> parseRealInRange(const QString& text, double maximum) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && value >= 0 && value <= maximum ? std::optional<double>(value) : std::nullopt;
}

QString rangeText(int maximum, bool whole) {
    return whole ? QStringLiteral("Введите целое число от 0 до %1.").arg(maximum)
                 : QStringLiteral("Введите число от 0 до %1.").arg(maximum);
}

ColourSwatch::ColourSwatch(QWidget* parent) : QWidget(parent) {
    setMinimumSize(40, 20);
}

void ColourSwatch::setColour(const QColor& colour) {
    colour_ = colour;
    // Only schedules a repaint; paintEvent runs later from the event loop.
    update();
}

void ColourSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One pixel less each way, because drawRect puts its right and bottom lines one pixel beyond
    // the rectangle's size and they would fall outside the widget.
    painter.fillRect(rect().adjusted(0, 0, -1, -1), colour_);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

LayerStyleDialog::LayerStyleDialog(QWidget* parent, gismap::CMapLayer& layer, StyleChoosers choosers)
    : QDialog(parent), layer_(layer), choosers_(std::move(choosers)) {
    setWindowTitle(QStringLiteral("Классификатор"));
    // For point kinds the layer's lineWidth holds the symbol number, so both the symbol and the
    // width edit start from the same field.
    symbolNumber_ = layer.lineWidth;
    name_ = new QLineEdit(qs(layer.name), this);
    name_->setObjectName(QStringLiteral("c1139"));
    // Shown for information only: the name also tells fillLabelColumns which table or shapefile to
    // open.
    name_->setEnabled(false);
    priority_ = numberEdit(this, 14035, QString::number(layer.priority));
    prioritySpin_ = spinFor(this, 14036, priority_);
    widthLabel_ = new QLabel(QStringLiteral("Толщина линии"), this);
    widthLabel_->setObjectName(QStringLiteral("c1292"));
    width_ = numberEdit(this, 14042, QString::number(static_cast<double>(layer.lineWidth)));
    widthSpin_ = spinFor(this, 14043, width_);
    symbol_ = new QPushButton(this);
    symbol_->setObjectName(QStringLiteral("c14037"));
    symbol_->setMinimumSize(48, 48);
    symbol_->setIconSize(QSize(40, 40));
    labelOn_ = new QCheckBox(QStringLiteral("Метка"), this);
    labelOn_->setObjectName(QStringLiteral("c14044"));
    labelOn_->setChecked(layer.labelOn != 0);
    labelColumns_ = new QComboBox(this);
    labelColumns_->setObjectName(QStringLiteral("c14045"));
    labelKind_ = new QComboBox(this);
    labelKind_->setObjectName(QStringLiteral("c1325"));
    labelKind_->addItems(
        {QStringLiteral("Обычный"), QStringLiteral("Потребитель"), QStringLiteral("Задвижка")});
    // A kind outside the three entries selects nothing, and accept then stores 0.
    labelKind_->setCurrentIndex(layer.labelKind < 3 ? layer.labelKind : -1);
    // Hidden and disabled, yet still read by accept, so a stored kind of 0 to 2 passes through the
    // dialog unchanged.
    labelKind_->setVisible(false);
    labelKind_->setEnabled(false);
    frame_ = new QCheckBox(QStringLiteral("Рамка"), this);
    frame_->setObjectName(QStringLiteral("c1364"));
    frame_->setChecked(layer.labelFrame != 0);
    dashed_ = new QCheckBox(QStringLiteral("Пунктир"), this);
    dashed_->setObjectName(QStringLiteral("c1386"));
    // The flag has a meaning for line layers only, so other kinds show the box unchecked whatever
    // the field holds.
    dashed_->setChecked(layer.kind == gismap::KindLine && layer.dashed != 0);
    lineColour_ = new QPushButton(QStringLiteral("Цвет линии"), this);
    lineColour_->setObjectName(QStringLiteral("c14038"));
    fillColour_ = new QPushButton(QStringLiteral("Цвет фигуры"), this);
    fillColour_->setObjectName(QStringLiteral("c14039"));
    lineSwatch_ = new ColourSwatch(this);
    lineSwatch_->setObjectName(QStringLiteral("c14041"));
    lineSwatch_->setColour(view::toQColor(layer.lineColor));
    fillSwatch_ = new ColourSwatch(this);
    fillSwatch_->setObjectName(QStringLiteral("c14046"));
    fillSwatch_->setColour(view::toQColor(layer.fillColor));
    auto* font = new QPushButton(QStringLiteral("Шрифт"), this);
    font->setObjectName(QStringLiteral("c1283"));

    auto* grid = new QGridLayout(this);
    // Advances with the last widget of each grid row, so a widget added to a row must go before
    // the one that has the `row++`.
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Слой"), this), row, 0);
    grid->addWidget(name_, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Приоритет"), this), row, 0);
    grid->addWidget(priority_, row, 1);
    grid->addWidget(prioritySpin_, row++, 2);
    grid->addWidget(widthLabel_, row, 0);
    grid->addWidget(width_, row, 1);
    grid->addWidget(widthSpin_, row, 2);
    grid->addWidget(symbol_, row++, 3);
    grid->addWidget(lineColour_, row, 0);
    grid->addWidget(lineSwatch_, row++, 1);
    grid->addWidget(fillColour_, row, 0);
    grid->addWidget(fillSwatch_, row++, 1);
    grid->addWidget(labelOn_, row, 0);
    grid->addWidget(labelColumns_, row++, 1, 1, 3);
    grid->addWidget(labelKind_, row++, 1, 1, 3);
    grid->addWidget(frame_, row, 0);
    grid->addWidget(dashed_, row, 1);
    grid->addWidget(font, row++, 3);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("c1"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("c2"));
    grid->addWidget(buttons, row, 0, 1, 4);
    // Goes to the dialog's own accept, which may refuse to close; cancelling uses the plain
    // QDialog slot and does not take back colours or a font already chosen.
    connect(buttons, &QDialogButtonBox::accepted, this, &LayerStyleDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lineColour_, &QPushButton::clicked, this, &LayerStyleDialog::chooseLineColour);
    connect(fillColour_, &QPushButton::clicked, this, &LayerStyleDialog::chooseFillColour);
    connect(font, &QPushButton::clicked, this, &LayerStyleDialog::chooseFont);
    connect(symbol_, &QPushButton::clicked, this, &LayerStyleDialog::chooseSymbol);
    // Connected after the box got its initial state, so the slot does not run during construction;
    // the call at the end sets the first state.
    connect(frame_, &QCheckBox::toggled, this, &LayerStyleDialog::updateVisibility);

    // These three read and change the widgets created above, so they have to come last.
    fillLabelColumns();
    showSymbol();
    updateVisibility();
}

// Fills the list with the columns of the layer's table or shapefile and selects the one stored in
// the layer, if it is still there.
void LayerStyleDialog::fillLabelColumns() {
    std::vector<std::string> columns;
    if (layer_.database && layer_.database->database) {
        try {
            dao::Recordset rs(*layer_.database->database);
            // The condition is never true, so the query returns the column names and types without
            // reading a row.
            dao::SqlText select("SELECT * FROM ");
            select.table(layer_.name).sql(" WHERE 0 = 1");
            rs.open(select, dao::RecordsetType::Snapshot);
            // Binary columns are not offered as a label.
            for (int i = 0; i < rs.fieldCount(); ++i)
                if (rs.field(i).type != dao::DataType::LongBinary)
                    columns.push_back(rs.field(i).name);
        } catch (const dao::DaoException&) {
            columns.clear(); // a table that does not open leaves the list empty
        }
        // Added after the try block, so the entry is offered even when the table could not be
        // opened.
        if (isTechnicalConditionLayer(layer_.name))
            columns.push_back(kLoads);
    } else if (layer_.isShapefile) {
        try {
            // For a shapefile the layer's name is what the reader opens; its fields are numbered
            // from 1.
            const exchange::CShapeReader reader(layer_.name);
            for (int i = 1; i <= reader.fieldCount(); ++i)
                columns.push_back(reader.GetFieldName(i));
        } catch (const std::exception&) {
            columns.clear();
        }
    }
    for (const std::string& column : columns)
        labelColumns_->addItem(qs(column));
    // Adding the first item to an empty combo box makes it current; this undoes that, so a layer
    // without a label column shows none as chosen.
    labelColumns_->setCurrentIndex(-1);
    // Letter case is ignored, and the first match wins.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!layer_.labelField.empty() && text::equalNoCase(columns[i], layer_.labelField)) {
            labelColumns_->setCurrentIndex(static_cast<int>(i));
            break;
        }
}

// Shows only the controls that suit the layer's kind; runs at the start and whenever the frame box
// changes.
void LayerStyleDialog::updateVisibility() {
    const int kind = layer_.kind;
    // The fill colour also serves layers that are not areas once their label has a frame.
    const bool filled = kind == gismap::KindArea || frame_->isChecked();
    fillColour_->setVisible(filled);
    fillSwatch_->setVisible(filled);
    dashed_->setVisible(kind == gismap::KindLine);
    // Point layers pick a symbol in place of a line width, as both share the field lineWidth.
    const bool symbol = kind == gismap::KindPoint || kind == gismap::KindOrientedPoint;
    symbol_->setVisible(symbol);
    width_->setVisible(!symbol);
    widthSpin_->setVisible(!symbol);
    widthLabel_->setVisible(!symbol);
}

// Draws the pending symbol number on the button, as a picture if a source of images was supplied
// and as plain digits otherwise.
void LayerStyleDialog::showSymbol() {
    if (choosers_.symbolImage) {
        const QImage image = choosers_.symbolImage(symbolNumber_, view::toQColor(layer_.lineColor).rgb());
        symbol_->setIcon(QIcon(QPixmap::fromImage(image.scaled(symbol_->iconSize(), Qt::KeepAspectRatio))));
        symbol_->setText(QString());
    } else {
        symbol_->setIcon(QIcon());
        symbol_->setText(QString::number(symbolNumber_));
    }
    symbol_->setToolTip(QStringLiteral("Символ %1").arg(symbolNumber_));
}

void LayerStyleDialog::chooseLineColour() {
    if (const auto colour = askColour(choosers_, this, view::toQColor(layer_.lineColor))) {
        layer_.lineColor = view::fromQColor(*colour);
        lineSwatch_->setColour(*colour);
        // The symbol picture is drawn in the line colour, so it has to be made again.
        showSymbol();
    }
}

void LayerStyleDialog::chooseFillColour() {
    if (const auto colour = askColour(choosers_, this, view::toQColor(layer_.fillColor))) {
        layer_.fillColor = view::fromQColor(*colour);
        fillSwatch_->setColour(*colour);
    }
}

void LayerStyleDialog::chooseFont() {
    // Stays empty on cancel, whichever dialog was used, and the layer's font is then not touched.
    std::optional<QFont> chosen;
    const QFont start = fontOf(layer_.font);
    if (choosers_.font) {
        chosen = choosers_.font(this, start);
    } else {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, start, this);
        if (ok)
            chosen = font;
    }
    if (chosen)
        storeFont(*chosen, layer_.font);
}

// Without a symbol library the button does nothing.
void LayerStyleDialog::chooseSymbol() {
    if (!choosers_.symbolLibrary)
        return;
    const int code = choosers_.symbolLibrary(this);
    // Codes from the library lie 100 above the symbol number, so 135 selects symbol 35; a code of
    // 100 or less changes nothing. The number stays in symbolNumber_ until accept stores it.
    if (code > 100) {
        symbolNumber_ = code - 100;
        showSymbol();
    }
}

// Both number fields are checked before any of the settings below are stored. A bad value brings a
// message, puts the focus on its field and keeps the dialog open.
void LayerStyleDialog::accept() {
    const std::optional<double> width = parseRealInRange(width_->text(), kMaxLineWidth);
    if (!width) {
        showRangeMessage(choosers_, this, rangeText(kMaxLineWidth, false));
        width_->setFocus();
        return;
    }
    const std::optional<int> priority = parseWholeInRange(priority_->text(), kMaxLayerPriority);
    if (!priority) {
        showRangeMessage(choosers_, this, rangeText(kMaxLayerPriority, true));
        priority_->setFocus();
        return;
    }
    layer_.name = name_->text().toStdString();
    layer_.priority = static_cast<std::uint8_t>(*priority);
    // Other kinds keep whatever the field held, since their box is hidden.
    if (layer_.kind == gismap::KindLine)
        layer_.dashed = dashed_->isChecked() ? 1 : 0;
    const bool symbol = layer_.kind == gismap::KindPoint || layer_.kind == gismap::KindOrientedPoint;
    // The width may be typed with a fraction, but the layer stores whole numbers: 2.7 becomes 2.
    layer_.lineWidth = static_cast<std::uint8_t>(symbol ? symbolNumber_ : static_cast<int>(*width));
    layer_.labelFrame = frame_->isChecked() ? 1 : 0;
    // The combo box gives -1 when nothing is selected, which would turn into 255 in the unsigned
    // byte.
    layer_.labelKind = static_cast<std::uint8_t>(std::max(0, labelKind_->currentIndex()));
    layer_.labelField = labelColumns_->currentIndex() >= 0 ? labelColumns_->currentText().toStdString() : "";
    // A position in the drop-down list, counted from 0 and without the binary columns; -1 when no
    // column is chosen.
    layer_.labelFieldIndex = labelColumns_->currentIndex();
    // The extra entry has no column behind it, so its list position is replaced by a fixed mark.
    // This relies on labelField having been stored just above.
    if (isTechnicalConditionLayer(layer_.name) && text::equalNoCase(layer_.labelField, kLoads))
        layer_.labelFieldIndex = 9999;
    layer_.labelOn = labelOn_->isChecked() ? 1 : 0;
    // Closes the dialog with the accepted result, so a caller that sees it finds the layer already
    // updated.
    QDialog::accept();
}

} // namespace pelta::gisgui
