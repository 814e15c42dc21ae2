#pragma once
// The standard-equipment catalogue pickers as one table of members. A member
// names its catalogue (database, table, key column, shown columns with their
// captions, order), the picker's title, template and help table, the element
// fields a chosen row writes (element field <- catalogue column) and the key
// field that keeps the chosen row's key; a page names its member and runs it
// with runCataloguePicker, and fills the member's list pair, which shows a
// stored key as the catalogue name, with fillCatalogueKeyList.
//
// A run reads the element's current key (no picker when that fails), shows
// CFromInfo over the member's statement, and on OK writes every transfer as
// its own update of the element row, then the key. Values travel as display
// texts ("%.15g" reals in the C locale, Null as ""); an empty text leaves a
// numeric field as it was. A refused write keeps its cell and the rest goes
// on. Reply columns are matched with the transfers by their exact names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/framework/helpdialogs.h"
#include "platform/dao/sqltext.h"

namespace pelta::dialogs {

class CDaoWork;
class CPageDialog;
class ComboLists;

// One shown column and its heading ("": the help table's RUSSU).
struct CatalogueColumn {
    const char* name;
    const char* caption = "";
};

// The value shown in a catalogue column goes into an element field.
struct CatalogueTransfer {
    const char* field;
    const char* column;
    // The shown text is a drop-down text of the page: stored as the code at the
    // same position of these lists (a text not in the list is stored as it is).
    int codesList = -1;
    int textsList = -1;
};

// How the element's key field is read and written.
enum class KeyAccess {
    FieldByKey, // the data work's field statements on the page's row
    PageFields, // the page's own field operations
    GridCell,   // read from the key field's cell, written with the data work's statement
};

struct CatalogueMember {
    const char* id = "";            // "ZC_", "A7_", ...
    std::vector<const char*> kinds; // element tables whose pages use it
    const char* keyField = nullptr; // the element field keeping the chosen key; null: none
    int database = 0;               // of the window's set
    const char* table = "";         // the catalogue
    const char* keyColumn = "";     // hidden key of each picker row
    std::vector<CatalogueColumn> columns;
    std::vector<CatalogueTransfer> transfers; // in order; the key is written after them
    const char* title = "";
    int dialogTemplate = 0;
    HelpSource help;
    const char* order = nullptr;     // column of ORDER BY; null: the first shown column
    const char* listCodes = nullptr; // the key list pair; null codes: the key column
    const char* listTexts = nullptr; // null: no list pair, a key is shown as stored
    KeyAccess access = KeyAccess::FieldByKey;
    bool writesBack = true;         // false: the picker only shows the catalogue
    bool throughPumpDialog = false; // the pump page's own catalogue dialog shows it
    bool stopAtRefusal = false;     // a refused write ends the run
    int actionCode = 1;
};

// Every member.
const std::vector<CatalogueMember>& catalogueMembers();
// The member of `id`; null when none.
const CatalogueMember* findCatalogueMember(std::string_view id);

// The picker's statement: SELECT [key],[shown]... FROM [table] ORDER BY [order],
// its names checked against the schema model; nothing when the model lacks one.
std::optional<dao::SqlText> catalogueStatement(const CatalogueMember& member);
// The picker's request: title, table, key column, current key, then (column, caption) pairs.
std::vector<std::string> catalogueRequest(const CatalogueMember& member, const std::string& currentKey);

// Fills the key list pair (codes: the key column, texts: the shown name).
void fillCatalogueKeyList(CDaoWork& work, const CatalogueMember& member, int codes, int texts,
                          ComboLists* lists);

// The code of a shown text through a page's lists; the text itself when the
// texts list lacks it (the tube exchanger's "профилированные" -> "П").
std::string shownTextToCode(const std::vector<std::string>& codes, const std::vector<std::string>& texts,
                            const std::string& text);

// The list pair of a page that turns a stored key into its shown name.
struct CatalogueKeyList {
    int codes;
    int texts;
};

// What a run did.
enum class PickerRun {
    NoKey,     // the current key could not be read: nothing shown
    Cancelled, // closed without OK, or a member that writes nothing back
    Chosen,    // OK: the transfers and the key were written (each as far as it was accepted)
};

// Runs the picker of `member` from `page`, whose table is the element's.
PickerRun runCataloguePicker(CPageDialog& page, const CatalogueMember& member, CatalogueKeyList keyList);

} // namespace pelta::dialogs
