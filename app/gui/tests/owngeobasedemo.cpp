/*
 * Builds a scheme whose database holds its own geobase layers, opens it in a main frame and drives
 * the view as a user would. The constructor writes the layer tables and the geo.kls list before it
 * opens the document, then fixes the window size, grid and scale. A test can pick a layer through
 * the modal list, send mouse events to the viewport, and compare the points storedShapes reads
 * from the file with those that stored works out from the same pixels.
 */
#include "owngeobasedemo.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/shell/commandtable.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"
#include "platform/fs/folders.h"
#include "platform/text/codepage.h"

namespace pelta::app::testing {

namespace {

// A layer table of the scheme geobase: ID, COORD and the extent columns.
void createLayerTable(dao::Database& db, const std::string& name) {
    dao::TableDef table(name);
    table.addField(dao::FieldDef::counter("ID"));
    table.addField(dao::FieldDef::memo("COORD"));
    for (const char* column : {"EMinX", "EMinY", "EMaxX", "EMaxY"})
        table.addField(column, dao::DataType::Long);
    table.addIndex(dao::IndexDef::primaryKey("ID"));
    db.createTable(table);
}

} // namespace

std::vector<std::vector<std::pair<long, long>>> storedShapes(const std::string& path,
                                                             const std::string& table) {
    dao::Database db;
    db.open(path);
    dao::Recordset rows(db);
    rows.open("SELECT [COORD] FROM [" + table + "] ORDER BY [ID]", dao::RecordsetType::Snapshot);
    std::vector<std::vector<std::pair<long, long>>> shapes;
    for (; !rows.isEOF(); rows.moveNext()) {
        std::istringstream text(rows.value(0).toText());
        std::vector<std::pair<long, long>> points;
        long x = 0, y = 0;
        // Reads whole pairs: "10 20 30 40 " gives (10, 20) and (30, 40), and a last number without
        // a partner is dropped. An empty text still adds an empty shape, so indexes follow the
        // rows.
        while (text >> x >> y)
            points.emplace_back(x, y);
        shapes.push_back(points);
    }
    return shapes;
}

OwnGeobaseDemo::OwnGeobaseDemo() {
    {
        // The inner block closes this connection before the frame opens the same file.
        dao::Database db;
        db.open(scheme.string());
        for (const char* layer : {"Здания", "Трасса", "Колодцы"})
            createLayerTable(db, layer);
    }
    const std::filesystem::path data = fs::userDataFolder("pelta");
    std::filesystem::create_directories(data);
    // Binary mode keeps the converted bytes as they are. The stream is a temporary, so the file is
    // closed at the end of the statement, before the document is opened.
    std::ofstream(data / "geo.kls", std::ios::binary)
        << text::fromUtf8(text::CodePage::Cp1251, "WIN32\n*,3,1,255,0,1,0,0,\"Здания\",\"\",\"\",0\n"
                                                  "*,2,1,255,0,1,0,0,\"Трасса\",\"\",\"\",0\n"
                                                  "*,6,1,255,0,1,0,0,\"Колодцы\",\"\",\"\",0\n");
    frame = fixture.makeFrame();
    EXPECT_TRUE(frame->openDocument(QString::fromStdString(scheme.string())));
    view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    view->resize(800, 600);
    view->SetMenuMode(1);
    // No grid: the points put down are the points clicked.
    for (QAction* action : view->findChildren<QAction*>())
        if (action->text() == QStringLiteral("Сетка") && view->settings().gridStep != 0)
            action->trigger();
    EXPECT_EQ(view->settings().gridStep, 0);
    view->SetScale(10, 0, 0);
}

bool OwnGeobaseDemo::chooseLayer(const QString& layer, std::function<void(QDialog&)> look) {
    auto listed = std::make_shared<QStringList>();
    // Queued before runCommand, which waits in the dialog's loop. The item texts and then the
    // window title go into one list, so the return check covers both; without a dialog the list
    // stays empty and the result is false.
    QTimer::singleShot(0, [listed, layer, look] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* list = dialog->findChild<QListWidget*>();
        for (int i = 0; list && i < list->count(); ++i) {
            *listed << list->item(i)->text();
            if (list->item(i)->text() == layer)
                list->setCurrentRow(i);
        }
        *listed << dialog->windowTitle();
        if (look)
            look(*dialog);
        dialog->accept();
    });
    view->runCommand(command::additionalObject);
    settle();
    return listed->contains(layer) && listed->contains(QStringLiteral("Выберите создаваемый объект"));
}

void OwnGeobaseDemo::mouse(QEvent::Type type, view::Pixel at) {
    const QPointF local(at.x, at.y);
    const bool moving = type == QEvent::MouseMove;
    // A move carries no button; a press names the left button and holds it; a release names it but
    // no longer holds it.
    QMouseEvent event(
        type, local, view->viewport()->mapToGlobal(local), moving ? Qt::NoButton : Qt::LeftButton,
        moving || type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

void OwnGeobaseDemo::click(view::Pixel at) {
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseButtonRelease, at);
}

void OwnGeobaseDemo::doubleClick(view::Pixel at) {
    click(at);
    mouse(QEvent::MouseButtonDblClick, at);
    mouse(QEvent::MouseButtonRelease, at);
}

std::pair<long, long> OwnGeobaseDemo::stored(view::Pixel at) const {
    // With scale 10 and both origins 0, pixel (3, 4) gives (30, -40): y changes sign because
    // pixels run down and stored points up.
    const double scale = view->transform().scale();
    return {std::lround((at.x + view->transform().originX()) * scale),
            std::lround(-(at.y + view->transform().originY()) * scale)};
}

} // namespace pelta::app::testing
