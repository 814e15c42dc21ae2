/*
 * Builds rows of one result table from values given by layout position and passes them to a
 * prepared insert. A row runs from begin(), which names its element and clears the marks of what
 * is set, through the setters to insert(). Each setter turns the layout position into a slot of
 * the statement and drops values the stored table has no column for. When recording, the values
 * and texts gather in the writer and go onto a tape as one row, which replayRow() later puts
 * through the inserter of the writer that owns it. Database errors leave as EngineExit.
 */
#include "engine/results/resultrowwriter.h"

#include "engine/input/nodekey.h"
#include "engine/run/engineexit.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <cmath>

namespace pelta::engine {

namespace {

// keySlots_ is filled in this order and indexed by the value of KeyColumn, so the names must stand
// in the order of that enumeration.
constexpr const char* kKeyColumnNames[] = {"kod",   "uzel", "pr",    "kod1",   "uzel1", "pr1", "kod2",
                                           "uzel2", "pr2",  "kod_p", "uzel_p", "pr_p",  "sos", "nomer_m"};

// Compares names without regard to case; -1 when the layout has no such column, which callers take
// as "skip".
int positionOf(const ResultTableLayout& layout, std::string_view name) {
    for (std::size_t i = 0; i < layout.columns.size(); ++i)
        if (text::equalNoCase(layout.columns[i].name, name))
            return static_cast<int>(i);
    return -1;
}

} // namespace

int resultColumnPosition(ResultTable table, std::string_view name) {
    return positionOf(resultTableLayout(table), name);
}

ResultRowWriter::ResultRowWriter(dao::Database& db, ResultTable table, std::ostream& protocol,
                                 std::size_t rowsPerStatement)
    : layout_(resultTableLayout(table)), protocol_(protocol) {
    try {
        // The columns the stored table has: a table kept from an older layout
        // lacks some, and those are skipped.
        const dao::TableDef stored = db.tableDef(layout_.name);
        std::vector<std::string> columns;
        // Positions count the layout's columns, slots only those in the statement. With a counter
        // at position 0 and stored columns at 1 and 2 the slots become -1, 0, 1.
        slotOfPosition_.assign(layout_.columns.size(), -1);
        for (std::size_t i = 0; i < layout_.columns.size(); ++i) {
            const ResultColumn& c = layout_.columns[i];
            // The row number is the counter's, given by the inserter.
            if (stored.field(c.name) == nullptr || c.autoIncrement)
                continue;
            slotOfPosition_[i] = static_cast<int>(columns.size());
            if (c.emptyDefault)
                emptyDefaultSlots_.push_back(static_cast<int>(columns.size()));
            columns.emplace_back(c.name);
        }
        inserter_ = std::make_unique<dao::RowInserter>(db, layout_.name, columns, rowsPerStatement);
        slotSet_.assign(columns.size(), 0);
    } catch (const dao::DaoException& e) {
        fail(e);
    }
    // Despite the name these are layout positions, not slots: a column found here may still be
    // missing from the stored table, so the setters look up its slot as well.
    for (const char* name : kKeyColumnNames)
        keySlots_.push_back(positionOf(layout_, name));
}

// A recording writer for the same table: it copies the column maps and has no inserter of its own.
// Its rows name `table` as the writer to replay them, so `table` must outlive that replay.
ResultRowWriter::ResultRowWriter(ResultRowWriter& table, RowTape& tape, std::ostream& protocol)
    : layout_(table.layout_), protocol_(protocol), slotOfPosition_(table.slotOfPosition_),
      keySlots_(table.keySlots_), emptyDefaultSlots_(table.emptyDefaultSlots_),
      slotSet_(table.slotSet_.size(), 0), tape_(&tape), replayer_(&table) {}

// Never returns. The constructor may call it too, since layout_ is initialised before the body
// runs.
void ResultRowWriter::fail(const std::exception& e) const {
    throw EngineExit{kResultWriteExitCode,
                     std::string("Ошибка записи таблицы ") + layout_.name + ": " + e.what() + "\n"};
}

// Must come before the setters of a row: a mark left from the previous row would keep insert()
// from giving a key column its empty default.
void ResultRowWriter::begin(std::string_view elementName) {
    elementName_.assign(elementName);
    elementKeyed_ = false;
    elementNode_ = nullptr;
    elementBranch_ = nullptr;
    std::fill(slotSet_.begin(), slotSet_.end(), 0);
}

RowTape::Value& ResultRowWriter::recorded(RowTape::Value::Kind kind, int slot) {
    RowTape::Value& v = rowValues_.emplace_back();
    v.kind = kind;
    v.slot = slot;
    return v;
}

void ResultRowWriter::setInserterDouble(int slot, double value) {
    if (recording())
        recorded(RowTape::Value::Kind::Double, slot).real = value;
    else
        inserter_->setDouble(static_cast<std::size_t>(slot), value);
}

void ResultRowWriter::setInserterInteger(int slot, std::int64_t value) {
    if (recording())
        recorded(RowTape::Value::Kind::Integer, slot).integer = value;
    else
        inserter_->setInteger(static_cast<std::size_t>(slot), value);
}

void ResultRowWriter::setInserterText(int slot, std::string_view value) {
    if (recording()) {
        // The offset is taken before the text is appended. Texts "ab" and "cde" of one row give
        // {0, 2} and {2, 3} over "abcde".
        recorded(RowTape::Value::Kind::Text, slot).text = {static_cast<std::uint32_t>(rowTexts_.size()),
                                                           static_cast<std::uint32_t>(value.size())};
        rowTexts_.append(value);
        return;
    }
    // The inserter keeps its own copy until the row is sent; a text without
    // data is still an empty text, not Null.
    inserter_->setText(static_cast<std::size_t>(slot),
                       value.data() != nullptr ? value : std::string_view("", 0));
}

void ResultRowWriter::insertNow() {
    try {
        inserter_->insert();
    } catch (const dao::DaoException& e) {
        fail(e);
    }
}

// Takes values that already went through the setters, so nothing is checked, rounded or reported
// again. Text offsets count from the start of `texts`.
void ResultRowWriter::replayRow(const RowTape::Value* values, std::size_t count, std::string_view texts) {
    for (std::size_t i = 0; i < count; ++i) {
        const RowTape::Value& v = values[i];
        const auto slot = static_cast<std::size_t>(v.slot);
        switch (v.kind) {
        case RowTape::Value::Kind::Double:
            inserter_->setDouble(slot, v.real);
            break;
        case RowTape::Value::Kind::Integer:
            inserter_->setInteger(slot, v.integer);
            break;
        case RowTape::Value::Kind::Text:
            inserter_->setText(slot, texts.substr(v.text.offset, v.text.size));
            break;
        }
    }
    insertNow();
}

// The one-argument begin() resets elementKeyed_, so the key is stored after it.
void ResultRowWriter::begin(std::string_view prefix, std::string_view kod, std::string_view uzel) {
    begin(prefix);
    elementKod_.assign(kod);
    elementUzel_.assign(uzel);
    elementKeyed_ = true;
}

// Only the address is kept, and the name is built if a message needs it; the node must live until
// the row's last setter.
void ResultRowWriter::begin(const NetNode& node) {
    begin(std::string_view());
    elementNode_ = &node;
}

void ResultRowWriter::begin(const NetBranch& branch) {
    begin(std::string_view());
    elementBranch_ = &branch;
}

// Called when a value is refused, so ordinary rows don't pay for building a name. Each begin()
// clears the other forms, so at most one of them applies.
std::string ResultRowWriter::elementName() const {
    if (elementBranch_ != nullptr)
        return branchDisplayName(BranchLink(const_cast<NetBranch*>(elementBranch_), false));
    if (elementNode_ != nullptr)
        return NetNode::DisplayName(*elementNode_);
    if (elementKeyed_)
        return elementName_ + bracketNodeName(elementKod_, elementUzel_);
    return elementName_;
}

void ResultRowWriter::setDouble(int position, double value) {
    const int s = slot(position);
    if (s < 0)
        return;
    // NaN or infinity costs the row this one field, with a protocol line; the slot stays unmarked
    // and the row goes on.
    if (!std::isfinite(value)) {
        protocol_ << "Значение поля " << layout_.columns[static_cast<std::size_t>(position)].name
                  << " таблицы " << layout_.name << " для " << elementName()
                  << " не является числом; поле оставлено пустым\n";
        return;
    }
    setInserterDouble(s, text::roundToSevenDigits(value));
    slotSet_[static_cast<std::size_t>(s)] = 1;
}

// Zero leaves the column unset. NaN differs from zero, so it reaches setDouble() and is reported
// there.
void ResultRowWriter::setNonZero(int position, double value) {
    if (value != 0.0)
        setDouble(position, value);
}

void ResultRowWriter::setLong(int position, std::int64_t value) {
    const int s = slot(position);
    if (s < 0)
        return;
    setInserterInteger(s, value);
    slotSet_[static_cast<std::size_t>(s)] = 1;
}

void ResultRowWriter::setText(int position, std::string_view value) {
    const int s = slot(position);
    if (s < 0)
        return;
    const ResultColumn& column = layout_.columns[static_cast<std::size_t>(position)];
    // A text of no more bytes than the field's characters fits without counting them.
    const auto size = static_cast<std::size_t>(column.size);
    // The size limits characters, not bytes: eight Cyrillic letters take 16 bytes in UTF-8 and
    // still fit a field of 10. A size of 0 means no limit is checked.
    if (column.size > 0 && value.size() > size && text::charLength(value) > size) {
        // The field cannot take it: the row goes on without it, as a refused value always has.
        protocol_ << "Текст поля " << column.name << " таблицы " << layout_.name << " для " << elementName()
                  << " длиннее " << column.size << " символов; поле оставлено пустым\n";
        return;
    }
    setInserterText(s, value);
    slotSet_[static_cast<std::size_t>(s)] = 1;
}

// A blank key counts as not set, so insert() can still supply the empty default where the column
// has one.
void ResultRowWriter::setKeyText(int position, std::string_view value) {
    const std::string_view trimmed = text::trimRight(value);
    if (!trimmed.empty())
        setText(position, trimmed);
}

// Both 0 and a space stand for no mark and leave the column unset.
void ResultRowWriter::setChar(int position, char32_t value) {
    if (value == 0 || value == U' ')
        return;
    std::string one;
    text::appendUtf8(one, value);
    setKeyText(position, one);
}

// `set` picks the row of kColumns, so the rows must follow the order of KeySet. Key columns the
// layout lacks are skipped one by one.
void ResultRowWriter::setKey(KeySet set, std::string_view kod, std::string_view uzel, char32_t pipe) {
    static constexpr KeyColumn kColumns[4][3] = {{KeyColumn::Kod, KeyColumn::Uzel, KeyColumn::Pr},
                                                 {KeyColumn::Kod1, KeyColumn::Uzel1, KeyColumn::Pr1},
                                                 {KeyColumn::Kod2, KeyColumn::Uzel2, KeyColumn::Pr2},
                                                 {KeyColumn::KodP, KeyColumn::UzelP, KeyColumn::PrP}};
    const KeyColumn* c = kColumns[static_cast<int>(set)];
    setKeyColumnText(c[0], kod);
    setKeyColumnText(c[1], uzel);
    const int prPosition = keySlots_[static_cast<std::size_t>(c[2])];
    if (prPosition >= 0)
        setChar(prPosition, pipe);
}

void ResultRowWriter::setKeyColumnText(KeyColumn column, std::string_view value) {
    const int position = keySlots_[static_cast<std::size_t>(column)];
    if (position >= 0)
        setKeyText(position, value);
}

void ResultRowWriter::setKeyColumnLong(KeyColumn column, std::int64_t value) {
    const int position = keySlots_[static_cast<std::size_t>(column)];
    if (position >= 0)
        setLong(position, value);
}

// True only when the layout names the column and the statement has a slot for it.
bool ResultRowWriter::hasKeyColumn(KeyColumn column) const {
    const int position = keySlots_[static_cast<std::size_t>(column)];
    return position >= 0 && slot(position) >= 0;
}

// The defaults are filled in before the paths part, so a recorded row carries them on its tape as
// well.
void ResultRowWriter::insert() {
    // A key text never set keeps the empty default it has in a cursor's new row.
    for (const int s : emptyDefaultSlots_)
        if (!slotSet_[static_cast<std::size_t>(s)])
            setInserterText(s, std::string_view("", 0));
    // A tape given to the constructor goes before the one of behind_. Clearing the buffers
    // afterwards makes the next row's text offsets start at 0 again. rowsWritten_ here counts rows
    // recorded, which may not have reached the inserter yet.
    if (recording()) {
        (tape_ != nullptr ? *tape_ : behind_->tape()).append(*replayer_, rowValues_, rowTexts_);
        rowValues_.clear();
        rowTexts_.clear();
        ++rowsWritten_;
        if (behind_ != nullptr)
            behind_->rowRecorded();
        return;
    }
    // If the insert fails it throws, and the row is not counted.
    insertNow();
    ++rowsWritten_;
}

void ResultRowWriter::flush() {
    if (tape_ != nullptr)
        return; // the writer its rows are handed to flushes them
    // Comes before sendPendingRows(), which sends only what the inserter already holds; rows still
    // on a tape would be left out.
    if (behind_ != nullptr)
        behind_->sync();
    sendPendingRows();
}

// Rows are sent in groups, so an error raised here may belong to a row inserted earlier; the
// message names the table, not the element.
void ResultRowWriter::sendPendingRows() {
    try {
        inserter_->flush();
    } catch (const dao::DaoException& e) {
        fail(e);
    }
}

} // namespace pelta::engine
