/*
 * Makes the sort keys and display texts of registry entries, and finds nodes again from such
 * texts. The searches compare against texts built by the same functions that fill the lists, so a
 * change to a list format carries over to the search.
 */
#include "operation/registrytexts.h"

#include "model/networkgraph.h"
#include "model/networktables.h"
#include "platform/text/codepage.h"

namespace pelta::operation {

// For "A1" the letter adds 1 × (65 mod 7) = 2, the digit 2 × (49 mod 7) = 0 and the number 1000,
// so the key is 1002.
std::int64_t descriptionSortKey(std::string_view text) {
    const std::string bytes = text::fromUtf8(text::CodePage::Cp1251, text);
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The sign matters: the Cyrillic "А" is byte 192, read as -64, and leaves -1 where the
        // unsigned value would leave 3.
        const int c = static_cast<signed char>(bytes[i]);
        sum += static_cast<std::int64_t>((i + 1) % 7) * (c % 7); // C's % truncates, as the rule asks
    }
    std::string digits;
    for (char c : bytes) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (!digits.empty()) {
            break;
        } else if (c == '/') {
            digits = "9999";
            break;
        }
    }
    std::int64_t number = 0;
    // Further digits are ignored once the number reaches 10^12, which keeps it below 10^13 and its
    // product with 1000 within 64 bits.
    for (char d : digits)
        number = number < 1'000'000'000'000LL ? number * 10 + (d - '0') : number;
    return sum + 1000 * number;
}

std::string nodeListText(const model::ElementRecord& node) {
    return node.name + " " + std::string(model::nodeKindName(node.geoKind));
}

std::string keyText(std::string_view kod, std::string_view uzel) {
    return std::string(kod) + " " + std::string(uzel);
}

namespace {

// A node at exactly (0, 0) counts as not placed and is passed over even if its text matches. The
// result points into the graph's own nodes.
template <typename Matches>
model::ElementRecord* firstDrawnNode(model::CNetworkGraph& graph, Matches&& matches) {
    for (auto& [key, node] : graph.nodes())
        if ((node.position.x != 0 || node.position.y != 0) && matches(node))
            return &node;
    return nullptr;
}

} // namespace

model::ElementRecord* findNodeByListText(model::CNetworkGraph& graph, std::string_view text) {
    return firstDrawnNode(graph, [&](const model::ElementRecord& node) {
        return nodeListText(node) == text || keyText(node.key.kod, node.key.uzel) == text;
    });
}

model::ElementRecord* findNodeByKeyText(model::CNetworkGraph& graph, std::string_view text) {
    return firstDrawnNode(graph, [&](const model::ElementRecord& node) {
        return keyText(node.key.kod, node.key.uzel) == text;
    });
}

std::string formatNameWithCode(std::string_view kod, std::string_view uzel) {
    if (uzel.find('(') != std::string_view::npos)
        return std::string(uzel);
    std::string code(kod);
    // The search resumes at the erased position, so neighbouring repeats such as "##3" are removed
    // as well.
    for (std::string_view drop : {" ", "М", "M", "#"})
        for (std::size_t at = code.find(drop); at != std::string::npos; at = code.find(drop, at))
            code.erase(at, drop.size());
    return std::string(uzel) + "(" + code + ")";
}

bool nodeNameSuffix(std::string_view uzel, std::string& suffix) {
    suffix.clear();
    if (!uzel.empty() && uzel.front() == '#')
        return false;
    // The letter is Cyrillic and takes two bytes in UTF-8, hence the steps by its size and not by
    // one.
    constexpr std::string_view letterK = "К";
    // A bracket takes precedence over an earlier "К": "5К1)К7" gives "7", not "1)К7".
    if (const std::size_t bracket = uzel.find(')'); bracket != std::string_view::npos) {
        std::string_view rest = uzel.substr(bracket + 1);
        if (rest.starts_with(letterK))
            rest.remove_prefix(letterK.size());
        suffix = std::string(rest);
    } else if (const std::size_t k = uzel.find(letterK); k != std::string_view::npos) {
        suffix = std::string(uzel.substr(k + letterK.size()));
    }
    return !suffix.empty();
}

} // namespace pelta::operation
