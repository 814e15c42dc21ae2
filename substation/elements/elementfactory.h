#pragma once
// Builds an element of a kind from its record: the kind codes 1 to 14 in the
// document's list order.

#include "substation/elements/templ.h"

#include <memory>

namespace pelta::substation {

// The kind codes.
enum ElementKind {
    KindTube = 1,
    KindBattery,
    KindTurn,
    KindTrinity,
    KindVentil,
    KindNasos,
    KindDrossel,
    KindAirBattery,
    KindVodoVodo,
    KindSoplo,
    KindConnector,
    KindKran,
    KindLabel,
    KindExtTermo
};
constexpr int kKindCount = 14;

// An element of kind `code` built from the record (from its Bounds when
// fromBounds is set); null for a code outside 1 ... 14. A record that fails
// the kind's checks gives an element with the kind's defaults.
std::unique_ptr<CTempl> makeElement(int code, ElementExportRecord& record, bool fromBounds = false);

// A copy of an element through its record; null for an element of no kind.
std::unique_ptr<CTempl> copyElement(const CTempl& element, int code);

} // namespace pelta::substation
