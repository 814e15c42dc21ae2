#pragma once
// A statement built from program-written Jet SQL, outside values and outside
// names: the normal way to put anything that comes from a user, a file or
// another table into a statement. Values become bound parameters (never SQL
// text); names are checked against the schema when the statement runs (an
// unknown table gives 3078, an unknown field 3265) and quoted.
//
//   SqlText q("SELECT * FROM ");
//   q.table(tableName).sql(" WHERE ").field("kod").sql("=").value(kod)
//    .sql(" AND ").field("uzel").sql("=").value(uzel);
//   Recordset rs(db); rs.open(q);
//
// Plain "?" markers in the text are filled from `Params` in order as well:
//   db.execute("DELETE FROM [Текст] WHERE [nomer]=?", {nomer});

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/variant.h"

namespace pelta::dao {

using Params = std::vector<Variant>;

// An identifier as SQLite text: "name" with its double quotes doubled. The one
// quoting rule of the layer (names from outside are checked first, see SqlText).
std::string quoteIdentifier(std::string_view name);
// A text as an SQLite literal: 'text' with its single quotes doubled (for the
// layer's own DDL, where no parameter can stand).
std::string quoteLiteral(std::string_view text);
// The text of `quoted` when it stands between two `quote` characters, with
// the doubled ones halved ('it''s' gives it's); nothing otherwise.
std::optional<std::string> unquoted(std::string_view quoted, char quote);

class SqlText {
public:
    // One identifier that the statement names and that must exist.
    struct CheckedName {
        std::string name;
        bool isTable = false; // else a field of one of the statement's checked tables
        bool operator==(const CheckedName&) const = default;
    };

    SqlText() = default;
    explicit SqlText(std::string_view jetSql) : text_(jetSql) {}

    // Program-written Jet SQL, appended as is.
    SqlText& sql(std::string_view jetSql) {
        text_.append(jetSql);
        return *this;
    }
    // A bound value ("?" in the text).
    SqlText& value(Variant v) {
        text_.push_back('?');
        params_.push_back(std::move(v));
        return *this;
    }
    // A table name: checked, written as [name].
    SqlText& table(std::string_view name);
    // A field name: checked against the tables named with table(), written as [name].
    SqlText& field(std::string_view name);
    // A list of values "(?, ?, ...)" for IN.
    SqlText& valueList(const std::vector<Variant>& values);

    const std::string& text() const { return text_; }
    const Params& params() const { return params_; }
    const std::vector<CheckedName>& checkedNames() const { return names_; }

private:
    std::string text_;
    Params params_;
    std::vector<CheckedName> names_;
};

// [name] with "]" refused (3125): for names the program itself writes.
std::string bracketName(std::string_view name);

} // namespace pelta::dao
