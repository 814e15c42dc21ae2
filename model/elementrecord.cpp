#include "model/elementrecord.h"

#include <atomic>

namespace pelta::model {

// A graph holds one record per node, some 3 * 10^5 at 10^5 consumers.
static_assert(sizeof(void*) != 8 || sizeof(ElementRecord) <= 368, "a node record grew");

namespace {

// Serial numbers of records: an identity counter only, shared by every graph.
std::atomic<std::int32_t> elementSerialCounter{1};

} // namespace

ElementRecord::ElementRecord() {
    serial = elementSerialCounter.fetch_add(1);
}

void ElementRecord::InitFromKey(const NodeKey& newKey) {
    *this = ElementRecord();
    key = newKey;
}

} // namespace pelta::model
