#include "tools/dbbuild/cataloguewriter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace pelta::dbbuild {

namespace {

// A C++ string literal; bytes outside printable ASCII as octal escapes, so the
// generated file does not depend on the compiler's source character set.
std::string literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

const char* daoTypeName(const std::string& word) {
    if (word == "TEXT")
        return "Text";
    if (word == "MEMO")
        return "Memo";
    if (word == "BYTE")
        return "Byte";
    if (word == "SHORT")
        return "Integer";
    if (word == "LONG" || word == "COUNTER")
        return "Long";
    if (word == "SINGLE")
        return "Single";
    if (word == "DOUBLE")
        return "Double";
    if (word == "CURRENCY")
        return "Currency";
    if (word == "DATETIME")
        return "Date";
    if (word == "BIT")
        return "Boolean";
    if (word == "LONGBINARY")
        return "LongBinary";
    if (word == "GUID")
        return "Guid";
    throw SourceError("unknown type " + word);
}

int daoSize(const ColumnSource& c) {
    const std::string& w = c.type;
    if (w == "TEXT")
        return c.size;
    if (w == "BIT" || w == "BYTE")
        return 1;
    if (w == "SHORT")
        return 2;
    if (w == "LONG" || w == "COUNTER" || w == "SINGLE")
        return 4;
    if (w == "DOUBLE" || w == "CURRENCY" || w == "DATETIME")
        return 8;
    if (w == "GUID")
        return 16;
    return 0;
}

// The "Id" of a result table: "TEPLO_T_OUT" gives "TeploTOut".
std::string resultTableId(const std::string& name) {
    std::string id;
    bool upper = true;
    for (char c : name) {
        if (c == '_') {
            upper = true;
            continue;
        }
        if (!(std::isalnum(static_cast<unsigned char>(c))))
            throw SourceError("result table name " + name + " is not a C++ name");
        id += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                    : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        upper = false;
    }
    return id;
}

// The engine's kind of a result column.
std::string resultKind(const TableSource& table, const ColumnSource& c) {
    const bool keyText = c.hasDefault && c.defaultIsText && c.defaultValue.empty();
    if (c.hasDefault && !keyText)
        throw SourceError(table.name + "." + c.name + ": a result column has no default but \"\"");
    if (c.type == "TEXT") {
        if (c.size == 1)
            return keyText ? "KeyChar" : "Char";
        return keyText ? "KeyText" : "Text";
    }
    if (keyText)
        throw SourceError(table.name + "." + c.name + ": only a text takes the default \"\"");
    static const std::pair<const char*, const char*> kinds[] = {
        {"COUNTER", "Counter"}, {"LONG", "Long"},     {"SHORT", "Short"}, {"BIT", "Bool"},
        {"DOUBLE", "Double"},   {"DATETIME", "Date"}, {"MEMO", "Memo"},
    };
    for (const auto& [word, kind] : kinds)
        if (c.type == word)
            return kind;
    throw SourceError(table.name + "." + c.name + ": no result kind for " + c.type);
}

std::string tableSource(const std::string& id, const TableSource& table, const HelpCaptions& captions,
                        std::string& out) {
    out += "// " + std::string(table.name) + "\n";
    out += "constexpr ColumnInfo " + id + "c[] = {\n";
    for (const auto& c : table.columns) {
        FieldHelp help;
        if (auto it = captions.find(table.name + "\n" + c.name); it != captions.end())
            help = it->second;
        out += "    {" + literal(c.name) + ", " + literal(c.declaredType()) +
               ", dao::DataType::" + daoTypeName(c.type) + ", " + std::to_string(daoSize(c)) + ", " +
               (c.type == "COUNTER" ? "true" : "false") + ", " + (c.notNull ? "true" : "false") + ", " +
               (c.hasDefault ? "true" : "false") + ", " +
               literal(c.hasDefault ? c.defaultValue : std::string()) + ", " + literal(help.caption) + ", " +
               literal(help.storedUnit) + ", " + literal(c.rule) + "},\n";
    }
    out += "};\n";
    std::string indexList;
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const IndexSource& ix = table.indexes[i];
        std::string ixId = id + "i" + std::to_string(i);
        out += "constexpr std::string_view " + ixId + "[] = {";
        for (std::size_t k = 0; k < ix.columns.size(); ++k)
            out += (k ? ", " : "") + literal(ix.columns[k]);
        out += "};\n";
        indexList += "    {" + literal(ix.name) + ", " + ixId + ", " + (ix.primary ? "true" : "false") +
                     ", " + (ix.unique ? "true" : "false") + "},\n";
    }
    std::string indexSpan = "std::span<const IndexInfo>{}";
    if (!indexList.empty()) {
        out += "constexpr IndexInfo " + id + "x[] = {\n" + indexList + "};\n";
        indexSpan = id + "x";
    }
    return "    {" + literal(table.name) + ", " + id + "c, " + indexSpan + "},\n";
}

} // namespace

