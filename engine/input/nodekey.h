#pragma once
// Node keys of the engine's network and their display forms.
//
// A key is `formatNodeName`(kod, uzel, pipe): kod padded to 5 characters, uzel
// to 25, then one pipe character ("П" supply, "О" return, blank common), 31
// characters in all. A node inside the scheme of a parent element carries the
// parent's 31-character key in front (62 characters). Widths count characters,
// never bytes, and padding never truncates.

#include <string>
#include <string_view>

namespace pelta::engine {

inline constexpr std::size_t kKodWidth = 5;
inline constexpr std::size_t kUzelWidth = 25;
inline constexpr std::size_t kNodeKeyLength = 31;

// "%-*s%-*s%c" with widths 5 and 25; an empty pipe text is written as a blank,
// otherwise its first character is used.
std::string formatNodeName(std::string_view kod, std::string_view uzel, std::string_view pipe);
std::string formatNodeName(std::string_view kod, std::string_view uzel, char32_t pipe);

// The own part of a key: kod and uzel without trailing blanks, and the pipe
// character (the last character).
struct NodeKeyParts {
    std::string kod;
    std::string uzel;
    char32_t pipe = U' ';
};
NodeKeyParts splitNodeKey(std::string_view key);
// The same for a key of `length` characters (text::charLength).
NodeKeyParts splitNodeKey(std::string_view key, std::size_t length);

// Last character of a key (the pipe character); a blank for an empty key.
char32_t pipeOfKey(std::string_view key);

// The key with its last character replaced by `pipe`.
std::string keyWithPipe(std::string_view key, char32_t pipe);

// The key with its character 30 replaced by a blank (the pipe character of a
// 31-character key; of a longer key, the pipe character of its parent part).
std::string keyWithBlankPipe(std::string_view key);

// Owner key of a row: `formatNodeName`(kod_p, uzel_p, pr_p) when kod_p or uzel_p
// is not empty, otherwise an empty text.
std::string parentElementKey(std::string_view kodP, std::string_view uzelP, std::string_view prP);

// Display text of a key without brackets: "%-*s %-*s %c" for a 31-character
// key; "(%-*s %-*s) %-*s %c" for a longer key whose parent uzel is not empty.
std::string nodeKeyInnerText(std::string_view key);

// "[" + inner text + "]".
std::string nodeKeyDisplayName(std::string_view key);

// "[%-*s %-*s]" with widths 5 and 25.
std::string bracketNodeName(std::string_view kod, std::string_view uzel);

// Record keys of element rows: any record with the members kod, uzel, pr,
// kod_p, uzel_p and pr_p (texts) fits.
template <class Record> std::string parentElementKeyOf(const Record& r) {
    return parentElementKey(r.kod_p, r.uzel_p, r.pr_p);
}
template <class Record> std::string ownNodeKeyOf(const Record& r) {
    return formatNodeName(r.kod, r.uzel, r.pr);
}
template <class Record> std::string realConsumerNodeKey(const Record& r) {
    return parentElementKeyOf(r) + ownNodeKeyOf(r);
}
template <class Record> std::string generalConsumerNodeKey(const Record& r) {
    return parentElementKeyOf(r) + ownNodeKeyOf(r);
}
template <class Record> std::string valveParentKey(const Record& r) {
    return parentElementKeyOf(r);
}
template <class Record> std::string threeWayValveNodeKey(const Record& r) {
    return valveParentKey(r) + ownNodeKeyOf(r);
}
template <class Record> std::string pumpStationNodeKey(const Record& r) {
    return parentElementKeyOf(r) + ownNodeKeyOf(r);
}

} // namespace pelta::engine
