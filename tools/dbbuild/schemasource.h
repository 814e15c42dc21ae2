#pragma once
// The text sources of the shipped databases: schema files and row files.
//
// Schema file (one per database), line by line:
//   -- comment
//   TABLE "<name>"
//     <column> <TYPE> [NOT NULL] [DEFAULT <value>] [RULE "<rule>"] [-- note]
//     PRIMARY KEY <index> (<col>, ...)
//     [UNIQUE] INDEX <index> (<col>, ...)
//   END
//   HELP "<name>" FOR "<table>"   (outside TABLE: the help database also
//                                  holds "Help_<name>" with the rows of <table>)
// TYPE is one of TEXT(n) MEMO BYTE SHORT LONG COUNTER SINGLE DOUBLE CURRENCY
// DATETIME BIT LONGBINARY GUID. A DEFAULT is a number or a "quoted" text. A
// RULE is the column's Jet validation rule (">=0 And <=100"; a quote inside
// the rule is doubled), checked by the database layer on every write.
// Column names are any run of non-blank characters (">" included), or any
// text in double quotes.

#include <stdexcept>
#include <string>
#include <vector>

namespace pelta::dbbuild {

// A fault in a source file, with its file and line.
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ColumnSource {
    std::string name;
    std::string type; // the type word: "TEXT", "LONG", "COUNTER", ...
    int size = 0;     // characters of a TEXT column, else 0
    bool notNull = false;
    bool hasDefault = false;
    bool defaultIsText = false;
    std::string defaultValue; // unquoted
    std::string rule;         // Jet validation rule; empty when none
    std::string note;         // the "--" note of the line
    // Declared type as stored: "TEXT(25)", "DOUBLE", ...
    std::string declaredType() const;
};

struct IndexSource {
    std::string name;
    std::vector<std::string> columns;
    bool primary = false;
    bool unique = false;
};

struct TableSource {
    std::string name;
    std::vector<ColumnSource> columns;
    std::vector<IndexSource> indexes;
    const ColumnSource* column(const std::string& name) const; // case-insensitive
};

// A second help table for a table, under a name the programs ask for.
struct HelpAlias {
    std::string name;  // help table "Help_" + name
    std::string table; // the table whose fields it describes
};

struct SchemaSource {
    std::vector<TableSource> tables;
    std::vector<HelpAlias> helpAliases;
    const TableSource* table(const std::string& name) const; // case-insensitive
};

// Parses schema text; `origin` names the file in messages.
SchemaSource parseSchema(const std::string& text, const std::string& origin);
SchemaSource readSchemaFile(const std::string& path);
// Several schema files as one; a table named in two of them is an error.
SchemaSource readSchemaFiles(const std::vector<std::string>& paths);

// The help database of a data database: for every table T a table "Help_" + T
// with the fixed help columns, and one per help alias.
SchemaSource helpSchemaOf(const SchemaSource& data);

// True for the type words the schema format knows.
bool isKnownType(const std::string& typeWord);

std::string readTextFile(const std::string& path);

} // namespace pelta::dbbuild
