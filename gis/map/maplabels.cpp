// Object labels of the digital map: read from the layer's table or shapefile,
// cached per object, their placement written back; and the heat-chamber list.

#include <cstdio>
#include <memory>

#include "gis/map/digitalmap.h"
#include "gis/map/openlayer.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/text/codepage.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::gismap {

namespace {

// The consumer-load label: "База %s", then each non-empty value on a line of its own.
std::string loadLabel(const dao::Recordset& rs, const int (&columns)[8]) {
    const auto value = [&](int n) { return rs.value(columns[n]).toText(); };
    std::string text = "База " + value(0);
    // Shifted by one against `columns`: column n takes prefixes[n - 1], so a 12 in columns[3] adds
    // the line "Qот=12", while columns 1, 2 and 7 are added bare.
    static const char* const prefixes[] = {"", "", "Qот=", "Qгвс=", "Qвен=", "Qобщ=", ""};
    for (int n = 1; n < 8; ++n)
        if (std::string v = value(n); !v.empty())
            text += "\n" + std::string(prefixes[n - 1]) + v;
    return text;
}

} // namespace

// A cached label is stamped with the labelFieldIndex it was read under, so switching the layer to
// another label column makes the older entries stale without a sweep over the objects.
bool CDigitalMap::IsLabelCached(int n) const {
    if (!currentLayer_ || n < 1 || n > GetObjectCount())
        return false;
    const MapObject& object = currentLayer_->objects[n - 1];
    // An object with no cache counts as -1, so on a layer whose labelFieldIndex is -1 it passes as
    // cached; GetObjectLabelCached then finds no cache and answers with a default label, leaving
    // the table alone.
    const std::int32_t code = object.cache ? object.cache->labelCode : -1;
    return code == currentLayer_->labelFieldIndex;
}

bool CDigitalMap::GetObjectLabelCached(int n, MapLabel& out) {
    if (!currentLayer_ || n < 1 || n > GetObjectCount())
        return false;
    out = MapLabel{};
    if (IsLabelCached(n)) {
        if (const MapObjectCache* cache = currentLayer_->objects[n - 1].cache.get()) {
            out.text = cache->labelText;
            out.x = cache->labelX;
            out.y = cache->labelY;
            out.angle = cache->labelAngle;
            out.scale = cache->labelScale;
            out.align = cache->labelAlign;
        }
        return true;
    }
    // Opens only when another layer is open, so a walk through one layer does not reopen it for
    // each object. A failure here or in GotoObject still returns true with a default label, but
    // stores nothing, so the next call tries again.
    if ((!open_ || open_->layer != currentLayer_) && !OpenLayer(currentLayer_->name))
        return true;
    if (!GotoObject(n))
        return true;
    const bool result = GetObjectLabel(out);
    // Stored whatever GetObjectLabel returned, so an object whose label cannot be read does not
    // cost a read at each call.
    MapObjectCache& cache = currentLayer_->objects[n - 1].caches();
    cache.labelText = out.text;
    cache.labelX = out.x;
    cache.labelY = out.y;
    cache.labelAngle = out.angle;
    cache.labelScale = out.scale;
    cache.labelAlign = out.align;
    // Taken after OpenLayer, which binds the label column; an index noted before it might not
    // match in IsLabelCached.
    cache.labelCode = currentLayer_->labelFieldIndex;
    return result;
}

// Reads the record the open layer stands on, so the caller has to open the layer and move to the
// object first. A placement column numbered below 0 is skipped and its part of the label keeps the
// default.
bool CDigitalMap::GetObjectLabel(MapLabel& out) {
    out = MapLabel{};
    if (!currentLayer_ || !open_)
        return false;
    const CMapLayer& layer = *currentLayer_;
    const OpenState& o = *open_;
    if (o.rs && layer.database && layer.labelFieldIndex >= 0 && currentIndex_ >= 0) {
        ++labelReads_;
        const dao::Recordset& rs = *o.rs;
        if (o.xText >= 0)
            out.x = rs.value(o.xText).toDouble();
        if (o.yText >= 0)
            out.y = rs.value(o.yText).toDouble();
        if (o.aText >= 0)
            out.angle = rs.value(o.aText).toDouble();
        if (o.coefText >= 0) {
            out.scale = rs.value(o.coefText).toDouble();
            // Written as a negation so that NaN becomes 1.0 as well as zero and negative values.
            if (!(out.scale > 0))
                out.scale = 1.0;
        }
        if (o.align >= 0)
            out.align = static_cast<std::int16_t>(rs.value(o.align).toLong());
        // Index 9999 is not a column number here but selects the label composed by loadLabel. That
        // needs all eight columns: with one missing the call returns false, the placement already
        // filled in.
        if (layer.labelFieldIndex == 9999) {
            for (const int column : o.loadColumns)
                if (column < 0)
                    return false;
            out.text = loadLabel(rs, o.loadColumns);
        } else if (layer.labelFieldIndex - 1 < rs.fieldCount()) {
            out.text = rs.value(layer.labelFieldIndex - 1).toText();
        }
        return true;
    }
    // Only the text is filled here. The index is used as it stands, so 3 reads values[3], while in
    // the table branch above 3 reads column 2.
    if (o.shapes && layer.labelFieldIndex >= 0) {
        ++labelReads_;
        const auto& values = o.shapes->values();
        if (static_cast<std::size_t>(layer.labelFieldIndex) < values.size())
            out.text = text::trim(values[layer.labelFieldIndex].toText());
        return true;
    }
    return false;
}

