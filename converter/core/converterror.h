#pragma once
// The error that ends a conversion: a message for the console. The run then
// leaves no output database behind.

#include <stdexcept>
#include <string>

namespace pelta::converter {

class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pelta::converter
