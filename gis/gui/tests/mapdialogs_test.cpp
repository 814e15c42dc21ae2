// The style, new-layer and picker dialogs of the map under Qt's offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>

#include "gis/gui/layerstyledialog.h"
#include "gis/gui/newlayerstyledialog.h"
#include "gis/gui/objectpickdialog.h"
#include "gis/map/mapclassifier.h"
#include "gis/map/mapdatabase.h"
#include "platform/dao/database.h"

namespace pelta::gisgui {
namespace {

namespace fs = std::filesystem;

// Widgets need a QApplication, and a process may have just one, so the tests share this static. It
// keeps references to argc and argv, which are static for that reason.
QApplication& application() {
    static int argc = 1;
    static char name[] = "gis_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A point layer holds its symbol number in lineWidth, here 42; the other kinds hold a real width,
// here 2.
gismap::CMapLayer layerOf(int kind, const std::string& name = "Слой") {
    gismap::CMapLayer layer;
    layer.name = name;
    layer.kind = static_cast<std::uint8_t>(kind);
    layer.priority = 3;
    layer.lineWidth = kind == gismap::KindPoint ? 42 : 2;
    layer.lineColor = 0x0000FF; // red
    layer.fillColor = 0xFFFFFF;
    return layer;
}

// The layer's whole klsLine text is compared before and after, so a write made ahead of the checks
// would show in any part that text covers.
TEST(LayerStyleDialogTest, RefusesOutOfRangeValuesAndLeavesTheLayerUnchanged) {
    application();
    // The width fails above the range, below it and as plain text. The priority fails above 10 and
    // as a fraction, since it must be whole: 2.5 lies in the range and is still refused.
    struct Case {
        const char* width;
        const char* priority;
        QString message;
    } cases[] = {{"251", "3", rangeText(250, false)},
                 {"-1", "3", rangeText(250, false)},
                 {"abc", "3", rangeText(250, false)},
                 {"5", "11", rangeText(10, true)},
                 {"5", "2.5", rangeText(10, true)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " / " + c.priority);
        gismap::CMapLayer layer = layerOf(gismap::KindLine);
        const std::string before = gismap::klsLine(layer);
        QStringList messages;
        StyleChoosers choosers;
        // Collecting the text takes the place of a message window, which would wait for a user.
        choosers.rangeMessage = [&](QWidget*, const QString& text) { messages << text; };
        LayerStyleDialog dialog(nullptr, layer, choosers);
        dialog.widthEdit()->setText(QString::fromUtf8(c.width));
        dialog.priorityEdit()->setText(QString::fromUtf8(c.priority));
        // A further change beside the bad number, which the refusal must hold back too.
        dialog.labelBox()->setChecked(true);
        dialog.accept();
        // Rejected is also the result of a dialog that has not ended, so this shows that
        // QDialog::accept was not reached.
        EXPECT_EQ(dialog.result(), QDialog::Rejected); // still open
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(gismap::klsLine(layer), before);
    }
    // In range: stored, the width cut to a whole number.
    gismap::CMapLayer layer = layerOf(gismap::KindLine);
    LayerStyleDialog dialog(nullptr, layer);
    // 7.9 tells cutting from rounding, as it must give 7 and not 8. The priority 10 tests that the
    // upper limit itself is allowed.
    dialog.widthEdit()->setText(QStringLiteral("7.9"));
    dialog.priorityEdit()->setText(QStringLiteral("10"));
    dialog.dashedBox()->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(layer.lineWidth, 7);
    EXPECT_EQ(layer.priority, 10);
    EXPECT_EQ(layer.dashed, 1);
}

TEST(LayerStyleDialogTest, PointLayerShowsTheSymbolAndStoresTheChosenOne) {
    application();
    gismap::CMapLayer layer = layerOf(gismap::KindPoint);
    StyleChoosers choosers;
    // The library answers 100 plus the number, so 177 must arrive as symbol 77.
    choosers.symbolLibrary = [](QWidget*) { return 100 + 77; };
    LayerStyleDialog dialog(nullptr, layer, choosers);
    // Child widgets report themselves visible only once their window is shown, so the visibility
    // checks below depend on this call.
    dialog.show();
    EXPECT_TRUE(dialog.symbolButton()->isVisible());
    EXPECT_FALSE(dialog.widthEdit()->isVisible());
    EXPECT_FALSE(dialog.dashedBox()->isVisible());
    EXPECT_EQ(dialog.symbolNumber(), 42);
    dialog.symbolButton()->click();
    EXPECT_EQ(dialog.symbolNumber(), 77);
    EXPECT_EQ(layer.lineWidth, 42); // not before "Сохранить"
    dialog.accept();
    EXPECT_EQ(layer.lineWidth, 77);
    // A library closed without a choice keeps the symbol.
    gismap::CMapLayer other = layerOf(gismap::KindPoint);
    // An answer of 100 or less means no choice, so 2 must not turn into a symbol number and 42
    // stays.
    choosers.symbolLibrary = [](QWidget*) { return 2; };
    LayerStyleDialog cancelled(nullptr, other, choosers);
    cancelled.symbolButton()->click();
    EXPECT_EQ(cancelled.symbolNumber(), 42);
    // A line layer the reverse.
    gismap::CMapLayer line = layerOf(gismap::KindLine);
    LayerStyleDialog lineDialog(nullptr, line);
    lineDialog.show();
    EXPECT_FALSE(lineDialog.symbolButton()->isVisible());
    EXPECT_TRUE(lineDialog.widthEdit()->isVisible());
    EXPECT_TRUE(lineDialog.dashedBox()->isVisible());
    EXPECT_FALSE(lineDialog.fillSwatch()->isVisible());
    lineDialog.frameBox()->setChecked(true); // a framed label has a fill colour
    EXPECT_TRUE(lineDialog.fillSwatch()->isVisible());
}

TEST(LayerStyleDialogTest, ColourKeptAfterCancel) {
    application();
    gismap::CMapLayer layer = layerOf(gismap::KindArea);
    StyleChoosers choosers;
    // The start colour shows the byte order on reading: the stored 0x0000FF has to arrive as red.
    choosers.colour = [](QWidget*, const QColor& start) {
        EXPECT_EQ(start, QColor(255, 0, 0));
        return std::optional<QColor>(QColor(0x11, 0x22, 0x33));
    };
    LayerStyleDialog dialog(nullptr, layer, choosers);
    // An edit that is never saved, to set against the colour: after the cancel the layer keeps
    // priority 3 but has the new line colour.
    dialog.priorityEdit()->setText(QStringLiteral("9"));
    dialog.chooseLineColour();
    EXPECT_EQ(dialog.lineSwatch()->colour(), QColor(0x11, 0x22, 0x33));
    dialog.reject();
    EXPECT_EQ(layer.lineColor, 0x332211u); // stored as 0x00BBGGRR at once
    EXPECT_EQ(layer.priority, 3);          // the rest only on "Сохранить"
}

TEST(LayerStyleDialogTest, LabelColumnsOfTheLayerTable) {
    application();
    const fs::path path = fs::temp_directory_path() / "gis_gui_label_columns.mdb";
    // A file left by an interrupted run is removed first, so that the database is created afresh.
    fs::remove(path);
    dao::Database::createDatabase(path.string());
    dao::Database db;
    db.open(path.string());
    dao::TableDef table("Техническое_условие");
    table.addField(dao::FieldDef::counter("ID"));
    // The binary column is there to be left out: the expected list has the other three columns,
    // followed by the loads entry this layer name brings.
    table.addField("SHAPE", dao::DataType::LongBinary);
    table.addField(dao::FieldDef::text("Заказчик", 50));
    table.addField("Qот", dao::DataType::Double);
    db.createTable(table);
    gismap::MapDatabase map;
    map.database = &db;
    gismap::CMapLayer layer = layerOf(gismap::KindArea, "Техническое_условие");
    layer.database = &map;
    // Written in lower case on purpose. The entry must still be found and selected, and saving
    // then stores it in the list's own spelling.
    layer.labelField = "нагрузки";
    LayerStyleDialog dialog(nullptr, layer);
    QStringList items;
    for (int i = 0; i < dialog.labelColumns()->count(); ++i)
        items << dialog.labelColumns()->itemText(i);
    EXPECT_EQ(items, (QStringList{"ID", "Заказчик", "Qот", "Нагрузки"}));
    EXPECT_EQ(dialog.labelColumns()->currentText(), "Нагрузки");
    dialog.accept();
    EXPECT_EQ(layer.labelField, "Нагрузки");
    // The loads entry stands in row 3 of the list but is stored as 9999, so the index is not
    // simply the row.
    EXPECT_EQ(layer.labelFieldIndex, 9999);
    // A table that does not open leaves the list empty.
    gismap::CMapLayer missing = layerOf(gismap::KindLine, "Нет_такой");
    missing.database = &map;
    LayerStyleDialog empty(nullptr, missing);
    EXPECT_EQ(empty.labelColumns()->count(), 0);
    // Saving with no columns to choose from still succeeds and records an empty field with index
    // -1.
    empty.accept();
    EXPECT_EQ(missing.labelField, "");
    EXPECT_EQ(missing.labelFieldIndex, -1);
    // Closed before the removal, because Windows can refuse to delete a file that is still open.
    db.close();
    fs::remove(path);
}

// One dialog is used for a refusal and then for a save, which works because a refused accept
// leaves it open.
TEST(NewLayerStyleDialogTest, StoresNameKindAndWidthAndPaintsItsColours) {
    application();
    gismap::CMapLayer layer = layerOf(gismap::KindLine, "");
    StyleChoosers choosers;
    choosers.colour = [](QWidget*, const QColor&) { return std::optional<QColor>(QColor(0, 0, 255)); };
    QStringList messages;
    choosers.rangeMessage = [&](QWidget*, const QString& text) { messages << text; };
    NewLayerStyleDialog dialog(nullptr, layer, choosers);
    // A line layer is kind 2 and so stands in row 1.
    EXPECT_EQ(dialog.typeList()->currentIndex(), 1);
    dialog.accept(); // no name
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // A single message shows that the empty name ended the checks.
    EXPECT_EQ(messages.size(), 1);
    dialog.nameEdit()->setText(QStringLiteral("Новый_слой"));
    dialog.priorityEdit()->setText(QStringLiteral("4"));
    // The fraction is cut, not rounded, so 3 is expected. Row 2 of the type list below becomes
    // kind 3, the area kind.
    dialog.widthEdit()->setText(QStringLiteral("3.6"));
    dialog.typeList()->setCurrentIndex(2);
    dialog.chooseFillColour();
    EXPECT_EQ(dialog.fillSwatch()->colour(), QColor(0, 0, 255));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(layer.name, "Новый_слой");
    EXPECT_EQ(layer.priority, 4);
    EXPECT_EQ(layer.lineWidth, 3);
    EXPECT_EQ(layer.kind, gismap::KindArea);
    // Blue is stored in the high byte, so QColor(0, 0, 255) becomes 0xFF0000.
    EXPECT_EQ(layer.fillColor, 0xFF0000u);
}

// The two layers differ in what decides the buttons: the line has no labels, the area has labels
// and is the kind that allows a technical condition.
TEST(ObjectPickDialogTest, EnablingFollowsTheLayerKindAndOneHighlightAtATime) {
    application();
    gismap::CMapLayer line = layerOf(gismap::KindLine, "Линии");
    gismap::CMapLayer area = layerOf(gismap::KindArea, "Кварталы");
    area.labelOn = 1;
    std::vector<std::string> drawn;
    int shown = 0, cleared = 0;
    // The functions count through references, so both dialogs below, each with its own copy, add
    // to the same totals.
    ObjectPickDialog::Highlighter highlighter{[&](const gismap::CMapLayer& layer, std::int32_t id) {
                                                  ++shown;
                                                  drawn.push_back(layer.name + std::to_string(id));
                                              },
                                              [&] { ++cleared; }};
    ObjectPickDialog dialog(nullptr, highlighter);
    dialog.AddObject(line, 5);
    dialog.AddObject(area, 7);
    EXPECT_EQ(dialog.list()->item(0)->text(), "Линии");
    // The dialog is never shown, so showEvent selects nothing and the rows are chosen by direct
    // calls.
    dialog.choose(0);
    EXPECT_FALSE(dialog.button(ObjectPickDialog::TechnicalCondition)->isEnabled());
    EXPECT_FALSE(dialog.button(ObjectPickDialog::Label)->isEnabled());
    EXPECT_TRUE(dialog.button(ObjectPickDialog::Move)->isEnabled());
    EXPECT_TRUE(dialog.button(ObjectPickDialog::Delete)->isEnabled());
    dialog.choose(1);
    EXPECT_TRUE(dialog.button(ObjectPickDialog::TechnicalCondition)->isEnabled());
    EXPECT_TRUE(dialog.button(ObjectPickDialog::Label)->isEnabled());
    EXPECT_EQ(drawn, (std::vector<std::string>{"Линии5", "Кварталы7"}));
    // Two objects were drawn and one drawing removed, which leaves exactly one on the view.
    EXPECT_EQ(cleared, 1); // the first highlight went before the second
    EXPECT_EQ(dialog.chosenLayer(), "Кварталы");
    EXPECT_EQ(dialog.chosenObject(), 7);
    // The click ends the dialog through done, which passes on the button's code and removes the
    // last highlight, bringing the count to 2.
    dialog.button(ObjectPickDialog::TechnicalCondition)->click();
    EXPECT_EQ(dialog.result(), ObjectPickDialog::TechnicalCondition);
    EXPECT_EQ(cleared, 2);
    EXPECT_EQ(shown, 2);
    // An action the caller cannot carry out stays disabled.
    ObjectPickDialog limited(nullptr, highlighter);
    limited.AddObject(area, 1);
    // Set before a row is chosen, so that the choice below would enable the button if the stored
    // reason were ignored.
    limited.setUnavailable(ObjectPickDialog::Move, QStringLiteral("нельзя"));
    limited.choose(0);
    EXPECT_FALSE(limited.button(ObjectPickDialog::Move)->isEnabled());
    EXPECT_EQ(limited.button(ObjectPickDialog::Move)->toolTip(), "нельзя");
    // Object 1 was chosen, so -1 can only come from the reset on cancel.
    limited.reject();
    EXPECT_EQ(limited.chosenObject(), -1);
}

} // namespace
} // namespace pelta::gisgui
