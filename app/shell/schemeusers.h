#pragma once
// The list of users who may edit one scheme database (its table "users").

#include <string>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::app {

// The names of the table "users", in table order; empty when it does not open.
std::vector<std::string> readSchemeUsers(dao::Database& scheme);

// Replaces the list with `userNames` (each with the right 2) in one
// transaction: a name listed twice is written once; any failure leaves the
// stored list as it was and throws the database layer's exception.
void writeSchemeUsers(dao::Database& scheme, const std::vector<std::string>& userNames);

// Adds `userName` to `list` unless it is there already; true when added.
bool addSchemeUser(std::vector<std::string>& list, const std::string& userName);

} // namespace pelta::app
