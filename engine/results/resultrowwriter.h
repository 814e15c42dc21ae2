#pragma once
// Rows of one result table written through a prepared insert: a row is begun
// for an element, its columns are set by their position in the table's family
// (UtOutTable::a10, ...) and it is inserted. The rules of the engine's setters
// hold: doubles are cut to 7 significant digits, a "non-zero" value of 0 and
// an empty key text write nothing, a key text left unset gets its empty
// default.
//
// A value that is not a finite number is written as Null, and a protocol line
// names the element and the column. A failing insert (the database became
// read-only or full) ends the run: EngineExit with a line naming the table;
// the caller's transaction rolls back.

#include "engine/driver/resulttables.h"
#include "engine/input/heatnetwork.h"
#include "engine/results/rowwritebehind.h"
#include "platform/dao/rowinserter.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::engine {

// Exit code of a run whose result tables could not be written.
inline constexpr int kResultWriteExitCode = 1;

// The key columns every writer fills by name (a table may lack any of them).
enum class KeyColumn : int {
    Kod,
    Uzel,
    Pr,
    Kod1,
    Uzel1,
    Pr1,
    Kod2,
    Uzel2,
    Pr2,
    KodP,
    UzelP,
    PrP,
    Sos,
    NomerM
};

// Which key triple of a row: (kod, uzel, pr), (kod1, ...), (kod2, ...), (kod_p, ...).
enum class KeySet : int { Own = 0, First = 1, Second = 2, Parent = 3 };

// Position of the column `name` in the layout of `table`, -1 when it has none.
int resultColumnPosition(ResultTable table, std::string_view name);

class ResultRowWriter {
public:
    // Prepares the insert of every column the table `table` of `db` has.
    // `protocol` takes the lines on non-finite values. With more than one row
    // per statement rows are sent in groups (see dao::RowInserter): flush()
    // before the rows are read or committed.
    ResultRowWriter(dao::Database& db, ResultTable table, std::ostream& protocol,
                    std::size_t rowsPerStatement = 1);
    // A writer that records rows of `table`'s table on `tape` (each replayed
    // by `table` on the writing thread) and its protocol lines into
    // `protocol`: the rows of one range of elements computed on a worker
    // beside other ranges. It never reaches the database itself.
    ResultRowWriter(ResultRowWriter& table, RowTape& tape, std::ostream& protocol);
    ResultRowWriter(const ResultRowWriter&) = delete;
    ResultRowWriter& operator=(const ResultRowWriter&) = delete;

    const char* tableName() const { return layout_.name; }
    std::int64_t rowsWritten() const { return rowsWritten_; }

    // Starts a row; the element (a display text, a node or a branch) names
    // it in protocol lines, formatted only when a line is printed.
    void begin(std::string_view elementName);
    // `prefix` and the bracketed key name of kod and uzel, as bracketNodeName
    // gives it.
    void begin(std::string_view prefix, std::string_view kod, std::string_view uzel);
    void begin(const NetNode& node);
    void begin(const NetBranch& branch);
    // Plain double: 7 significant digits, 0 written.
    void setDouble(int position, double value);
    // Non-zero double: nothing written for 0.
    void setNonZero(int position, double value);
    void setLong(int position, std::int64_t value);
    // A text as it is ("открыт " keeps its blank).
    void setText(int position, std::string_view value);
    // A key text: trailing blanks removed, an empty text writes nothing.
    void setKeyText(int position, std::string_view value);
    // One character; a blank or 0 writes nothing.
    void setChar(int position, char32_t value);
    // The key triple `set` (kod text, uzel text, pipe character).
    void setKey(KeySet set, std::string_view kod, std::string_view uzel, char32_t pipe);
    void setKeyColumnText(KeyColumn column, std::string_view value);
    void setKeyColumnLong(KeyColumn column, std::int64_t value);
    bool hasKeyColumn(KeyColumn column) const;
    // Inserts the row. Throws EngineExit when the database refuses it.
    void insert();
    // Sends the rows not sent yet. Throws EngineExit when the database refuses them.
    void flush();
    // Sends the rows the inserter holds, without waiting for the rows written
    // behind: on the thread that replays them.
    void sendPendingRows();

    // From now on rows are recorded on `behind`'s tape and written by its
    // thread (a refused row is thrown by a later insert or flush).
    void writeBehind(RowWriteBehind* behind) { behind_ = behind; }
    // On the writing thread: inserts a row recorded on a tape.
    void replayRow(const RowTape::Value* values, std::size_t count, std::string_view texts);
    // A recording writer's rows go on `tape` from now on.
    void recordOn(RowTape& tape) { tape_ = &tape; }
    // Counts the rows a recording writer made for this one's table as written.
    void countRowsOf(const ResultRowWriter& recorder) { rowsWritten_ += recorder.rowsWritten_; }

private:
    int slot(int position) const { return slotOfPosition_[static_cast<std::size_t>(position)]; }
    [[noreturn]] void fail(const std::exception& e) const;
    // A value of the row being recorded for behind_.
    RowTape::Value& recorded(RowTape::Value::Kind kind, int slot);
    void setInserterDouble(int slot, double value);
    void setInserterInteger(int slot, std::int64_t value);
    void setInserterText(int slot, std::string_view value);
    void insertNow();
    std::string elementName() const;

    const ResultTableLayout& layout_;
    std::ostream& protocol_;
    std::unique_ptr<dao::RowInserter> inserter_;
    std::vector<int> slotOfPosition_;    // inserter column of each layout column, -1 when absent
    std::vector<int> keySlots_;          // layout position of each KeyColumn, -1 when absent
    std::vector<int> emptyDefaultSlots_; // key texts that default to ""
    std::vector<std::uint8_t> slotSet_;  // per inserter column: set in the current row
    std::string elementName_;
    std::string elementKod_, elementUzel_; // with elementKeyed_: the key after elementName_
    bool elementKeyed_ = false;
    const NetNode* elementNode_ = nullptr;
    const NetBranch* elementBranch_ = nullptr;
    std::int64_t rowsWritten_ = 0;
    RowWriteBehind* behind_ = nullptr;
    // A recording writer's tape, and the writer that replays its rows.
    RowTape* tape_ = nullptr;
    ResultRowWriter* replayer_ = this;
    bool recording() const { return behind_ != nullptr || tape_ != nullptr; }
    std::vector<RowTape::Value> rowValues_; // the row being recorded
    std::string rowTexts_;
};

} // namespace pelta::engine
