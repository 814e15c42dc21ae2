#include "converter/core/oldprojectcheck.h"

#include "converter/core/converterror.h"
#include "converter/core/oldproject.h"
#include "converter/core/oldscheme.h"
#include "converter/core/oldtext.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelta::converter {

namespace {

// The code and name fields of a node a row names (field numbers, 1-based).
struct NodeFields {
    int code, name;
};

// The nodes each kind names; a direction (Н1, Н2) names nodes that other rows have.
const std::vector<NodeFields>& nodeFieldsOf(int kind) {
    static const std::vector<std::vector<NodeFields>> fields = {
        {},                                                      // РС
        {{1, 2}},                                                // ЗН
        {},                                                      // УР
        {},                                                      // КВ
        {{1, 2}, {5, 6}, {9, 10}, {13, 14}, {17, 18}, {21, 22}}, // УС
        {{3, 4}},                                                // ПТ
        {{3, 4}, {6, 7}},                                        // УТ
        {{2, 3}, {5, 6}},                                        // НС
        {{2, 3}, {5, 6}, {8, 9}},                                // РД
        {{2, 3}, {5, 6}},                                        // РР
        {{1, 2}},                                                // УП
        {{2, 3}, {5, 6}, {8, 9}},                                // БП
        {{2, 3}, {5, 6}},                                        // ЗД
        {{3, 4}, {8, 9}, {13, 14}, {18, 19}},                    // Н1
        {{3, 4}, {8, 9}, {13, 14}, {18, 19}},                    // Н2
        {{1, 2}},                                                // ДР
        {},                                                      // **
    };
    return fields.at(static_cast<std::size_t>(kind));
}

bool isDirection(int kind) {
    return kind == KindDirection || kind == KindDirectionNext;
}

// A character of a node code or name in code page 866: a printable ASCII
// character but the blank, a Cyrillic letter or "№".
bool inNameAlphabet(unsigned char c) {
    return (c > 0x20 && c < 0x7F) || (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF1) || c == 0xFC;
}

// Why a code or name (866 bytes up to its NUL) is not of the alphabet; empty
// when it is. Blanks may only follow it.
std::string alphabetProblem(const std::string& oem) {
    const std::string text = trimRight(oem);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ')
            return "пробел внутри";
        if (!inNameAlphabet(c))
            return "недопустимый символ";
    }
    return {};
}

// A node name as the scheme matches names. A direction's node is looked up by
// its name alone: its code need not be the code of the row that has the node.
std::string nodeKey(const std::string& nameOem) {
    return normalizeNodeName(oemToAnsiText(trimRight(nameOem)));
}

[[noreturn]] void refuse(int number, int kind, const std::string& why) {
    throw ConvertError("строка " + std::to_string(number) + " (" + std::string(kindCode(kind)) + "): " + why);
}

std::string quoted(const std::string& oem) {
    return "\"" + oemToUtf8(oem) + "\"";
}

void checkRow(int number, const OldRow& row) {
    const int kind = row.kind();
    const std::vector<FieldDescriptor>& fields = kindFields(kind);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDescriptor& field = fields[i];
        const int n = static_cast<int>(i) + 1;
        if (field.type != FieldType::Text || field.width != 1 || field.allowed.empty())
            continue;
        // A blank (or nothing) means the value is not given.
        const char value = row.letter(n);
        if (value != '\0' && value != ' ' && field.allowed.find(value) == std::string::npos)
            refuse(number, kind,
                   "поле " + std::to_string(n) + ": значение " + quoted(std::string(1, value)) +
                       " не из набора " + quoted(field.allowed));
    }
    for (const NodeFields& node : nodeFieldsOf(kind))
        for (const int n : {node.code, node.name}) {
            const std::string problem = alphabetProblem(row.text(n));
            if (!problem.empty())
                refuse(number, kind,
                       "поле " + std::to_string(n) + ": " + (n == node.code ? "код " : "имя узла ") +
                           quoted(trimRight(row.text(n))) + ": " + problem);
        }
}

} // namespace

void checkOldProjectValues(COldProject& project) {
    std::set<std::string> nodes;
    // Directions are checked once every node of the project is known.
    std::vector<std::pair<int, OldRow>> directions;
    for (int n = 1; n <= project.GetRecordCount(); ++n) {
        if (!project.rowProblem(n).empty() || !project.MoveTo(n))
            continue;
        const OldRow& row = project.row();
        if (row.kind() < 0 || row.kind() >= KindCount)
            continue; // the writers refuse a row of no kind
        checkRow(n, row);
        if (isDirection(row.kind())) {
            directions.emplace_back(n, row);
            continue;
        }
        if (row.kind() == KindThrottle)
            continue; // names a consumer; one of no consumer is left out when written
        for (const NodeFields& node : nodeFieldsOf(row.kind()))
            if (!trimRight(row.text(node.name)).empty())
                nodes.insert(nodeKey(row.text(node.name)));
    }
    for (const auto& [number, row] : directions)
        for (const NodeFields& node : nodeFieldsOf(row.kind()))
            if (!trimRight(row.text(node.name)).empty() &&
                !nodes.contains(nodeKey(row.text(node.name))))
                refuse(number, row.kind(),
                       "узел " + quoted(trimRight(row.text(node.code))) + " " +
                           quoted(trimRight(row.text(node.name))) + " направления нет в проекте");
}

} // namespace pelta::converter
