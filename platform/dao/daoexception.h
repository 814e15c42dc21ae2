#pragma once
// The one exception type of the database layer: a Jet error number and a
// message that names the file, table or field concerned.

#include <stdexcept>
#include <string>

namespace pelta::dao {

class DaoException : public std::runtime_error {
public:
    DaoException(int errorCode, const std::string& description)
        : std::runtime_error(description), errorCode_(errorCode) {}

    // Jet error number (see jeterrors.h).
    int errorCode() const noexcept { return errorCode_; }
    // Text for the user, as DAO's error description.
    std::string description() const { return what(); }

private:
    int errorCode_;
};

} // namespace pelta::dao
