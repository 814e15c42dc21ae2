/*
 * Turns a password into a salted PBKDF2 text and checks a password against such a text. Hashing
 * joins the scheme name, the round count, the salt and the derived key with '$'. Checking first
 * tests that shape, then takes the rounds and salt out of the stored text, hashes the offered
 * password with them and compares the two whole texts. The writer and the checks must therefore
 * agree on the format to the last character.
 */
#include "data/userpassword.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <vector>

namespace pelta::data {

namespace {

// The password is the HMAC key throughout. A rounds value of 1 or less skips the loop and gives U1
// alone.
QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int rounds) {
    // One 32-byte block: T1 = U1 ^ U2 ^ ... ^ Urounds.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    // PBKDF2 appends the block number to the salt as four big-endian bytes; this is block 1.
    const char blockIndex[4] = {0, 0, 0, 1};
    mac.addData(blockIndex, 4);
    QByteArray u = mac.result();
    QByteArray t = u;
    for (int i = 1; i < rounds; ++i) {
        // Clears the message but keeps the key, so each round hashes just the previous result.
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < t.size(); ++k)
            t[k] = static_cast<char>(t[k] ^ u[k]);
    }
    return t;
}

// The parts are views into s and must not outlive its text. Empty parts are kept: "a$$b" gives
// "a", "" and "b", and a text without '$' gives one part.
std::vector<std::string_view> splitDollar(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t d = s.find('$', start);
        parts.push_back(s.substr(start, d == std::string_view::npos ? std::string_view::npos : d - start));
        if (d == std::string_view::npos)
            return parts;
        start = d + 1;
    }
}

// Upper-case digits are refused because toHex writes lower case and the stored texts are compared
// character by character.
bool isHex(std::string_view s) {
    if (s.empty() || s.size() % 2)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

std::string hashUserPassword(std::string_view password, std::string_view salt, int rounds) {
    QByteArray key = pbkdf2(QByteArray(password.data(), static_cast<qsizetype>(password.size())),
                            QByteArray(salt.data(), static_cast<qsizetype>(salt.size())), rounds);
    QByteArray saltHex = QByteArray(salt.data(), static_cast<qsizetype>(salt.size())).toHex();
    return "pbkdf2-sha256$" + std::to_string(rounds) + "$" + saltHex.toStdString() + "$" +
           key.toHex().toStdString();
}

std::string hashUserPassword(std::string_view password) {
    char salt[16];
    for (char& c : salt)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    // The length is passed explicitly because a random salt may contain zero bytes.
    return hashUserPassword(password, std::string_view(salt, sizeof salt));
}

bool isHashedUserPassword(std::string_view stored) {
    auto p = splitDollar(stored);
    if (p.size() != 4 || p[0] != "pbkdf2-sha256" || !isHex(p[2]) || !isHex(p[3]) || p[3].size() != 64)
        return false;
    // At most seven digits keep the number within int, so the std::stoi in verifyUserPassword
    // cannot overflow.
    if (p[1].empty() || p[1].size() > 7)
        return false;
    for (char c : p[1])
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool verifyUserPassword(std::string_view password, std::string_view stored) {
    if (!isHashedUserPassword(stored))
        return false;
    auto p = splitDollar(stored);
    int rounds = std::stoi(std::string(p[1]));
    // "0" passes the digit test above but is no usable round count.
    if (rounds < 1)
        return false;
    QByteArray salt = QByteArray::fromHex(QByteArray(p[2].data(), static_cast<qsizetype>(p[2].size())));
    // The round count is written anew here, so a stored "020000" comes back as "20000" and the
    // lengths differ.
    std::string expected = hashUserPassword(password, salt.toStdString(), rounds);
    // Compare without an early exit.
    if (expected.size() != stored.size())
        return false;
    unsigned diff = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(stored[i]);
    return diff == 0;
}

} // namespace pelta::data
