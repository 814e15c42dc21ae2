/*
 * Maps a kind code to a concrete element class, once for building from a record and once for
 * copying. Both switches list the same kinds, so a new kind needs a case in each as well as a
 * place in the enum. The caller owns the element it gets.
 */
#include "substation/elements/elementfactory.h"

#include "substation/elements/airbattery.h"
#include "substation/elements/battery.h"
#include "substation/elements/connector.h"
#include "substation/elements/drossel.h"
#include "substation/elements/exttermo.h"
#include "substation/elements/kran.h"
#include "substation/elements/label.h"
#include "substation/elements/nasos.h"
#include "substation/elements/soplo.h"
#include "substation/elements/trinity.h"
#include "substation/elements/tube.h"
#include "substation/elements/turn.h"
#include "substation/elements/ventil.h"
#include "substation/elements/vodovodo.h"

namespace pelta::substation {

// The codes must agree with the type numbers the classes write in LoadRecord: 2 for CBattery, 7
// for CDrossel, 11 for CConnector and 14 for CExtTermo. The enum counts up from 1, so inserting a
// kind in the middle would shift the later codes away from those numbers.
std::unique_ptr<CTempl> makeElement(int code, ElementExportRecord& record, bool fromBounds) {
    switch (code) {
    case KindTube:
        return std::make_unique<CTube>(record, fromBounds);
    case KindBattery:
        return std::make_unique<CBattery>(record, fromBounds);
    case KindTurn:
        return std::make_unique<CTurn>(record, fromBounds);
    case KindTrinity:
        return std::make_unique<CTrinity>(record, fromBounds);
    case KindVentil:
        return std::make_unique<CVentil>(record, fromBounds);
    case KindNasos:
        return std::make_unique<CNasos>(record, fromBounds);
    case KindDrossel:
        return std::make_unique<CDrossel>(record, fromBounds);
    case KindAirBattery:
        return std::make_unique<CAirBattery>(record, fromBounds);
    case KindVodoVodo:
        return std::make_unique<CVodoVodo>(record, fromBounds);
    case KindSoplo:
        return std::make_unique<CSoplo>(record, fromBounds);
    case KindConnector:
        return std::make_unique<CConnector>(record, fromBounds);
    case KindKran:
        return std::make_unique<CKran>(record, fromBounds);
    case KindLabel:
        return std::make_unique<CLabel>(record, fromBounds);
    case KindExtTermo:
        return std::make_unique<CExtTermo>(record, fromBounds);
    }
    // Reached for a code without a case, such as 0 or 15, so the caller must test the result.
    return nullptr;
}

namespace {

// The cast gives null when the element is not a Kind, so a code that does not fit the element
// yields no copy instead of a wrong conversion.
template <typename Kind> std::unique_ptr<CTempl> copyOf(const CTempl& element) {
    const auto* kind = dynamic_cast<const Kind*>(&element);
    return kind ? std::make_unique<Kind>(*kind) : nullptr;
}

} // namespace

// The code must be the element's own kind. A CDrossel is also a CTube, so with KindTube the cast
// succeeds and the copy is a plain CTube, without the plate and the length check.
std::unique_ptr<CTempl> copyElement(const CTempl& element, int code) {
    switch (code) {
    case KindTube:
        return copyOf<CTube>(element);
    case KindBattery:
        return copyOf<CBattery>(element);
    case KindTurn:
        return copyOf<CTurn>(element);
    case KindTrinity:
        return copyOf<CTrinity>(element);
    case KindVentil:
        return copyOf<CVentil>(element);
    case KindNasos:
        return copyOf<CNasos>(element);
    case KindDrossel:
        return copyOf<CDrossel>(element);
    case KindAirBattery:
        return copyOf<CAirBattery>(element);
    case KindVodoVodo:
        return copyOf<CVodoVodo>(element);
    case KindSoplo:
        return copyOf<CSoplo>(element);
    case KindConnector:
        return copyOf<CConnector>(element);
    case KindKran:
        return copyOf<CKran>(element);
    case KindLabel:
        return copyOf<CLabel>(element);
    case KindExtTermo:
        return copyOf<CExtTermo>(element);
    }
    return nullptr;
}

} // namespace pelta::substation
