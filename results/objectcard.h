#pragma once
// The data side of the object card: the form description "tabs1/<table>.txt"
// (tabs and their field lines), the records a card shows, its captions, and
// the write of the user's changes. No widgets; the card dialog builds its
// pages from these.
//
// A description line is cut at 1022 characters (the rest is read as the next
// line); reading stops at a line that begins with "#". A line beginning with
// a blank is a field line of the last tab; any other non-empty line (and a
// blank-led one before the first tab) opens a tab named after the trimmed
// line. Empty lines are skipped. A field line splits into tokens at every
// tab and every run of two or more blanks; the token "@" stands for " ".
//
// Field line: name ["Title" caption] [kind [operands...]]. Writes of one card
// go in one transaction: a refused value rolls every record back.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::results {

// One column of one loaded record.
struct CardFieldValue {
    std::string text;
    int type = 0;    // DAO type: 1 Yes/No, 8 date, 10 text ...
    int ordinal = 0; // 1-based column number
    int size = 0;    // declared size
};

// The records a card shows, by 0-based record index, columns by name in capitals.
class CardRecordCache {
public:
    // Reads the record of `key` (key -1: every record of the source, in
    // order) from `source` (empty: the table `name`); the count read, 0 when
    // the source does not open or the key is not there.
    int Load(dbaccess::CDbFile& table, const std::string& name, const std::string& source, int key);
    // False when the record or the column is missing; the name in any case.
    bool GetValue(const std::string& name, int index, CardFieldValue& out) const;
    std::string GetFieldName(int column) const;
    int fieldCount() const { return fieldCount_; }
    // "nomer_geo" of the last record read; 0 when absent or not a number.
    int geobaseNumber() const { return geobaseNumber_; }
    int recordCount() const { return static_cast<int>(records_.size()); }

private:
    void ReadRecord(dbaccess::CDbFile& table, int index);

    std::map<int, std::map<std::string, CardFieldValue>> records_;
    std::map<int, std::string> fieldNames_;
    int fieldCount_ = 0;
    int geobaseNumber_ = 0;
};

// The column name in capitals (Latin and Cyrillic).
std::string cardFieldKey(std::string_view name);

// Moves to the record of `key` (above 0), else to the first record.
bool gotoRecord(dbaccess::CDbFile& table, int key);

// The tokens of a field line.
std::vector<std::string> splitCardTokens(std::string_view line);

struct CardTab {
    std::string caption;
    std::vector<std::string> lines; // field lines, trimmed
};
std::vector<CardTab> parseCardDescription(std::string_view content);
// The description of `table` in the program folder; false when there is none.
bool readCardDescription(const std::filesystem::path& programFolder, const std::string& table,
                         std::vector<CardTab>& tabs);

// A field line decoded by token position.
struct CardFieldLine {
    std::string field;
    std::string caption;
    std::string kind;                  // "Edit" when not given
    std::vector<std::string> operands; // the tokens after the kind
    std::vector<std::string> command;  // the caption (or name), the kind, the operands
};
CardFieldLine decodeCardLine(const std::vector<std::string>& tokens);

// English column name -> caption, from "Help_<table>" of "Help_Основная.mdb"
// in the program folder; none when it does not open.
std::map<std::string, std::string> readCardCaptions(const std::filesystem::path& programFolder,
                                                    const std::string& table);

// Changes of a card: record index -> field name -> new text ("TRUE"/"FALSE"
// for a Yes/No column; an empty text stores Null).
using CardChanges = std::map<int, std::map<std::string, std::string>>;

// Writes `changes` to the records of `source` (empty: `table`), as the card
// loaded them (key -1: record index i is the i-th record), in one
// transaction. The data layer's message when a value is refused or a write
// fails (nothing then is changed); empty on success.
std::string writeCardChanges(dbaccess::CDbFile& table, const std::string& tableName,
                             const std::string& source, int key, const CardChanges& changes);

// The text of `field` of the record of `key` in `table` of the database;
// empty when any of them is missing.
std::string readFieldText(const std::string& databasePath, const std::string& table, int key,
                          const std::string& field);

} // namespace pelta::results
