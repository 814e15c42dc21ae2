#pragma once
// Small regime networks on the model-load fixture, shared by the stage
// driver's tests and trelk's process tests.

#include "engine/load/tests/schemefixture.h"

#include <string>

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
// real consumer К of 1 Gcal/h.
inline void buildSourceAndConsumer(SchemeFixture& scheme) {
    scheme.source("И", 100.0).node("A", 100.0).fixedHead("И", 60.0, 20.0);
    scheme.section("И", "A").section("A", "К");
    addRealConsumer(scheme, "К");
}

} // namespace pelta::engine::testing