std::string catalogueSource(const std::vector<CatalogueEntry>& databases, const SchemaSource& results,
                            const HelpCaptions& resultCaptions) {
    std::string out;
    out += "// Generated by schemacat from data/schema; do not edit.\n";
    out += "#include \"data/schemacatalogue.h\"\n\nnamespace pelta::data {\n\nnamespace {\n\n";
    std::string dbList;
    for (std::size_t d = 0; d < databases.size(); ++d) {
        const CatalogueEntry& entry = databases[d];
        std::string tableList;
        for (std::size_t t = 0; t < entry.schema.tables.size(); ++t)
            tableList += tableSource("d" + std::to_string(d) + "t" + std::to_string(t),
                                     entry.schema.tables[t], entry.captions, out);
        out += "constexpr TableInfo d" + std::to_string(d) + "[] = {\n" + tableList + "};\n\n";
        dbList += "    {" + literal(entry.fileName) + ", d" + std::to_string(d) + "},\n";
    }
    out += "constexpr DatabaseInfo allDatabases[] = {\n" + dbList + "};\n\n";
    std::string resultList;
    for (std::size_t t = 0; t < results.tables.size(); ++t)
        resultList += tableSource("r" + std::to_string(t), results.tables[t], resultCaptions, out);
    out += "constexpr TableInfo allResultTables[] = {\n" + resultList + "};\n\n} // namespace\n\n";
    out += "std::span<const DatabaseInfo> databases() { return allDatabases; }\n\n";
    out += "std::span<const TableInfo> resultTables() { return allResultTables; }\n\n} // namespace "
           "pelta::data\n";
    return out;
}

std::string resultTablesMacros(const SchemaSource& results) {
    std::string out =
        "// Generated by schemacat from data/schema/results.schema; do not edit.\n"
        "// PELTA_RESULT_TABLES(X): X(Id, \"NAME\", COLUMNS); COLUMNS(C, Id): C(Id, column, kind, size).\n"
        "#pragma once\n\n";
    std::string tables;
    for (const TableSource& t : results.tables) {
        const std::string id = resultTableId(t.name);
        std::string macro = "PELTA_COLUMNS_" + id;
        out += "#define " + macro + "(C, T)";
        for (const ColumnSource& c : t.columns) {
            if (c.name.empty() || !std::all_of(c.name.begin(), c.name.end(), [](char ch) {
                    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
                }))
                throw SourceError(t.name + "." + c.name + ": a result column is not a C++ name");
            out += " \\\n    C(T, " + c.name + ", " + resultKind(t, c) + ", " + std::to_string(c.size) + ")";
        }
        out += "\n\n";
        tables += " \\\n    X(" + id + ", " + literal(t.name) + ", " + macro + ")";
    }
    out += "#define PELTA_RESULT_TABLES(X)" + tables + "\n";
    return out;
}

} // namespace pelta::dbbuild
