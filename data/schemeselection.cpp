/*
 * Rejects a scheme at the first mismatch with the consumer in loads, elevator or recirculation.
 */
#include "data/schemeselection.h"

namespace pelta::data {

bool schemeServes(const SchemeLoadFlags& s, const SchemeLoadFlags& r, bool elevator) {
    if (r.otoplz != s.otoplz || r.otopln != s.otopln || r.ventil != s.ventil || r.gvop != s.gvop ||
        r.gvoo != s.gvoo || r.gvpr != s.gvpr || r.gvsm != s.gvsm || r.gvps != s.gvps)
        return false;
    // Only otoplz triggers the elevator test; with otopln alone, uf and elevator are ignored.
    if (r.otoplz && elevator != s.uf)
        return false;
    if ((r.gvop || r.gvoo) && r.rez != s.rez)
        return false;
    return true;
}

} // namespace pelta::data
