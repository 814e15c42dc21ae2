#pragma once
// A hand-made scheme for the piezometric graph's tests: a line of eight
// sections from a heat source to a real consumer in its building, a section
// on the supply pipe only, a chamber split per pipe, five consumers and the
// result rows of US_OUT and UT_OUT set by hand.
//
//   ИСТ ─100─ У1 ─200─ У2 ─150 (П only)─ У3 ─50─ ТК(П/О) ─120─ У4 ─80─ П1     Х ─40─ Y
//             │П2       │О1               │П4                 │П3

#include <vector>

#include "model/nodekey.h"
#include "model/schememodel.h"
#include "model/tests/schemefixture.h"

namespace pelta::piezo::testing {

// Fills the fixture; `headShift` is added to every supply pih (a second
// calculation).
void fillPiezoScheme(model::testing::SchemeFixture& f);
// Writes (again) the US_OUT rows, every supply pih raised by `headShift`.
void writeHeads(model::testing::SchemeFixture& f, double headShift);

// Loads the fixture's network into `model` and selects the direction from
// ИСТ to П1 as the graph's path; false when either fails.
bool loadPiezoDirection(model::testing::SchemeFixture& f, model::CSchemeModel& model);

// The path ИСТ, У1, У2, У3, ТК "П", У4, П1, Х, Y (Х has no link to П1).
std::vector<model::NodeKey> piezoPath();

} // namespace pelta::piezo::testing
