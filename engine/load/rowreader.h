#pragma once
// Reading the rows of one input table into a record: the columns a reader
// uses, each tied to a member of the record. The column numbers are bound by
// the schema model's binder once per opened table (FieldList), so a table
// whose columns stand in another order is read right, and a column the table
// lacks leaves the record's value as the caller set it.

#include "engine/driver/enginerecordset.h"
#include "engine/driver/fieldaccess.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace pelta::engine {

template <class Record> class RowReader {
public:
    // A text, double or integer member of the record (an integer column read
    // from a date gives its year).
    using Member = std::variant<std::string Record::*, double Record::*, int Record::*>;
    struct Column {
        const char* name;
        Member member;
    };

    RowReader(std::string tableName, std::vector<Column> columns)
        : members_(membersOf(columns)), fields_(std::move(tableName), namesOf(columns)) {}

    const std::string& tableName() const { return fields_.tableName(); }
    const std::vector<std::string>& fieldNames() const { return fields_.fieldNames(); }

    // Column numbers of the list in `rs`, -1 for a column the table lacks;
    // bound once per opened table.
    std::vector<int> bind(EngineRecordset& rs) const { return fields_.bind(rs); }

    // Reads the current row of `rs` with the numbers bind() gave.
    void read(EngineRecordset& rs, const std::vector<int>& numbers, Record& record) const {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            const int column = numbers[i];
            if (column == -1)
                continue;
            std::visit(
                [&](auto member) {
                    using Value = std::remove_reference_t<decltype(record.*member)>;
                    if constexpr (std::is_same_v<Value, std::string>) {
                        getFieldText(rs, column, record.*member);
                    } else if constexpr (std::is_same_v<Value, double>) {
                        getFieldDouble(rs, column, record.*member);
                    } else {
                        std::int32_t value = 0;
                        getFieldLong(rs, column, value);
                        record.*member = value;
                    }
                },
                members_[i]);
        }
    }

    // The positions in the recordset of the number columns of the list that
    // the table has, from the numbers bind() gave.
    std::vector<int> numberColumns(const std::vector<int>& numbers) const {
        std::vector<int> positions;
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (numbers[i] != -1 && !std::holds_alternative<std::string Record::*>(members_[i]))
                positions.push_back(numbers[i]);
        return positions;
    }

private:
    static std::vector<Member> membersOf(const std::vector<Column>& columns) {
        std::vector<Member> members;
        for (const Column& c : columns)
            members.push_back(c.member);
        return members;
    }
    static std::vector<std::string> namesOf(const std::vector<Column>& columns) {
        std::vector<std::string> names;
        for (const Column& c : columns)
            names.emplace_back(c.name);
        return names;
    }

    std::vector<Member> members_;
    FieldList fields_;
};

} // namespace pelta::engine
