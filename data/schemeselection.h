#pragma once
// The choice of a real consumer's heat-substation scheme: the standard
// schemes of "Исходные данные реального потребителя по вкладкам" say which
// loads each serves, and a consumer takes the first scheme (in ascending code
// order) whose loads match its own. One rule for the converter, which gives
// every converted consumer its scheme, and the network generator.

namespace pelta::data {

// Loads of a scheme (its flags are non-zero) or of a consumer (its loads are
// non-zero). The draw-off hot water gvpw does not take part in the choice.
struct SchemeLoadFlags {
    bool otoplz = false, otopln = false, ventil = false;
    bool gvop = false, gvoo = false, gvpr = false, gvsm = false, gvps = false;
    bool uf = false;  // the scheme has an elevator (unused for a consumer)
    bool rez = false; // recirculation
};

// Whether `scheme` serves a consumer with `loads` and, when it heats, an
// elevator exactly when `elevator`: the eight loads match; with heating the
// elevator matches `uf`; with open hot water the recirculation matches.
bool schemeServes(const SchemeLoadFlags& scheme, const SchemeLoadFlags& loads, bool elevator);

} // namespace pelta::data
