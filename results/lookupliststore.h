#pragma once
// pelta's store of lookup lists: per table, the lists its file
// "tabs/<table>.tab" in the program folder gives (written out, or filled by a
// query), asked for by field name when an object card builds its controls.
// One store belongs to the application; the card is handed it.
//
// Query sources: "MAIN" the card's database, "PS" the PS database, "PS2" and
// "MapSprav" their files in the program folder, "ORTAN" the scheme database of
// the view that owns the current table-window request, "MAP" the database of
// a map layer, any other text a file (a path as given, else in the program
// folder). A query is installation data: it runs on a read-only connection as
// one read-only statement, "$PS$" naming the PS database attached under a
// fixed alias; anything else, or a source that does not open, gives an empty
// list. Nothing is reported.

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "dbaccess/lookuplistfile.h"

namespace pelta::results {

struct LookupStoreSources {
    std::filesystem::path programFolder;
    std::function<std::string()> psDatabase;     // PS; may be empty
    std::function<std::string()> schemeDatabase; // ORTAN; empty text: no owner view
    // MAP: the database of the layer by its name; empty text when there is no such layer.
    std::function<std::string(const std::string& layer)> mapLayerDatabase;
};

class LookupListStore {
public:
    explicit LookupListStore(LookupStoreSources sources = {});

    // Reads "tabs/<table>.tab" (none: no lists) in place of the table's
    // earlier lists; queries from "MAIN" run on `mainDatabase`.
    void readQueryTabs(const std::string& mainDatabase, const std::string& table);
    // The list named exactly `field` of the lists read for `table` (exact);
    // false, `out` untouched, when there is none.
    bool getLookupList(const std::string& table, const std::string& field, dbaccess::LookupList& out) const;

    // The database a query source names; the key itself when it names none.
    std::string resolveSource(const std::string& mainDatabase, const std::string& key,
                              const std::string& layer) const;
    const LookupStoreSources& sources() const { return sources_; }

private:
    LookupStoreSources sources_;
    std::map<std::string, dbaccess::LookupLists, text::Cp1251Less> tables_;
};

// Whether `sql` holds one statement: nothing but blanks and ";" after the
// first ";" outside quotes and brackets.
bool isSingleStatement(std::string_view sql);

} // namespace pelta::results
