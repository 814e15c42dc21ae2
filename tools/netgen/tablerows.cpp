/*
 * Collects the rows of one table in a compact byte string, checked against the schema model as
 * they are built. add() starts a row; the Row setters then look up a column, fit the value to its
 * type and append a cell, which is a varint of column and kind followed by the payload. Beside the
 * bytes only the start offset of each row is kept, so a row ends where the next begins and new
 * cells always join the last one. row() decodes the cells in the order they were set, and
 * setText() re-encodes one row and moves the later offsets.
 */
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"

namespace pelta::netgen {

namespace {

// Seven bits go into each byte, lowest first, with the top bit set on all but the last: 300
// becomes AC 02.
void appendVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// `at` must stand at the start of a number written by appendVarint, since only a byte below 0x80
// ends the loop; afterwards it stands just past that number. AC 02 gives 0x2C + (2 << 7) = 300.
std::uint64_t readVarint(std::string_view data, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(data[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (byte < 0x80)
            return value;
    }
}

// Gives small codes to small numbers of either sign: 0, -1, 1, -2 become 0, 1, 2, 3. A negative
// number merely cast to unsigned would take ten varint bytes.
std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

// The low bit carries the sign: 3 gives 1 ^ -1 = -2, and 2 gives 1 ^ 0 = 1.
std::int64_t unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

bool isWholeNumberType(dao::DataType type) {
    return type == dao::DataType::Byte || type == dao::DataType::Integer || type == dao::DataType::Long;
}

bool isFractionType(dao::DataType type) {
    return type == dao::DataType::Single || type == dao::DataType::Double;
}

} // namespace

TableRows::TableRows(std::string_view table) : name_(table), model_(data::findTable("Основная.mdb", table)) {
    if (!model_)
        throw std::logic_error("the schema model has no table " + name_ + " in the template");
    isWritten_.assign(model_->columns.size(), 0);
}

// Rows that name their columns in the same order find each one with a single comparison, because
// nextName_ points past the last match and add() sets it back to 0. Otherwise the names seen so
// far are scanned, and only a new name reaches the model.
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

// Writes just the head of a cell. The caller must append the payload that `kind` calls for
// straight after it, or row() would read the next head from the wrong place. written_ gathers each
// column once, in order of first use.
void TableRows::put(int column, Kind kind) {
    if (rowStarts_.empty())
        throw std::logic_error("a value of " + name_ + " before its first row");
    if (!isWritten_[static_cast<std::size_t>(column)]) {
        isWritten_[static_cast<std::size_t>(column)] = 1;
        written_.push_back(column);
    }
    // The kind takes the low two bits, so there is room for four kinds. Column 5 with kind 2 gives
    // 22, and columns up to 31 need one byte.
    appendVarint(data_, static_cast<std::uint64_t>(column) << 2 | static_cast<std::uint64_t>(kind));
}

void TableRows::putWhole(int column, std::int64_t value) {
    put(column, Kind::Integer);
    appendVarint(data_, zigzag(value));
}

// The bytes keep the machine's own order, and row() copies them back the same way, so the value
// returns bit for bit.
void TableRows::putNumber(int column, double value) {
    put(column, Kind::Double);
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    data_.append(bytes, sizeof bytes);
}

// The length comes first, so the text needs no terminator and may hold any byte.
void TableRows::putText(int column, std::string_view value) {
    put(column, Kind::Text);
    appendVarint(data_, value.size());
    data_.append(value);
}

// Keeps the kind the cell already has, without a look at the column's type.
void TableRows::putCell(int column, const Cell& cell) {
    switch (cell.kind) {
    case Kind::Null:
        put(column, Kind::Null);
        break;
    case Kind::Integer:
        putWhole(column, cell.integer);
        break;
    case Kind::Double:
        putNumber(column, cell.number);
        break;
    case Kind::Text:
        putText(column, cell.text);
        break;
    }
}

std::size_t TableRows::rowEnd(std::size_t i) const {
    return i + 1 < rowStarts_.size() ? rowStarts_[i + 1] : data_.size();
}

// Setters append at the end of data_, so a row must be finished before the next add(); a Row kept
// from earlier would write into the newer row.
TableRows::Row TableRows::add() {
    rowStarts_.push_back(data_.size());
    nextName_ = 0;
    return Row(*this);
}

// The column's type decides the stored kind: 5 becomes 5.0 in a Single or Double column and "5" in
// a Text or Memo column.
TableRows::Row& TableRows::Row::integer(std::string_view columnName, std::int64_t value) {
    const int column = table_.columnOf(columnName);
    const dao::DataType type = table_.model_->columns[static_cast<std::size_t>(column)].type;
    if (isFractionType(type))
        table_.putNumber(column, static_cast<double>(value));
    else if (type == dao::DataType::Text || type == dao::DataType::Memo)
        table_.putText(column, text::formatC("%lld", static_cast<long long>(value)));
    else
        table_.putWhole(column, value);
    return *this;
}

TableRows::Row& TableRows::Row::number(std::string_view columnName, double value) {
    const int column = table_.columnOf(columnName);
    if (!std::isfinite(value))
        throw std::invalid_argument("table " + table_.name_ + ", field " + std::string(columnName) +
                                    ": no finite number");
    const dao::DataType type = table_.model_->columns[static_cast<std::size_t>(column)].type;
    if (isWholeNumberType(type)) {
        const auto whole = static_cast<std::int64_t>(value);
        // The cast drops the fraction, so converting back exposes it: 2.5 becomes 2 and throws,
        // while 3.0 is stored as 3.
        if (static_cast<double>(whole) != value)
            throw std::logic_error(table_.name_ + "." + std::string(columnName) + " takes whole numbers");
        table_.putWhole(column, whole);
    } else if (isFractionType(type)) {
        table_.putNumber(column, value);
    } else {
        throw std::logic_error(table_.name_ + "." + std::string(columnName) + " takes no number");
    }
    return *this;
}

TableRows::Row& TableRows::Row::text(std::string_view columnName, std::string_view value) {
    table_.putTextAsStored(table_.columnOf(columnName), value);
    return *this;
}

void TableRows::putTextAsStored(int column, std::string_view value) {
    // Empty text becomes a null cell whatever the column's type.
    if (value.empty()) {
        put(column, Kind::Null);
        return;
    }
    // A number given as text is kept as its column stores it; one that does
    // not parse stays text, and the write names it.
    const dao::DataType type = model_->columns[static_cast<std::size_t>(column)].type;
    if (isWholeNumberType(type)) {
        if (const auto n = text::parseWholeLong(value); n) {
            putWhole(column, *n);
            return;
        }
    } else if (isFractionType(type)) {
        if (const auto d = text::parseWholeDouble(value); d) {
            putNumber(column, *d);
            return;
        }
    }
    putText(column, value);
}

TableRows::Row& TableRows::Row::value(std::string_view columnName, const Cell& cell) {
    table_.putCell(table_.columnOf(columnName), cell);
    return *this;
}

TableRows::Row& TableRows::Row::null(std::string_view columnName) {
    table_.put(table_.columnOf(columnName), Kind::Null);
    return *this;
}

std::vector<TableRows::Cell> TableRows::row(std::size_t i) const {
    std::vector<Cell> cells;
    row(i, cells);
    return cells;
}

// Clears and refills the caller's vector, so a loop over many rows can reuse its storage. An index
// past the last row throws std::out_of_range.
void TableRows::row(std::size_t i, std::vector<Cell>& row) const {
    const std::string_view data(data_);
    std::size_t at = rowStarts_.at(i);
    const std::size_t end = rowEnd(i);
    row.clear();
    while (at < end) {
        const std::uint64_t head = readVarint(data, at);
        Cell c{static_cast<int>(head >> 2), static_cast<Kind>(head & 3), 0, 0, {}};
        switch (c.kind) {
        case Kind::Integer:
            c.integer = unzigzag(readVarint(data, at));
            break;
        case Kind::Double:
            std::memcpy(&c.number, data.data() + at, sizeof c.number);
            at += sizeof c.number;
            break;
        case Kind::Text: {
            const std::uint64_t length = readVarint(data, at);
            c.text = data.substr(at, length);
            at += length;
            break;
        }
        case Kind::Null:
            break;
        }
        row.push_back(c);
    }
}

// The row must already hold a cell for this column, if only a null one; an unknown name matches no
// cell and ends in the same error. data_ is changed only after the whole copy is built, so a throw
// leaves the rows as they were.
void TableRows::setText(std::size_t i, std::string_view columnName, std::string_view value) {
    const int column = model_->columnIndex(columnName);
    const std::vector<Cell> cells = row(i);
    bool found = false;
    // The row again, with the new value, in place of the old one.
    TableRows copy(name_);
    // put() refuses to write before a first row, so the copy gets one at offset 0. Its data_ then
    // holds exactly the new bytes of this row.
    copy.rowStarts_.push_back(0);
    for (const Cell& cell : cells) {
        if (cell.column == column) {
            copy.putTextAsStored(column, value);
            found = true;
        } else {
            copy.putCell(cell.column, cell);
        }
    }
    if (!found)
        throw std::logic_error("row " + std::to_string(i + 1) + " of " + name_ + " sets no " +
                               std::string(columnName));
    // Both offsets are taken before the replacement, since the end of the last row is the size of
    // data_.
    const std::size_t begin = rowStarts_[i], end = rowEnd(i);
    data_.replace(begin, end - begin, copy.data_);
    // Signed, as the row may shrink: 7 bytes in place of 10 give -3, and a row that began at 40
    // now begins at 37.
    const auto shift =
        static_cast<std::ptrdiff_t>(copy.data_.size()) - static_cast<std::ptrdiff_t>(end - begin);
    for (std::size_t k = i + 1; k < rowStarts_.size(); ++k)
        rowStarts_[k] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(rowStarts_[k]) + shift);
}

} // namespace pelta::netgen
