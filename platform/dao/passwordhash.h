#pragma once
// Salted password hashes for the database password gate: PBKDF2-HMAC-SHA256.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dao {

using Bytes = std::vector<std::uint8_t>;

Bytes sha256(const void* data, std::size_t size);
Bytes pbkdf2Sha256(std::string_view password, const Bytes& salt, int rounds, std::size_t keyLength = 32);
// `count` random bytes from the system's source.
Bytes randomBytes(std::size_t count);
std::string toHex(const Bytes& bytes);
Bytes fromHex(std::string_view hex);
// Comparison whose time does not depend on where the texts differ.
bool constantTimeEqual(const Bytes& a, const Bytes& b);

} // namespace pelta::dao
