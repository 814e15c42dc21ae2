#pragma once
// The rows of the generic pages of map and directory objects: which columns
// of an object's table get no row (isSystemField), and the editor and lists
// a shown column gets, by the first of thirty ordered rules that matches.
// The type test comes first; column names and prefixes are compared case-
// sensitively, a prefix by characters (the first 8 characters of
// "МАТЕРИАЛ..."), the system names without regard to case.

#include <string>
#include <string_view>
#include <vector>

namespace pelta::dialogs::generic {

// The two generic pages: CMainDlg_ANY (a scheme table) and CMainDlg_MAP (a map table).
enum class ObjectPageKind { Any, Map };

// The grid row a column gets.
struct ObjectColumnRow {
    int editor = 5; // GridEditorKind: 5 edit, 6 drop-down, 11 date, 1-3 call button
    int codes = -1; // drop-down lists
    int texts = -1;
    int action = 0; // cell action of a call button (4 picture, 5 document, 6 colour)
    int rule = 30;  // the rule that gave it, 1-30
};

// Cell actions of the file and colour rows.
inline constexpr int kPictureAction = 4;
inline constexpr int kDocumentAction = 5;
inline constexpr int kColourAction = 6;

// True for the 23 columns that never get a row (compared without regard to case).
bool isSystemField(std::string_view column);
const std::vector<std::string>& systemFields();

// The row of `column` of `table` on `page`; `isDate` when its DAO type is 8.
ObjectColumnRow objectColumnRow(ObjectPageKind page, std::string_view table, std::string_view column,
                                bool isDate);

// One lookup list pair of the pages: from a table of a database of the
// window's set, or fixed (database -1).
struct ObjectLookupList {
    int codes;
    int texts;
    int database; // database number; -1: a fixed list
    const char* table;
    const char* codeColumn;
    const char* textColumn;
    bool anyOnly; // built on CMainDlg_ANY only
};

// The list pairs of the pages for `table` (lists 14 / 15 depend on it).
std::vector<ObjectLookupList> objectLookupLists(ObjectPageKind page, std::string_view table);

// The foremen's table of "MapSprav.mdb" (lists 30 / 31).
inline constexpr const char* kForemenTable = "Мастера";

} // namespace pelta::dialogs::generic
