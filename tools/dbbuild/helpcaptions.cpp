/*
 * Reads field captions from row files into a map and composes the long help text of a field. The
 * map key is table and field joined by a line break, the form in which helpRowsOf looks captions
 * up. The reader of several paths merges the maps of the single-file reader, and both refuse a
 * second caption for a key, so the order of files cannot decide which one wins.
 */
#include "tools/dbbuild/helpcaptions.h"

#include "tools/dbbuild/rowsource.h"
#include "tools/dbbuild/schemasource.h"

namespace pelta::dbbuild {

HelpCaptions readHelpCaptions(const std::string& path) {
    RowSource rs = readRowFile(path);
    std::vector<std::string> expected = {"table", "field", "caption", "help", "unit", "quantity"};
    // Seven columns mean the optional basis column is there; the full header is still compared,
    // names and order included.
    const bool withBasis = rs.columns.size() == expected.size() + 1;
    if (withBasis)
        expected.push_back("basis");
    if (rs.columns != expected)
        throw SourceError(path + ": header must be table,field,caption,help,unit,quantity[,basis]");
    HelpCaptions out;
    for (std::size_t i = 0; i < rs.rows.size(); ++i) {
        const auto& r = rs.rows[i];
        auto get = [&](int k) { return r[k] ? *r[k] : std::string(); };
        // Returns the error instead of throwing it, so the `throw` stays visible where it is used.
        auto fail = [&](const std::string& what) {
            const int line = i < rs.rowLines.size() ? rs.rowLines[i] : 0;
            return SourceError(rs.origin + ":" + std::to_string(line) + ": " + what);
        };
        if (get(0).empty() || get(1).empty())
            throw fail("table and field are required");
        FieldHelp h{get(2), get(3), get(4), get(5)};
        if (withBasis) {
            const std::string basis = get(6);
            if (!basis.empty() && basis != "derived")
                throw fail("basis must be empty or \"derived\"");
            h.derived = !basis.empty();
        }
        if (h.caption.empty())
            throw fail("caption of " + get(0) + "." + get(1) + " is empty");
        if (!out.emplace(get(0) + "\n" + get(1), h).second)
            throw fail("second caption for " + get(0) + "." + get(1));
    }
    return out;
}

HelpCaptions readHelpCaptions(const std::vector<std::string>& paths) {
    HelpCaptions out;
    for (const auto& path : paths)
        for (auto& [key, help] : readHelpCaptions(path))
            if (!out.emplace(key, help).second)
                throw SourceError(path + ": second caption for " + key.substr(0, key.find('\n')) + "." +
                                  key.substr(key.find('\n') + 1));
    return out;
}

std::string longHelpText(const std::string& table, const std::string& field, const FieldHelp& help) {
    std::string text = help.caption.empty() ? field : help.caption;
    text += ".";
    // The help is left out when it only repeats the caption or starts with it and a comma: with
    // caption "Diameter", the help "Diameter, inner" adds no line.
    if (!help.help.empty() && help.help != help.caption && help.help.rfind(help.caption + ", ", 0) != 0)
        text += "\n" + help.help + ".";
    if (!help.storedUnit.empty()) {
        text += "\nЕдиница измерения: " + help.storedUnit;
        if (!help.quantity.empty())
            text += " (" + help.quantity + ")";
        text += ".";
    }
    text += "\nПоле " + field + " таблицы \"" + table + "\".";
    return text;
}

} // namespace pelta::dbbuild
