/*
 * Tells a plain SQLite file from one that may be encrypted by its first bytes and its size, and
 * gives SQLCipher handles their key.
 */
#include "platform/dao/encryption.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/processfiles.h"

namespace pelta::dao {

namespace {

// SQLCipher 4's default page: an encrypted file is a whole number of them.
constexpr std::uintmax_t kCipherPageSize = 4096;

} // namespace

void silenceCipherLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(raw, "PRAGMA cipher_log_source = NONE", nullptr, nullptr, nullptr);
        // Closed even when the open failed, since SQLite can return a handle with an error too.
        sqlite3_close(raw);
    });
}

StoredForm storedFormOf(std::string_view header, std::uintmax_t fileSize) {
    static constexpr char kPlainHeader[] = "SQLite format 3"; // with its terminating zero: 16 bytes
    if (header.size() >= sizeof kPlainHeader &&
        std::memcmp(header.data(), kPlainHeader, sizeof kPlainHeader) == 0)
        return StoredForm::Plain;
    // Tested after the plain header, because a plain file can also be whole pages long. The size
    // only makes encryption possible: 8192 bytes give Encrypted, 8200 or an empty file
    // NotADatabase.
    if (fileSize >= kCipherPageSize && fileSize % kCipherPageSize == 0)
        return StoredForm::Encrypted;
    return StoredForm::NotADatabase;
}

StoredForm storedFormOfFile(const std::string& path) {
    char header[16] = {};
    off_t size = 0;
    if (!readFileStart(path, header, sizeof header, &size))
        return StoredForm::NotADatabase;
    return storedFormOf({header, sizeof header}, static_cast<std::uintmax_t>(size));
}

// SQLCipher accepts a wrong password here without an error; the mismatch shows only when the first
// page is read.
void keyHandle(sqlite3* db, std::string_view password, const std::string& path) {
    if (sqlite3_key(db, password.data(), static_cast<int>(password.size())) != SQLITE_OK)
        throw DaoException(jet::kWrongPassword, "Недопустимый пароль ('" + path + "').");
}

} // namespace pelta::dao
