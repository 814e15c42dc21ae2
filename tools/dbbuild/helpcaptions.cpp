#include "tools/dbbuild/helpcaptions.h"

#include "tools/dbbuild/rowsource.h"
#include "tools/dbbuild/schemasource.h"

namespace pelta::dbbuild {

HelpCaptions readHelpCaptions(const std::string& path) {
    RowSource rs = readRowFile(path);
    const std::vector<std::string> expected = {"table", "field", "caption", "help", "unit", "quantity"};
    if (rs.columns != expected)
        throw SourceError(path + ": header must be table,field,caption,help,unit,quantity");
    HelpCaptions out;
    for (std::size_t i = 0; i < rs.rows.size(); ++i) {
        const auto& r = rs.rows[i];
        auto get = [&](int k) { return r[k] ? *r[k] : std::string(); };
        auto fail = [&](const std::string& what) {
            const int line = i < rs.rowLines.size() ? rs.rowLines[i] : 0;
            return SourceError(rs.origin + ":" + std::to_string(line) + ": " + what);
        };
        if (get(0).empty() || get(1).empty())
            throw fail("table and field are required");
        FieldHelp h{get(2), get(3), get(4), get(5)};
        if (!out.emplace(get(0) + "\n" + get(1), h).second)
            throw fail("second caption for " + get(0) + "." + get(1));
    }
    return out;
}

} // namespace pelta::dbbuild
