#pragma once
// The pipe fittings of a loaded geodatabase map written into a new geodatabase
// file ("USA.mdb" copied, then renamed onto the chosen path): one feature
// class per kind of fitting with the columns of the PS database's template,
// the layer's attributes, its SHAPE records byte for byte, its spatial index
// and the catalogue rows; each object placed on the network (in a chamber or
// on a pipe run, with the names of the run's end nodes).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::gismap {
class CDigitalMap;
}
namespace pelta::model {
struct MarkTrail;
struct SectionLink;
} // namespace pelta::model

namespace pelta::operation {

struct FittingKind {
    const char* kind;  // the new table
    const char* layer; // the source layer of the map
};
// The seven kinds in export order.
const std::vector<FittingKind>& fittingKinds();

inline constexpr const char* kChamberLayer = "Тепловые_камеры__павильоны";
inline constexpr const char* kFeatureClassClsid = "{52353152-891A-11D0-BEC6-00805F7C4268}";

// The column name in the new table: "memo" → "Примечание", "name_building" →
// "Месторасположение", "ДИАМЕТР_ТР" → "Диаметр трубопровода"; a name that
// begins with a Latin capital stays; any other is lower-cased with "_" as
// blanks, its first character kept.
std::string exportFieldName(std::string_view source);

struct GeobaseExportSource {
    gismap::CDigitalMap* map = nullptr;
    // The link the scheme view's hit test finds at a point (scheme units) within
    // 10 pixels; null when none.
    std::function<model::SectionLink*(double x, double y)> linkAt;
    // Clears the marks of every graph; called once before the first fitting.
    std::function<void()> clearMarks;
    // Optional, kept by the caller between exports: the export lists here the
    // marks it leaves and then calls sealMarks, unless a mark was set since
    // clearMarks returned. With clearMarks as graph.ClearMarksAll(*marks) and
    // sealMarks as graph.SealMarks(*marks), the next export clears those
    // marks alone while nothing else was marked in between.
    model::MarkTrail* marks = nullptr;
    std::function<void()> sealMarks;
    std::filesystem::path psDatabase;
    std::filesystem::path templatePath; // "USA.mdb"
};

struct KindOutcome {
    std::string kind;
    std::string layer;
    bool exported = false;
    long rows = 0;
    long withoutLocation = 0; // SHAPE not a shape record
    std::string problem;      // why the kind was not exported
};

struct GeobaseExportResult {
    bool written = false; // the file is in place
    std::string error;    // why no file was written
    std::vector<KindOutcome> kinds;
    // "Работа завершена", then a line per kind; or the error.
    std::string message() const;
};

// Writes the export to `target`; an existing file there is replaced only
// when the whole export has been written.
GeobaseExportResult exportGeobaseFittings(const GeobaseExportSource& source,
                                          const std::filesystem::path& target);

} // namespace pelta::operation
