/*
 * Exposes the entries of references.inc, in their order there, as a view of a constant array.
 */
#include "data/schemareferences.h"

namespace pelta::data {

namespace {

constexpr ReferenceColumn kReferences[] = {
#include "data/schema/references.inc"
};

} // namespace

std::span<const ReferenceColumn> schemeReferenceColumns() {
    return kReferences;
}

} // namespace pelta::data
