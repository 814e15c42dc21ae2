#pragma once
// Small regime networks on the model-load fixture, shared by the stage
// driver's tests and trelk's process tests.

#include "engine/load/tests/schemefixture.h"

#include <string>
#include <tuple>

namespace pelta::engine::testing {

// A real consumer of object 1 with `heating` Gcal/h of dependent heating, on
// the template's specific flows (12.5 t/h per Gcal/h), design temperatures
// and variation coefficients.
inline void addRealConsumer(SchemeFixture& scheme, const std::string& uzel, double heating = 1.0) {
    scheme.row("Потребитель реальный", {{"kod", "1"},
                                        {"uzel", uzel},
                                        {"sost", " "},
                                        {"geodz", 100.0},
                                        {"kodur", "1"},
                                        {"kodtr", "1"},
                                        {"kodkv", "1"},
                                        {"otoplz", heating}});
}

// Source И (heads 60 and 20 m above its ground 100 m) feeding node A and the
// real consumer К of 1 Gcal/h, with the resistance 0.2 a throttling run would
// have stored (a regime without any consumer resistance fails).
inline void buildSourceAndConsumer(SchemeFixture& scheme) {
    scheme.source("И", 100.0).node("A", 100.0).fixedHead("И", 60.0, 20.0);
    scheme.section("И", "A").section("A", "К");
    addRealConsumer(scheme, "К");
    scheme.db().execute("UPDATE [Потребитель реальный] SET [gsz] = 0.2 WHERE [uzel] = 'К'");
}

// Source И (heads 60 and 20 m above its ground of 100 m), sections И-A and
// A-К with given resistances 0.01 and 0.02 on each pipe, and consumer К of
// 1 Gcal/h. `consumerResistance` > 0 stores what a throttling run leaves in
// the consumer's row: its resistance and its design flow of 12.5 t/h.
inline void buildSeriesNetwork(SchemeFixture& scheme, double consumerResistance = 0.0) {
    scheme.source("И", 100.0).node("A", 100.0).fixedHead("И", 60.0, 20.0);
    for (const auto& [from, to, resistance] : {std::tuple{"И", "A", 0.01}, std::tuple{"A", "К", 0.02}})
        scheme.row("Участок теплопровода", {{"kod1", "1"},
                                            {"uzel1", from},
                                            {"pr1", " "},
                                            {"kod2", "1"},
                                            {"uzel2", to},
                                            {"pr2", " "},
                                            {"sopr", resistance},
                                            {"diametr", 200.0},
                                            {"dlina", 100.0},
                                            {"scher", 0.5}});
    addRealConsumer(scheme, "К");
    if (consumerResistance > 0.0)
        scheme.db().execute(
            "UPDATE [Потребитель реальный] SET [gsz] = ?, [G_otoplz] = 12.5 WHERE [uzel] = 'К'",
            dao::Params{consumerResistance});
}

} // namespace pelta::engine::testing
