#pragma once
// Stored form of a user's login password in the table "Password" of
// "Password.mdb": never the password itself, only a salted hash
//   "pbkdf2-sha256$<rounds>$<salt, hex>$<key, hex>"
// (PBKDF2-HMAC-SHA256, 16-byte random salt, 32-byte key).

#include <string>
#include <string_view>

namespace pelta::data {

inline constexpr int kUserPasswordRounds = 20000;

// A new stored form of `password` with a fresh random salt.
std::string hashUserPassword(std::string_view password);

// The stored form of `password` with the given salt (for tests and checks).
std::string hashUserPassword(std::string_view password, std::string_view salt,
                             int rounds = kUserPasswordRounds);

// True when `password` matches the stored form. A malformed stored form never matches.
bool verifyUserPassword(std::string_view password, std::string_view stored);

// True when `stored` has the stored form (and so is not a clear password).
bool isHashedUserPassword(std::string_view stored);

} // namespace pelta::data
