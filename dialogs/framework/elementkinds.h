#pragma once
// Which window shows an element kind: the kind's form description when one
// is in the base folder, else the window class of the kind's table row
// (compared exactly, byte by byte), else the generic window.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelta::dialogs {

struct ElementKind {
    const char* name;        // the element table's name, as the host passes it
    const char* windowClass; // the class of its element window
};

// The kinds with windows of their own, in the order they are compared.
extern const std::array<ElementKind, 33> kElementKinds;

// The windows that are no kind's own.
inline constexpr const char* kGenericWindow = "CAnyMain";        // any table
inline constexpr const char* kFormDescribedWindow = "CAny2Main"; // a form description
inline constexpr const char* kUnvisualWindow = "CUnvisualMain";  // objects not drawn on the map

// True when `name` may enter a file name as it stands: not empty, not "." or
// "..", no "/", "\" or NUL. A kind that is not plain names no file.
bool isPlainFileName(std::string_view name);

// The form description of `kind` ("tabs/<kind>.txt" of the base folder, names
// found without regard to case); nothing for a kind that is not a plain name
// or has none.
std::optional<std::filesystem::path> findFormDescription(const std::filesystem::path& baseFolder,
                                                         std::string_view kind);

// The window class that shows `kind`.
std::string chooseWindowClass(const std::string& baseFolder, std::string_view kind);

// The workspace name of a kind: its first 14 characters.
std::string workspaceName(std::string_view kind);

} // namespace pelta::dialogs
