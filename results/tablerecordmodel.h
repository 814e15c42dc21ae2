#pragma once
// The rows of a table window: a table model over a dynaset of the window's
// query. The recordset keeps only the row ids (read lazily by the database
// layer), the number of rows coming from one COUNT over the query; the model
// reads blocks of rows as the view asks for them, each cell as the text it
// shows, and drops the blocks used longest ago, so a table of
// any length opens at once and costs a bounded amount of memory. With a
// count in the background, a query whose count needs a pass over the table
// shows its first rows at once and its full number when a second connection
// has counted them. Sorting
// reopens the query with its ORDER BY. An edit writes one field of one row, found by its row
// id, as one statement: a refused value leaves the row as it was and the
// reason in lastError().

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "results/columnrules.h"

namespace pelta::dao {
class Database;
}

namespace pelta::results {

class TableRecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBlockRows = 64;
    static constexpr int kMaxBlocks = 48;

    explicit TableRecordModel(QObject* parent = nullptr);
    ~TableRecordModel() override;

    // Opens `sql`, ordered by `sort` when not empty, on `database` (which must
    // outlive the model or the next open). Throws dao::DaoException.
    void open(dao::Database& database, const std::string& sql, const std::string& sort);
    // The same for a statement with bound values.
    void open(dao::Database& database, const dao::SqlText& statement, const std::string& sort);
    void close();
    bool isOpen() const;
    // Opens count their rows on a connection of their own (opened with
    // `options` on the same file) in another thread: rowCount() is first the
    // rows up to kFirstRows, then rows are inserted up to the count.
    void setCountInBackground(std::optional<dao::OpenOptions> options) { countOptions_ = std::move(options); }
    // Whether the number of rows is still being counted.
    bool isCounting() const { return counting_; }
    static constexpr int kFirstRows = 4 * kBlockRows;

    // Taken before every write and held until it ends (a scheme's lock file);
    // null refuses the write, with the reason in `reason`.
    using WriteLock = std::shared_ptr<void>;
    void setWriteGuard(std::function<WriteLock(std::string& reason)> guard) {
        writeGuard_ = std::move(guard);
    }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const;
    void setColumnReadOnly(int column, bool readOnly);
    bool isColumnReadOnly(int column) const;
    void setCaption(int column, const QString& caption, const QString& hint);
    void setValueList(int column, ValueList list);
    const ValueList* valueList(int column) const;

    std::string fieldName(int column) const;
    const dao::FieldDef& field(int column) const;
    // The stored value of a cell (Null when it cannot be read).
    dao::Variant rowValue(int row, int column) const;
    // Deletes `rows` in one transaction and reads the query again; false
    // (lastError says why, every row kept) when any delete is refused.
    bool deleteRows(std::vector<int> rows);
    // The row holding key `key` in its column "nomer"; -1 when none.
    int rowOfKey(long key);
    const std::string& sortText() const { return sort_; }
    const dao::SqlText& statement() const { return sql_; }
    // The column of the last sort (-1: none) and whether it ran ascending.
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortAscending_; }
    // Sorts by `column`, descending when the last sort was ascending by the
    // same column, else ascending; a memo or binary column is not sorted.
    void sortByColumn(int column);
    const std::string& lastError() const { return lastError_; }
    // Rows whose values are held now.
    int cachedRows() const;
    // The text of a stored value as dao::Variant::toText writes it ("%.15g"
    // for a Double, "%.7g" for a Single), numbers written without printf.
    static QString cellText(const dao::Variant& value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // An edit was refused; the text says why.
    void writeRefused(const QString& reason);

private:
    // Where a cell's text lies in its block's texts; empty when `size` is 0.
    struct CellText {
        std::int32_t offset = 0;
        std::int32_t size = 0;
    };
    struct Block {
        // The texts of every cell, each followed by a 0, in one string: a
        // cell's text is a string sharing it, so asking it copies nothing.
        QString texts;
        std::vector<CellText> cells; // rows * columns
        std::vector<dao::Bookmark> rowIds;
        std::list<int>::iterator age;
    };
    const Block& block(int blockIndex) const;
    QString storedText(int row, int column) const;
    void dropBlocks();
    void countInBackground(const dao::SqlText& sql);
    void takeCount(quint64 generation, long count);

    dao::Database* database_ = nullptr;
    std::unique_ptr<dao::Recordset> rows_;
    dao::SqlText sql_;
    std::string sort_;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    long count_ = 0;
    std::optional<dao::OpenOptions> countOptions_;
    bool counting_ = false;
    quint64 generation_ = 0; // of the open a count belongs to
    int columns_ = 0;
    bool readOnly_ = false;
    std::vector<bool> columnReadOnly_;
    std::vector<QString> captions_;
    std::vector<QString> hints_;
    std::vector<ValueList> lists_;
    std::function<WriteLock(std::string&)> writeGuard_;
    std::string lastError_;
    mutable std::unordered_map<int, Block> blocks_;
    mutable std::list<int> ages_;              // most recently used first
    mutable std::vector<char16_t> blockTexts_; // a block's texts as they are read
    // The block used last (null when none), found again without a look-up.
    mutable const Block* lastBlock_ = nullptr;
    mutable int lastBlockIndex_ = -1;
    // The row the recordset stands on after the last block read; -1 when
    // unknown. A block that follows it continues with moves, which read
    // the rows the layer fetched with the previous ones.
    mutable long position_ = -1;
};

} // namespace pelta::results
