#include "converter/store/storeerror.h"

namespace pelta::store {

StoreError::StoreError(int code, const std::string& message)
    : std::runtime_error("store error " + std::to_string(code) + ": " + message), code_(code) {}

void raise(int code, const std::string& message) {
    throw StoreError(code, message);
}

} // namespace pelta::store
