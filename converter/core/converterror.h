#pragma once
// The errors of a conversion. ConvertError ends it with a message for the
// console; the run then leaves no output database behind. RowRefused drops
// one row of the old project (a value it cannot hold) and the run goes on.

#include <stdexcept>
#include <string>

namespace pelta::converter {

class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RowRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pelta::converter
