#include "model/elementrecord.h"

#include <atomic>

namespace pelta::model {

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
