#pragma once
// Encryption at rest of a database with a password: SQLCipher 4 with its
// defaults (a key derived from the password, every 4096-byte page encrypted
// and authenticated, so a changed byte fails to read instead of reading as
// another value). A database without a password stays a plain SQLite file.
// Internal to the layer.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace pelta::dao {

// What a file's first bytes say it is. A plain SQLite file names its format;
// an encrypted one begins with the random salt of its key, so another file of
// whole encrypted pages may be one (only its key can tell).
enum class StoredForm { Plain, Encrypted, NotADatabase };
StoredForm storedFormOf(std::string_view header, std::uintmax_t fileSize);
// The same for the file at `path`; NotADatabase when it cannot be read.
StoredForm storedFormOfFile(const std::string& path);

// Gives a handle just opened on an encrypted file its key, before its first
// read; 3031 when the library refuses the key.
void keyHandle(sqlite3* db, std::string_view password, const std::string& path);

// Keeps SQLCipher from logging a refused key or a page that fails its check
// on the standard error (the layer reports them itself); once per process,
// before the first open.
void silenceCipherLog();

// The temporary storage a connection uses: files for plain data, as the
// system SQLite keeps it; memory once encrypted data is open on it, since
// temporary files (sorts, temporary tables) would hold its rows unencrypted.
inline constexpr const char* kPlainTempStore = "PRAGMA temp_store=FILE";
inline constexpr const char* kEncryptedTempStore = "PRAGMA temp_store=MEMORY";

} // namespace pelta::dao
