#pragma once
// A real consumer as the node tool leaves it: a row with its key and its
// place, without a connection scheme, a specific-flow or design-temperature
// code or a load. Nothing about it can be computed; a run leaves it out and
// names it.

#include <initializer_list>
#include <string_view>

#include "platform/text/utf8.h"

namespace pelta::engine {

// `Row` has the real consumers' columns cxema, kodur, kodtr and the loads (otoplz .. gvpw).
template <class Row> bool placedWithoutScheme(const Row& r) {
    for (const std::string_view code :
         {std::string_view(r.cxema), std::string_view(r.kodur), std::string_view(r.kodtr)})
        if (!text::trim(code).empty())
            return false;
    for (const double load : {r.otoplz, r.otopln, r.ventil, r.kondiz, r.txz, r.txop, r.txoo, r.gvop, r.gvoo,
                              r.gvpr, r.gvsm, r.gvps, r.gvpw})
        if (load != 0.0)
            return false;
    return true;
}

} // namespace pelta::engine