// Needs all three text columns, and takes the size as it is, without the 1.0 that GetObjectLabel
// puts in place of a zero. The position is zeroed and out.align keeps the caller's value.
bool CDigitalMap::GetTextLabel(MapLabel& out) {
    out.text.clear();
    out.x = out.y = out.angle = 0;
    out.scale = 1.0;
    if (!open_ || !open_->rs || open_->textString < 0 || open_->textAngle < 0 || open_->textSize < 0 ||
        currentIndex_ < 0)
        return false;
    const dao::Recordset& rs = *open_->rs;
    out.angle = rs.value(open_->textAngle).toDouble();
    out.scale = rs.value(open_->textSize).toDouble();
    out.text = rs.value(open_->textString).toText();
    return true;
}

bool CDigitalMap::SetLabelPlacement(std::string_view layerName, std::int32_t objectId,
                                    const MapLabel& placement) {
    if (!OpenLayer(layerName) || !GotoObjectOfRecord(objectId))
        return fail(text::formatC("В слое %s нет объекта %d", std::string(layerName).c_str(), objectId));
    CMapLayer& layer = *currentLayer_;
    // The layer and the object number are noted before closeLayer(), because the cache reset below
    // still needs them.
    const int n = currentIndex_;
    dao::Database* db = writable(layer);
    if (!db)
        return false;
    closeLayer();
    try {
        PresentColumnsUpdate update(*db, layer.name);
        update.set("X_TEXT", dao::Variant(placement.x));
        update.set("Y_TEXT", dao::Variant(placement.y));
        update.set("A_TEXT", dao::Variant(placement.angle));
        update.set("COEF_TEXT", dao::Variant(placement.scale));
        update.set("align", dao::Variant(static_cast<std::int32_t>(placement.align)));
        // With no column to set, no statement is run, and the call still goes on to reset the
        // cache and succeed.
        if (update.any()) {
            dao::DatabaseTransaction transaction(*db);
            db->execute(update.where(objectId));
            transaction.commit();
        }
    } catch (const dao::DaoException& e) {
        return fail("Слой " + layer.name + ": " + e.description());
    }
    MapObject& object = layer.objects[n - 1];
    // Both cached parts are dropped so that the next reading takes the new placement from the
    // table; -1 matches no label index from 0 up.
    object.shapeCached = 0;
    object.caches().labelCode = -1;
    currentLayer_ = &layer;
    return true;
}

namespace {
// Alternative names in order of preference: exportHeatChambers keeps the first one that
// SelectLayer accepts.
const char* const kHeatChamberLayers[] = {"Тепловые_камеры__павильоны", "Тепловые_камеры,_павильоны",
                                          "PAV_TEP"};
}

bool CDigitalMap::hasHeatChamberLayer() const {
    for (const char* name : kHeatChamberLayers)
        if (classifier_ && classifier_->FindLayer(name))
            return true;
    return false;
}

bool CDigitalMap::exportHeatChambers(const std::string& path) {
    bool found = false;
    for (const char* name : kHeatChamberLayers)
        if (!found)
            found = SelectLayer(name);
    if (!found)
        return fail("В карте нет слоя тепловых камер");
    CMapLayer& layer = *currentLayer_;
    // Opening binds the label column, so that no label counts as read before it is.
    if (!OpenLayer(layer.name) || currentLayer_ != &layer)
        return false;
    std::string out;
    for (int n = 1; n <= static_cast<int>(layer.objects.size()); ++n) {
        // Set again on each round, since the calls below work on currentLayer_ and may open a
        // layer themselves.
        currentLayer_ = &layer;
        MapLabel label;
        GetObjectLabelCached(n, label);
        if (label.text.empty())
            continue;
        dbaccess::MapShape shape;
        if (!GetObjectShape(n, shape))
            continue;
        const dbaccess::MapPoint at = shape.GetLabelPoint();
        // Six decimals: a label К-1 at (12.5, 7) gives "К-1", 12.500000, 7.000000.
        out += text::formatC("\"%s\", %lf, %lf\n", label.text.c_str(), at.x, at.y);
    }
    // Opened only once all lines are gathered; the deleter closes the file on each return below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return fail("Не могу создать файл " + path);
    const std::string bytes = text::fromUtf8(text::CodePage::Cp1251, out);
    // Flushed here so that a write error held back by buffering is still reported; the result of
    // the closing fclose is not looked at.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fflush(file.get()) != 0)
        return fail("Не могу записать файл " + path);
    return true;
}

} // namespace pelta::gismap
