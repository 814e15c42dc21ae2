#pragma once
// The key of one node of a scheme: object code kod (at most 5 characters),
// node name uzel (at most 25 characters), both without trailing blanks, and
// the pipe kind: blank for a node common to both pipes, "П" for the supply
// pipe, "О" for the return pipe.
//
// One order of keys serves every container: kod, then uzel, each compared as
// code page 1251 bytes (unsigned, a prefix first), then the kind as a signed
// 1251 byte, so that "О" comes before "П" before blank.

#include <cstdint>
#include <string>
#include <string_view>

namespace pelta::model {

inline constexpr char32_t kCommonPipe = U' ';
inline constexpr char32_t kSupplyPipe = U'П';
inline constexpr char32_t kReturnPipe = U'О';

inline constexpr std::size_t kKodChars = 5;
inline constexpr std::size_t kUzelChars = 25;

struct NodeKey {
    std::string kod;
    std::string uzel;
    char32_t kind = kCommonPipe;
};

// Copies code and name without trailing blanks, each cut to its width in
// characters (the widths of the database columns).
NodeKey makeNodeKey(std::string_view kod, std::string_view uzel, char32_t kind);
// The part of `text` that makeNodeKey keeps for a field `width` characters wide.
std::string_view fitKeyText(std::string_view text, std::size_t width);
// The kind is the first character of `pr`, a blank when `pr` is empty.
NodeKey makeNodeKey(std::string_view kod, std::string_view uzel, std::string_view pr);

// First character of a pipe text, a blank when it is empty.
char32_t pipeOfText(std::string_view pr);
// The kind as one-character text.
std::string pipeText(char32_t kind);

bool nodeKeyLess(const NodeKey& a, const NodeKey& b);
bool operator==(const NodeKey& a, const NodeKey& b);
// Neither key is less than the other under nodeKeyLess: the same bytes and
// kinds of one rank.
bool nodeKeysEquivalent(const NodeKey& a, const NodeKey& b);
// The kinds rank alike (as nodeKeysEquivalent compares them).
bool nodeKindsEquivalent(char32_t a, char32_t b);
// Equal for equivalent keys.
std::uint64_t nodeKeyHash(const NodeKey& key);
// nodeKeyHash in two steps, for looking up one code and name on several
// pipes: nodeKeyHashOfKind(nodeKeyTextHash(kod, uzel), kind) is the hash of
// the key {kod, uzel, kind}.
std::uint64_t nodeKeyTextHash(std::string_view kod, std::string_view uzel);
std::uint64_t nodeKeyHashOfKind(std::uint64_t textHash, char32_t kind);

struct NodeKeyLess {
    bool operator()(const NodeKey& a, const NodeKey& b) const { return nodeKeyLess(a, b); }
};

// "kod uzel kind" for messages.
std::string describeNodeKey(const NodeKey& key);

} // namespace pelta::model
