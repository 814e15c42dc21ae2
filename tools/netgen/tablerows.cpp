#include <bit>
#include <stdexcept>
#include <string>

#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"

namespace pelta::netgen {

namespace {

bool isWholeNumberType(dao::DataType type) {
    return type == dao::DataType::Byte || type == dao::DataType::Integer || type == dao::DataType::Long;
}

bool isFractionType(dao::DataType type) {
    return type == dao::DataType::Single || type == dao::DataType::Double;
}

constexpr std::uint64_t kMaxTextLength = (1u << 24) - 1;

} // namespace

TableRows::TableRows(std::string_view table) : name_(table), model_(data::findTable("Основная.mdb", table)) {
    if (!model_)
        throw std::logic_error("the schema model has no table " + name_ + " in the template");
}

int TableRows::columnOf(std::string_view name) {
    if (nextName_ < names_.size() && names_[nextName_].name == name)
        return names_[nextName_++].column;
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i].name == name) {
            nextName_ = i + 1;
            return names_[i].column;
        }
    const int column = model_->columnIndex(name);
    if (column < 0)
        throw std::logic_error("the schema model has no column " + std::string(name) + " in table " + name_);
    names_.push_back({std::string(name), column});
    nextName_ = names_.size();
    return column;
}

void TableRows::put(int column, Kind kind, std::uint64_t payload) {
    if (rowStarts_.empty())
        throw std::logic_error("a value of " + name_ + " before its first row");
    payload_.push_back(payload);
    cells_.push_back(static_cast<std::uint16_t>(column << 2 | static_cast<int>(kind)));
}

std::uint64_t TableRows::keepText(std::string_view value) {
    if (value.size() > kMaxTextLength)
        throw std::invalid_argument("a value of " + name_ + " is too long");
    const std::uint64_t offset = texts_.size();
    texts_.append(value);
    return offset << 24 | value.size();
}

TableRows::Row TableRows::add() {
    rowStarts_.push_back(cells_.size());
    nextName_ = 0;
    return Row(*this);
}

TableRows::Row& TableRows::Row::integer(std::string_view columnName, std::int64_t value) {
    const int column = table_.columnOf(columnName);
    const dao::DataType type = table_.model_->columns[static_cast<std::size_t>(column)].type;
    if (isFractionType(type))
        table_.put(column, Kind::Double, std::bit_cast<std::uint64_t>(static_cast<double>(value)));
    else if (type == dao::DataType::Text || type == dao::DataType::Memo)
        table_.put(column, Kind::Text, table_.keepText(text::formatC("%lld", static_cast<long long>(value))));
    else
        table_.put(column, Kind::Integer, static_cast<std::uint64_t>(value));
    return *this;
}

TableRows::Row& TableRows::Row::number(std::string_view columnName, double value) {
    const int column = table_.columnOf(columnName);
    const dao::DataType type = table_.model_->columns[static_cast<std::size_t>(column)].type;
    if (isWholeNumberType(type)) {
        const auto whole = static_cast<std::int64_t>(value);
        if (static_cast<double>(whole) != value)
            throw std::logic_error(table_.name_ + "." + std::string(columnName) + " takes whole numbers");
        table_.put(column, Kind::Integer, static_cast<std::uint64_t>(whole));
    } else if (isFractionType(type)) {
        table_.put(column, Kind::Double, std::bit_cast<std::uint64_t>(value));
    } else {
        throw std::logic_error(table_.name_ + "." + std::string(columnName) + " takes no number");
    }
    return *this;
}

TableRows::Row& TableRows::Row::text(std::string_view columnName, std::string_view value) {
    const int column = table_.columnOf(columnName);
    if (value.empty()) {
        table_.put(column, Kind::Null, 0);
        return *this;
    }
    // A number given as text is kept as its column stores it; one that does
    // not parse stays text, and the write names it.
    const dao::DataType type = table_.model_->columns[static_cast<std::size_t>(column)].type;
    if (isWholeNumberType(type)) {
        if (const auto n = text::parseWholeLong(value); n) {
            table_.put(column, Kind::Integer, static_cast<std::uint64_t>(*n));
            return *this;
        }
    } else if (isFractionType(type)) {
        if (const auto d = text::parseWholeDouble(value); d) {
            table_.put(column, Kind::Double, std::bit_cast<std::uint64_t>(*d));
            return *this;
        }
    }
    table_.put(column, Kind::Text, table_.keepText(value));
    return *this;
}

TableRows::Row& TableRows::Row::null(std::string_view columnName) {
    table_.put(table_.columnOf(columnName), Kind::Null, 0);
    return *this;
}

std::vector<int> TableRows::writtenColumns() const {
    std::vector<char> seen(model_->columns.size(), 0);
    std::vector<int> columns;
    for (const std::uint16_t cell : cells_) {
        const int column = cell >> 2;
        if (!seen[static_cast<std::size_t>(column)]) {
            seen[static_cast<std::size_t>(column)] = 1;
            columns.push_back(column);
        }
    }
    return columns;
}

std::vector<TableRows::Cell> TableRows::row(std::size_t i) const {
    const std::size_t begin = rowStarts_.at(i);
    const std::size_t end = i + 1 < rowStarts_.size() ? rowStarts_[i + 1] : cells_.size();
    std::vector<Cell> row;
    row.reserve(end - begin);
    for (std::size_t k = begin; k < end; ++k) {
        Cell c{cells_[k] >> 2, static_cast<Kind>(cells_[k] & 3), 0, 0, {}};
        const std::uint64_t payload = payload_[k];
        switch (c.kind) {
        case Kind::Integer:
            c.integer = static_cast<std::int64_t>(payload);
            break;
        case Kind::Double:
            c.number = std::bit_cast<double>(payload);
            break;
        case Kind::Text:
            c.text = std::string_view(texts_).substr(payload >> 24, payload & kMaxTextLength);
            break;
        case Kind::Null:
            break;
        }
        row.push_back(c);
    }
    return row;
}

void TableRows::setText(std::size_t i, std::string_view columnName, std::string_view value) {
    const int column = model_->columnIndex(columnName);
    const std::size_t begin = rowStarts_.at(i);
    const std::size_t end = i + 1 < rowStarts_.size() ? rowStarts_[i + 1] : cells_.size();
    for (std::size_t k = begin; k < end; ++k)
        if ((cells_[k] >> 2) == column) {
            payload_[k] = keepText(value);
            cells_[k] = static_cast<std::uint16_t>(column << 2 | static_cast<int>(Kind::Text));
            return;
        }
    throw std::logic_error("row " + std::to_string(i + 1) + " of " + name_ + " sets no " +
                           std::string(columnName));
}

} // namespace pelta::netgen
