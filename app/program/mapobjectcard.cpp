/*
 * Opens the record card of one map object, either picked by the user from a layer list and by
 * number, or given by layer name and id. Both ways select the layer in the map first and then
 * branch alike: a shapefile card takes a record index from 0, a database card the layer's database
 * path, its name and the object id. Missing layers, objects or databases end in a warning, a
 * cancelled prompt ends silently.
 */
#include "app/program/mapobjectcard.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QVBoxLayout>

#include "dbaccess/dbfile.h"
#include "gis/map/digitalmap.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/variant.h"
#include "platform/prompt/prompter.h"
#include "results/records/objectcarddlg.h"
#include "results/records/shaperecorddlg.h"

namespace pelta::app {

namespace {

void warn(const std::string& text) {
    prompt::prompter().messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
}

} // namespace

void showMapObjectCard(QWidget* parent, gismap::CDigitalMap& map,
                       const results::ObjectCardServices& services) {
    gismap::CMapClassifier* classifier = map.classifier();
    if (!classifier || classifier->layers().empty()) {
        warn("В цифровой карте нет слоёв");
        return;
    }
    QStringList names;
    int current = 0;
    for (const auto& layer : classifier->layers()) {
        // The size of `names` before the append is this layer's index; without a match row 0 stays
        // preselected.
        if (layer.get() == map.currentLayer())
            current = static_cast<int>(names.size());
        names << QString::fromStdString(layer->GetDisplayName());
    }
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(parent, QStringLiteral("Свойства объекта"),
                              QStringLiteral("Слой цифровой карты:"), names, current, false, &ok);
    if (!ok)
        return;
    // The list is not editable, so `chosen` is found in `names`, which has the order of layers().
    const gismap::CMapLayer& layer = *classifier->layers()[static_cast<std::size_t>(names.indexOf(chosen))];
    const int count = static_cast<int>(layer.objects.size());
    if (count == 0) {
        warn("В слое " + layer.GetDisplayName() + " нет объектов");
        return;
    }
    // The user counts from 1, the vector from 0: number 1 is objects[0]. The check for 0 above
    // keeps the range 1 to `count` valid.
    const int number =
        QInputDialog::getInt(parent, QStringLiteral("Свойства объекта"),
                             QStringLiteral("Номер объекта (1–%1):").arg(count), 1, 1, count, 1, &ok);
    if (!ok || !map.SelectLayer(layer.name))
        return;
    if (layer.isShapefile) {
        results::CShapeRecordDlg card(parent, -1, map, QString::fromStdString(layer.GetDisplayName()),
                                      number - 1);
        card.exec();
        return;
    }
    if (!layer.database) {
        warn("Слой " + layer.GetDisplayName() + " не связан с базой данных");
        return;
    }
    results::showRecordCard(parent, layer.database->path, layer.name,
                            layer.objects[static_cast<std::size_t>(number - 1)].objectId, services);
}

void showMapObjectRecord(QWidget* parent, gismap::CDigitalMap& map, const std::string& name, std::int32_t id,
                         bool editable, const results::ObjectCardServices& services) {
    gismap::CMapLayer* layer = map.classifier() ? map.classifier()->FindLayer(name) : nullptr;
    // The index counts from 1 and 0 means not found, so the shapefile card gets n - 1.
    const int n = layer ? layer->IndexOfObject(id) : 0;
    // SelectLayer() comes last, so a failed lookup does not touch the map.
    if (!layer || n == 0 || !map.SelectLayer(layer->name)) {
        warn("В слое " + name + " нет объекта " + std::to_string(id));
        return;
    }
    if (layer->isShapefile) {
        results::CShapeRecordDlg card(parent, -1, map, QString::fromStdString(layer->GetDisplayName()),
                                      n - 1);
        card.exec();
        return;
    }
    if (!layer->database) {
        warn("Слой " + layer->GetDisplayName() + " не связан с базой данных");
        return;
    }
    // `editable` matters only for database layers.
    if (editable)
        results::showRecordCard(parent, layer->database->path, layer->name, id, services);
    else
        results::showGeobaseObjectCard(parent, layer->database->path, layer->name, id, services);
}

} // namespace pelta::app
