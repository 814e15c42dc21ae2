#pragma once
// The passport form of a distribution network ("Приложение Б") for the part
// of the network the user has selected: the fixed forms, the pipe rows of
// the selection's route sections (form Б.1) and the equipment counted on
// them in the geobase (forms Б.3 and Б.4), as one HTML page.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelta::gismap {
class CDigitalMap;
}
namespace pelta::model {
class CNetworkGraph;
struct ElementRecord;
struct SectionLink;
} // namespace pelta::model

namespace pelta::reports {

// Counts the geobase objects that lie on a link.
class LinkObjectCounter {
public:
    virtual ~LinkObjectCounter() = default;
    // The objects of the layer named `layer` on `link`, whichever end the
    // walk reached it from; 0 when the layer is missing.
    virtual int countLayerObjectsOnLink(const model::SectionLink& link, std::string_view layer) = 0;
};

// The counter over a digital map: an object counts when its first point
// lies nearer than `tolerance` to the link's line and its extent overlaps the
// link's bounds.
class MapLinkObjectCounter : public LinkObjectCounter {
public:
    MapLinkObjectCounter(gismap::CDigitalMap& map, double tolerance) : map_(map), tolerance_(tolerance) {}
    int countLayerObjectsOnLink(const model::SectionLink& link, std::string_view layer) override;

private:
    gismap::CDigitalMap& map_;
    double tolerance_;
};

// The six equipment counts of a route section, in the layer order of
// kEquipmentLayers.
enum Equipment { Supports, DrainValves, AirVents, ShutOffValves, Compensators, Bends, EquipmentKinds };
using EquipmentCounts = std::array<int, EquipmentKinds>;
inline constexpr std::array<const char*, EquipmentKinds> kEquipmentLayers = {
    "Опора", "Дренажный кран", "Воздушник", "Запорная арматура", "Компенсатор", "Угол поворота трубопровода"};

// A selected node of the selection's scheme with exactly one selected link:
// the current graph's when it has a selected node, else the first additional
// scheme's that has one; the last such node in key order; null for none.
model::ElementRecord* findSelectionEndNode(model::CNetworkGraph& current);

// Form 3 (Б.3) or form 4 (Б.4): whether a section row is written, and its cells.
bool passportRowHasCounts(int form, const EquipmentCounts& counts);
std::string passportCountCells(int form, const EquipmentCounts& counts);

inline constexpr const char* kPassportTitle = "Паспорт распределительной сети";
inline constexpr const char* kNothingSelected = "Распредсеть не выбрана";

// The page, or nothing when nothing is selected in any scheme. Without a
// counter every equipment count is 0.
std::optional<std::string> distributionNetworkPassport(model::CNetworkGraph& current,
                                                       LinkObjectCounter* counter);

} // namespace pelta::reports
