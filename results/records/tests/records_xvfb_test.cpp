// The record dialog of a real consumer, the shapefile card and a form of a
// dozen fields on a real X server, grabbed to pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

#include "dbaccess/dbfile.h"
#include "results/records/consumerschemedlg.h"
#include "results/records/editflexgrid.h"
#include "results/records/formdialog.h"
#include "results/records/mapquerydlg.h"
#include "results/records/shaperecorddlg.h"
#include "results/records/tests/recordsfixture.h"
#include "results/tests/tablefixture.h"

namespace pelta::results {
namespace {

// Saves the widget's picture and returns it.
QImage grabbed(QWidget& widget, const char* name) {
    widget.show();
    widget.raise();
    // Showing a window queues layout and paint events, and handling those can queue more, so
    // several rounds run before the grab.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QImage picture = widget.grab().toImage();
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    picture.save(QStringLiteral(PICTURE_DIR "/%1.png").arg(QString::fromLatin1(name)));
    return picture;
}

// Looks at every second pixel of every second row, about a quarter of the picture. A window
// painted in one flat colour gives 1, which the lower bounds in the tests rule out; texts, borders
// and cell backgrounds raise the number.
int colourCount(const QImage& picture) {
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            colours.insert(picture.pixel(x, y));
    return static_cast<int>(colours.size());
}

// The share of pixels of `colour` in a column band of the picture.
double share(const QImage& picture, const QRect& band, QColor colour) {
    // QRect's bottom and right are inclusive, hence the <= in both loops. Only an exact match
    // counts, so the blended edges of letters are not found. An empty band leaves `all` at 0 and
    // gives 0.0 instead of a division by zero, which fails a lower bound.
    int found = 0, all = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x, ++all)
            if (picture.pixelColor(x, y) == colour)
                ++found;
    return all ? double(found) / all : 0.0;
}

TEST(RecordPictures, TheMapQueryGrid) {
    // Qt needs its application object before the first widget is constructed, so this call comes
    // ahead of the dialog.
    testing::application();
    CMapQueryDlg dialog(nullptr, {"ID", "street", "house_numer", "name_building", "kol_etag"},
                        QStringLiteral("Здания"), -1);
    dialog.grid()->setCellText(2, 2, QStringLiteral("Ленина"));
    const QImage picture = grabbed(dialog, "map_query");
    EXPECT_GT(colourCount(picture), 6);
    // isVisible is true only while the window itself is shown, so these two checks have to follow
    // the grab. Before it, the elevator button's check would hold for any dialog.
    EXPECT_TRUE(dialog.okButton()->isVisible());
    EXPECT_FALSE(dialog.elevatorButton()->isVisible());
}

TEST(RecordPictures, TheConsumerDialogTheShapeCardAndAFormAreDrawn) {
    testing::application();
    results::testing::TableFixture fixture;
    const std::string database = testing::writeSchemeDatabase(fixture.path("scheme.mdb"));
    // This has to exist before the dialog is built, since the dialog is given the fixture's
    // folder. The caption of q written here is the text expected later in cell (4, 1).
    fixture.helpDatabase("Help_Основная.mdb", "Потребитель реальный",
                         {{"kod", "", "Код узла", "", "", ""},
                          {"uzel", "", "Номер узла", "", "", ""},
                          {"name", "", "Наименование потребителя", "", "", ""},
                          {"q", "", "Расчётная нагрузка", "", "Гкал/ч", ""}});
    dbaccess::CDbFile cursor;
    ASSERT_TRUE(cursor.OpenDatabase(database, ""));
    ASSERT_TRUE(cursor.OpenRecordset("Потребитель реальный", false, false));
    // The cursor must stand on a record and be in edit mode before the dialog receives it. Each
    // step depends on the one before, so a failed ASSERT ends the test there.
    ASSERT_TRUE(cursor.FindByKey(1));
    ASSERT_TRUE(cursor.Edit());
    CConsumerSchemeDlg dialog(nullptr, cursor, "Потребитель реальный", 0, fixture.path(""));
    const QImage record = grabbed(dialog, "record_dialog");
    EXPECT_GT(colourCount(record), 8);
    // The value column is drawn on the grid's yellow, the number column on the fixed orange.
    const CEditFlexGrid& grid = *dialog.grid();
    // visualRect answers in viewport coordinates. Adding the viewport's place in the grid and the
    // grid's place in its parent gives dialog coordinates, which are the picture's pixels as long
    // as the grid is a direct child of the dialog and the device pixel ratio is 1.
    const QRect values =
        grid.visualRect(grid.model()->index(2, 2)).translated(grid.viewport()->pos() + grid.pos());
    const QRect numbers =
        grid.visualRect(grid.model()->index(2, 0)).translated(grid.viewport()->pos() + grid.pos());
    // Two pixels are cut from each side to keep grid lines and the cell's border out of the count.
    // The cell's text covers part of the background, so a share is asked for and not the whole
    // cell.
    EXPECT_GT(share(record, values.adjusted(2, 2, -2, -2), QColor(255, 255, 204)), 0.5);
    EXPECT_GT(share(record, numbers.adjusted(2, 2, -2, -2), QColor(255, 183, 111)), 0.3);
    EXPECT_EQ(grid.cellText(4, 1), QStringLiteral("Расчётная нагрузка"));
    // q is the eighth column of the table but the fourth field of the help rows, and the grid has
    // it in row 4. The value 0.5 is that of the first consumer inserted by writeSchemeDatabase.
    EXPECT_EQ(grid.cellText(4, 2), QStringLiteral("0.5"));

    QTemporaryDir folder;
    testing::writeShapefile(folder.path().toStdString() + "/Здания");
    CShapeRecordDlg card(nullptr, folder.path().toStdString() + "/Здания.shp", QStringLiteral("Здания"), 1);
    EXPECT_GT(colourCount(grabbed(card, "shape_card")), 8);

    CFormDialog form;
    const char* names[] = {"name",  "street", "house",  "floors", "built", "area",
                           "owner", "sost",   "heated", "note",   "phone", "act"};
    for (int i = 0; i < 12; ++i) {
        form.AddField(FormCaption, std::string("Поле ") + names[i]);
        // Field 7 is a drop-down, field 8 a check box and the other ten are edits, so one form
        // shows all three kinds of editor, each with its caption added just before it.
        const int kind = i == 7 ? FormDropDown : i == 8 ? FormCheckBox : FormEdit;
        FormField* editor = form.AddField(kind, names[i]);
        editor->value = kind == FormCheckBox   ? "TRUE"
                        : kind == FormDropDown ? "Б"
                                               : std::string("Значение ") + std::to_string(i + 1);
        editor->daoType = i == 4 ? 8 : 10;
        editor->size = 10 + 5 * i;
        editor->list = {"1", "2", "А", "Активный", "Б", "Без"};
        if (i == 4) {
            // Replaces the "Значение 5" set above. The button keeps a pointer to the editor, so a
            // field returned by AddField must stay in place while later ones are added.
            editor->value = "5.03.2015";
            form.AddField(FormButton, "")->linked = editor;
        }
        form.ClearLastFieldFlag();
    }
    form.resize(460, 320);
    form.OnInitialUpdate();
    const QImage picture = grabbed(form, "record_form");
    EXPECT_GT(colourCount(picture), 6);
    // Captions sit left of the editors, one line each.
    const QRect caption = form.fieldOfControl(1000)->control->geometry();
    const QRect edit = form.fieldOfControl(1001)->control->geometry();
    EXPECT_LT(caption.right(), edit.left());
    EXPECT_EQ(caption.top(), edit.top());
    EXPECT_GT(form.fieldOfControl(1002)->control->geometry().top(), edit.bottom());
}

} // namespace
} // namespace pelta::results
