/*
 * Turns the current table row into something the scheme can show, and a selection of cells into
 * text. The row is reached only through the reader passed in, and the ways to identify its object
 * are tried from the most direct to the least, ending at the first that works. The key record
 * belongs to the caller and is changed in place.
 */
#include "results/tablecommands.h"

#include "dbaccess/geometryblob.h"
#include "dbaccess/valuetext.h"

namespace pelta::results {

namespace {

// Reads `names` into `keys` from position `first`; false when one does not read.
bool readKeys(const RowFieldReader& read, std::initializer_list<const char*> names, SchemeKeyRecord& keys,
              std::size_t first) {
    std::size_t at = first;
    for (const char* name : names) {
        const auto value = read(name);
        if (!value)
            return false;
        // Each text is stored as soon as it is read, so a failure at a later name leaves the
        // earlier ones in `keys`.
        keys[at++] = dbaccess::variantToText(*value);
    }
    return true;
}

} // namespace

SchemeTarget schemeTargetOf(const std::string& table, const RowFieldReader& read, SchemeKeyRecord& keys) {
    SchemeTarget target;
    // A null nomer counts like a missing one and the search goes on. `keys` is not touched when
    // this step or the shape succeeds.
    if (const auto nomer = read("nomer"); nomer && !nomer->isNull()) {
        target.kind = SchemeTarget::Kind::Element;
        target.table = table;
        target.nomer = static_cast<long>(nomer->toLong());
        return target;
    }
    if (const auto shape = read("SHAPE")) {
        dbaccess::MapShape decoded;
        std::string error;
        // A shape that does not decode is no error for the row; the key steps follow.
        if (dbaccess::decodeShapeRecord(*shape, decoded, error)) {
            const dbaccess::MapPoint first = decoded.GetFirstPoint();
            target.kind = SchemeTarget::Kind::Point;
            target.x = first.x;
            target.y = first.y;
            return target;
        }
    }
    for (std::size_t i = 0; i < 12; ++i)
        keys[i].clear();
    target.kind = SchemeTarget::Kind::Keys;
    // The three fields are optional and taken together or not at all, so they are read into a copy
    // first. They do not end the search, as they only add to the steps below.
    SchemeKeyRecord sub = keys;
    if (readKeys(read, {"kod_p", "uzel_p", "pr_p"}, sub, 0))
        keys = sub;
    if (readKeys(read, {"kod", "uzel", "pr"}, keys, 3))
        return target;
    if (readKeys(read, {"kod1", "uzel1", "pr1", "kod2", "uzel2", "pr2"}, keys, 6))
        return target;
    if (readKeys(read, {"Наименование"}, keys, 12))
        return target;
    if (readKeys(read, {"Начальный узел", "Конечный узел"}, keys, 13))
        return target;
    target.kind = SchemeTarget::Kind::None;
    return target;
}

std::string copiedText(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& numeric) {
    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r)
            out += '\n';
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c)
                out += '\t';
            std::string cell = rows[r][c];
            // Columns beyond the end of `numeric` count as text. With {false, true}, the row
            // "1.5", "2.5" gives "1.5", a tab and "2,5".
            if (c < numeric.size() && numeric[c])
                for (char& ch : cell)
                    if (ch == '.')
                        ch = ',';
            out += cell;
        }
    }
    return out;
}

} // namespace pelta::results
