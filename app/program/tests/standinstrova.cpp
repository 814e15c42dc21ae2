// A stand-in of the dialog library for the tests: its eight exports record
// each call, and ShowObjectFromName answers the scripted end codes in turn
// (2 when the script is empty), writing the scripted key back.

#include <deque>
#include <string>
#include <utility>

namespace {

std::string& calls() {
    static std::string text;
    return text;
}

std::deque<std::pair<int, int>>& script() {
    static std::deque<std::pair<int, int>> answers;
    return answers;
}

void record(const std::string& call) {
    if (!calls().empty())
        calls() += ";";
    calls() += call;
}

std::string text(const char* value) {
    return value ? value : "";
}

} // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT int ShowObjectFromName(const char* kind, const char*, const char*, int* key, int endDao,
                                      void* parent) {
    record("ShowObjectFromName(" + text(kind) + "," + std::to_string(key ? *key : -9) + "," +
           std::to_string(endDao) + "," + (parent ? "view" : "none") + ")");
    if (script().empty())
        return 2;
    const auto [end, written] = script().front();
    script().pop_front();
    if (key && written != -9)
        *key = written;
    return end;
}

STANDIN_EXPORT int ShowOut(const char* table, int key, int secondKey) {
    record("ShowOut(" + text(table) + "," + std::to_string(key) + "," + std::to_string(secondKey) + ")");
    return 3;
}

STANDIN_EXPORT int InitAddTable() {
    record("InitAddTable()");
    return 3;
}

STANDIN_EXPORT int AddTable(const char* first, const char* second, int value) {
    record("AddTable(" + text(first) + "," + text(second) + "," + std::to_string(value) + ")");
    return 3;
}

STANDIN_EXPORT int setHelp(int helpDatabase) {
    record("setHelp(" + std::to_string(helpDatabase) + ")");
    return 0;
}

STANDIN_EXPORT int ShowCXEMA(void* document, void* data) {
    record(std::string("ShowCXEMA(") + (document ? "doc" : "0") + "," + (data ? "data" : "0") + ")");
    return 3;
}

STANDIN_EXPORT int ShowUnvisual(const char*, const char*, int endDao, int) {
    record("ShowUnvisual(" + std::to_string(endDao) + ")");
    return 2;
}

STANDIN_EXPORT int setIsEdit(int isEdit) {
    record("setIsEdit(" + std::to_string(isEdit) + ")");
    return 0;
}

// The calls since the last reset, separated by ";".
STANDIN_EXPORT const char* StandInCalls() {
    return calls().c_str();
}

// Forgets the calls and scripts the next windows: end code and key written
// back (-9: the key stays), pairs in turn.
STANDIN_EXPORT void StandInScript(const int* pairs, int count) {
    calls().clear();
    script().clear();
    for (int i = 0; i + 1 < 2 * count; i += 2)
        script().emplace_back(pairs[i], pairs[i + 1]);
}
