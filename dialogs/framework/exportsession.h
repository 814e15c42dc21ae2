#pragma once
// What the configuration exports of the library store for the next element
// window: the result context, the extra map pages, the scheme context, the
// help database number and the edit permission. One session object holds
// them all, so tests (and an unload) can put everything back at once.

#include <map>
#include <string>
#include <vector>

#include "dbaccess/lookuplistfile.h"
#include "platform/text/codepage.h"

namespace pelta::dialogs {

// One extra map page of the next element window.
struct AddTableEntry {
    std::string first;
    std::string second; // the tab caption
    int value = 0;
};

// The result table shown on the result page and the keys of its rows.
struct ResultContext {
    std::string table;
    int key = 0;
    int secondKey = 0; // -1 when none
};

// The scheme document of the host for the page "Схема"; opaque here.
struct SchemeContext {
    void* document = nullptr;
    void* data = nullptr;
};

// Help database numbers (database numbers of the window's set).
inline constexpr int kMainHelpDatabase = 1; // "Help_Основная.mdb"
inline constexpr int kMapHelpDatabase = 4;  // "Help_Map.mdb"

// Extra map pages an element window turns into tabs at most.
inline constexpr int kMaxMapPages = 20;

class ExportSession {
public:
    ResultContext result;
    std::vector<AddTableEntry> extraPages;
    SchemeContext scheme;
    int helpDatabase = kMainHelpDatabase;
    int isEdit = 1;              // 0: the window is read-only
    bool firstCall = true;       // cleared by the first element window
    int showAllLoads = 0;        // the profile's Settings/IsDop, read by each element window
    std::string mapDatabasePath; // database number 2, set by the map-object page
    // The library paths of the last element window: the host's folder (with
    // its trailing separator) and the open scheme database.
    std::string baseFolder;
    std::string databasePath;
    // The lookup lists read so far, by element kind, and the kind read last.
    std::map<std::string, dbaccess::LookupLists, text::Cp1251Less> lookupLists;
    std::string lookupKind;

    // The extra pages that become tabs: the first kMaxMapPages entries.
    std::vector<AddTableEntry> mapPages() const;
    // Back to the state at load.
    void reset() { *this = ExportSession(); }
};

// The library's one session, from load to unload.
ExportSession& exportSession();

} // namespace pelta::dialogs
