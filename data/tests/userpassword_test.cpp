/*
 * Checks the hashing of user passwords in three steps: a published vector fixes the algorithm and
 * the stored text form, a round trip shows that only the same password verifies, and damaged forms
 * are refused.
 */
#include "data/userpassword.h"

#include <gtest/gtest.h>

using namespace pelta::data;

// RFC 7914, section 11: PBKDF2-HMAC-SHA256 ("passwd", "salt", 1 round, first 32 bytes).
TEST(UserPassword, MatchesThePublishedPbkdf2Vector) {
    // The parts between the $ signs are the scheme, the rounds, the salt in hex (73616c74 is
    // "salt") and the 32-byte hash.
    EXPECT_EQ(hashUserPassword("passwd", "salt", 1),
              "pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
}

TEST(UserPassword, StoredFormVerifiesOnlyItsPassword) {
    std::string stored = hashUserPassword("K7m5t9p3");
    EXPECT_TRUE(isHashedUserPassword(stored));
    EXPECT_EQ(stored.find("K7m5t9p3"), std::string::npos);
    EXPECT_TRUE(verifyUserPassword("K7m5t9p3", stored));
    EXPECT_FALSE(verifyUserPassword("k7m5t9p3", stored));
    EXPECT_FALSE(verifyUserPassword("", stored));
    EXPECT_NE(hashUserPassword("K7m5t9p3"), stored); // fresh salt each time
}

TEST(UserPassword, MalformedStoredFormsNeverMatch) {
    // The last two entries carry the correct hash of "passwd" with one round, so only the scheme
    // name or the zero round count can have them refused.
    const char* const bad[] = {
        "",
        "K7m5t9p3",
        "pbkdf2-sha256$x$00$00",
        "pbkdf2-sha256$1$73616c74$55ac",
        "md5$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc",
        "pbkdf2-sha256$0$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"};
    for (const char* s : bad)
        EXPECT_FALSE(verifyUserPassword("passwd", s)) << s;
}
