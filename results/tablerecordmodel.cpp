#include "results/tablerecordmodel.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"
#include "platform/text/numtext.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelta::results {

namespace {

// The text counting the rows of `sql`.
std::string countText(const dao::SqlText& sql) {
    return "SELECT Count(*) AS [rows] FROM (" + sql.text() + ")";
}

// Whether the rows of an open dynaset are counted by a COUNT over its query
// (see countRows), not by its keyset.
bool countedByQuery(const dao::SqlText& sql, const std::string& sort, const dao::Recordset& rows);

bool hasOrderBy(const std::string& sql) {
    std::string upper(sql);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper.find("ORDER BY") != std::string::npos;
}

// The rows of an open dynaset. One over a table in row order reads its row
// ids as the moves reach them: one COUNT over the query tells their number
// without reading them all. Any other has read its keyset at open.
bool countedByQuery(const dao::SqlText& sql, const std::string& sort, const dao::Recordset& rows) {
    return sort.empty() && !rows.tableName().empty() && !hasOrderBy(sql.text());
}

long countRows(dao::Database& database, const dao::SqlText& sql, const std::string& sort,
               const dao::Recordset& rows) {
    if (!countedByQuery(sql, sort, rows))
        return rows.recordCount();
    try {
        dao::Recordset count(database);
        count.open(countText(sql), sql.params(), dao::RecordsetType::Snapshot, dao::ReadOnly);
        if (!count.isEOF())
            return static_cast<long>(count.value(0).toInt64());
    } catch (const dao::DaoException&) {
        // A text the layer does not take as a subquery: the keyset counts.
    }
    return rows.recordCount();
}

} // namespace

namespace {

// Lays out a number as printf's "%.<precision>g" does in the C locale, from
// its significant digits `digits` (no trailing zeros, 32 bytes readable) and
// the power of ten of the first one (-5 .. precision - 1), into `out` (room
// for 40). The digits move in copies of a fixed size, which need no call.
char* layoutGeneral(char* out, bool negative, const char* digits, int count, int exponent, int precision) {
    if (negative)
        *out++ = '-';
    if (exponent < -4 || exponent >= precision) {
        out[0] = digits[0];
        if (count > 1) {
            out[1] = '.';
            std::memcpy(out + 2, digits + 1, 16);
            out += count + 1;
        } else {
            out += 1;
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        int magnitude = std::abs(exponent);
        if (magnitude >= 100) {
            *out++ = static_cast<char>('0' + magnitude / 100);
            magnitude %= 100;
        }
        *out++ = static_cast<char>('0' + magnitude / 10);
        *out++ = static_cast<char>('0' + magnitude % 10);
    } else if (exponent >= 0) {
        const int whole = exponent + 1;
        std::memcpy(out, digits, 16);
        if (count <= whole) {
            std::memset(out + count, '0', 16);
            out += whole;
        } else {
            out[whole] = '.';
            std::memcpy(out + whole + 1, digits + whole, 16);
            out += count + 1;
        }
    } else {
        std::memcpy(out, "0.0000", 6);
        out += 2 - exponent - 1;
        std::memcpy(out, digits, 16);
        out += count;
    }
    return out;
}

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

// "%.15g" of a double of magnitude 1e-5 .. 1e15 that is not whole; null
// for any other. The number is m * 2^-s exactly; m * 10^p (p <= 19) fits in
// 128 bits, so its 15 digits and the rounding (to nearest, ties to even, as
// printf rounds) come from integer arithmetic.
char* writeDouble15(char* out, double number) {
    constexpr int kPrecision = 15;
    const double magnitude = std::fabs(number);
    if (!(magnitude >= 1e-5 && magnitude < 1e15))
        return nullptr;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t mantissa = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
    const int shift = 1075 - biased;
    if (shift <= 0)
        return nullptr;
    using Wide = unsigned __int128;
    // The power of ten of the first digit: from the binary exponent, then
    // set right by the digits it gives.
    static constexpr double kTens[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                                       1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
    int exponent = ((biased - 1023) * 78913) >> 18;
    if (exponent >= -5 && exponent <= 15 && magnitude >= kTens[exponent + 6])
        ++exponent;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int power = kPrecision - 1 - exponent;
        if (power < 0 || power > 19)
            return nullptr;
        const Wide scaled = static_cast<Wide>(mantissa) * kPowersOfTen[power];
        std::uint64_t digits = static_cast<std::uint64_t>(scaled >> shift);
        if (digits >= kPowersOfTen[kPrecision]) {
            ++exponent;
            continue;
        }
        if (digits < kPowersOfTen[kPrecision - 1]) {
            --exponent;
            continue;
        }
        const Wide rest = scaled & ((static_cast<Wide>(1) << shift) - 1);
        const Wide half = static_cast<Wide>(1) << (shift - 1);
        if (rest > half || (rest == half && (digits & 1)))
            ++digits;
        if (digits == kPowersOfTen[kPrecision]) {
            digits = kPowersOfTen[kPrecision - 1];
            ++exponent;
        }
        // The 15 digits, two at a time from the right: eight from the low
        // part and seven from the high, each part in 32 bits.
        static constexpr char kPairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        char text[32] = {};
        std::uint32_t low = static_cast<std::uint32_t>(digits % 100000000);
        std::uint32_t high = static_cast<std::uint32_t>(digits / 100000000);
        for (int i = kPrecision - 2; i > 6; i -= 2) {
            std::memcpy(text + i, kPairs + 2 * (low % 100), 2);
            low /= 100;
        }
        for (int i = 5; i > 0; i -= 2) {
            std::memcpy(text + i, kPairs + 2 * (high % 100), 2);
            high /= 100;
        }
        text[0] = static_cast<char>('0' + high);
        // Without its trailing zeros, found eight digits at a time: the
        // first zero byte from the top of (digits ^ "00000000") ends them.
        static_assert(std::endian::native == std::endian::little, "the last digit is the top byte");
        constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
        std::uint64_t lowDigits = 0, highDigits = 0;
        std::memcpy(&lowDigits, text + 7, 8);
        std::memcpy(&highDigits, text, 8);
        const int count = (lowDigits ^ kZeros) != 0 ? kPrecision - std::countl_zero(lowDigits ^ kZeros) / 8
                                                    : 8 - std::countl_zero(highDigits ^ kZeros) / 8;
        return layoutGeneral(out, number < 0, text, count, exponent, kPrecision);
    }
    return nullptr;
}

// A short text of ASCII characters, written straight into its UTF-16.
QString asciiText(const char* begin, const char* end) {
    QString text(static_cast<qsizetype>(end - begin), Qt::Uninitialized);
    std::copy(begin, end, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

// Writes the text of a number of kind `kind` held as `integer` or `real`
// into `out` (room for 64 characters); returns the end of what it wrote.
char* writeNumber(char* out, dao::Variant::Kind kind, std::int64_t integer, double real) {
    using Kind = dao::Variant::Kind;
    constexpr std::size_t kRoom = 64;
    if (kind == Kind::Single || kind == Kind::Double) {
        const double digitsLimit = kind == Kind::Double ? 1e15 : 1e7;
        if (std::fabs(real) < digitsLimit && real == static_cast<double>(static_cast<long long>(real)) &&
            !(real == 0.0 && std::signbit(real))) {
            // A whole number within the precision (the cast is exact below
            // the limit): its digits.
            integer = static_cast<long long>(real);
        } else if (!std::isfinite(real)) {
            const std::string text = text::formatC(kind == Kind::Double ? "%.15g" : "%.7g", real);
            return std::copy_n(text.data(), std::min(text.size(), kRoom), out);
        } else {
            char* end = kind == Kind::Double ? writeDouble15(out, real) : nullptr;
            if (!end) {
                // A precision given: the digits of printf's "%.*g" in the C locale.
                const auto written = std::to_chars(out, out + kRoom, real, std::chars_format::general,
                                                   kind == Kind::Double ? 15 : 7);
                end = written.ec == std::errc() ? written.ptr : out;
            }
            return end;
        }
    }
    return std::to_chars(out, out + kRoom, static_cast<long long>(integer)).ptr;
}

QString numberText(dao::Variant::Kind kind, std::int64_t integer, double real) {
    char buffer[64];
    return asciiText(buffer, writeNumber(buffer, kind, integer, real));
}

// Writes the texts of a block into `store`, kept at a size it grows to in
// steps, so that a cell's text is written without a check per character.
class TextWriter {
public:
    explicit TextWriter(std::vector<char16_t>& store) : store_(store) {}
    std::size_t size() const { return used_; }
    const char16_t* data() const { return store_.data(); }
    // Room for `count` more units after those written.
    char16_t* room(std::size_t count) {
        if (used_ + count > store_.size())
            store_.resize(std::max(2 * store_.size(), used_ + count + 4096));
        return store_.data() + used_;
    }
    void advance(std::size_t count) { used_ += count; }
    void append(const char16_t* from, std::size_t count) {
        std::copy_n(from, count, room(count));
        used_ += count;
    }

private:
    std::vector<char16_t>& store_;
    std::size_t used_ = 0;
};

// Writes UTF-8 `text` as UTF-16, as QString::fromUtf8 decodes it: ASCII and
// two-byte sequences here, any other text by Qt.
void appendUtf8(TextWriter& out, std::string_view text) {
    char16_t* const start = out.room(text.size()); // never more units than bytes
    char16_t* write = start;
    const auto* read = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = read + text.size();
    while (read < end) {
        const unsigned lead = *read;
        if (lead < 0x80) {
            *write++ = static_cast<char16_t>(lead);
            ++read;
        } else if (lead >= 0xc2 && lead <= 0xdf && end - read >= 2 && (read[1] & 0xc0) == 0x80) {
            *write++ = static_cast<char16_t>(((lead & 0x1f) << 6) | (read[1] & 0x3f));
            read += 2;
        } else {
            const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            out.append(reinterpret_cast<const char16_t*>(decoded.utf16()),
                       static_cast<std::size_t>(decoded.size()));
            return;
        }
    }
    out.advance(static_cast<std::size_t>(write - start));
}

// A QVariant holding `text`, moved in: its reference count is not touched,
// as it would be by a copy (an atomic add and subtract for every cell).
QVariant variantOf(QString&& text) {
    QVariant held{QString()};
    static_cast<QString*>(held.data())->swap(text);
    return held;
}

bool heldAsNumber(dao::Variant::Kind kind) {
    using Kind = dao::Variant::Kind;
    return kind == Kind::Byte || kind == Kind::Short || kind == Kind::Long || kind == Kind::Bool ||
           kind == Kind::Single || kind == Kind::Double;
}

} // namespace

QString TableRecordModel::cellText(const dao::Variant& value) {
    if (heldAsNumber(value.kind()))
        return numberText(value.kind(), value.rawInt(), value.rawReal());
    if (value.kind() == dao::Variant::Kind::Text)
        return QString::fromStdString(value.textRef());
    // A geometry or a picture is no text to read.
    if (value.kind() == dao::Variant::Kind::Binary)
        return QStringLiteral("(двоичные данные)");
    return QString::fromStdString(value.toText());
}

namespace {

// The text of an empty cell (Null or empty text).
const QString& emptyCellText() {
    static const QString empty = QString::fromStdString(std::string());
    return empty;
}

// Writes the text of `value` as cellText does.
void appendCellText(TextWriter& out, const dao::Variant& value) {
    if (heldAsNumber(value.kind())) {
        alignas(16) char buffer[80] = {};
        const auto count = static_cast<std::size_t>(
            writeNumber(buffer, value.kind(), value.rawInt(), value.rawReal()) - buffer);
        char16_t* at = out.room(count + 16);
#if defined(__SSE2__)
        // Sixteen characters at a time, each byte widened with a zero.
        for (std::size_t i = 0; i < count; i += 16) {
            const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(buffer + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i),
                             _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i + 8),
                             _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
        }
#else
        for (std::size_t i = 0; i < count; ++i)
            at[i] = static_cast<unsigned char>(buffer[i]);
#endif
        out.advance(count);
    } else if (value.kind() == dao::Variant::Kind::Text) {
        appendUtf8(out, value.textRef());
    } else if (!value.isNullish()) {
        const QString text = TableRecordModel::cellText(value);
        out.append(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
    }
}

} // namespace

TableRecordModel::TableRecordModel(QObject* parent) : QAbstractTableModel(parent) {}

TableRecordModel::~TableRecordModel() = default;

void TableRecordModel::open(dao::Database& database, const std::string& sql, const std::string& sort) {
    open(database, dao::SqlText(sql), sort);
}

void TableRecordModel::open(dao::Database& database, const dao::SqlText& statement, const std::string& sort) {
    const dao::SqlText sql = statement; // `statement` may be sql_ itself
    beginResetModel();
    dropBlocks();
    rows_.reset();
    count_ = 0;
    columns_ = 0;
    database_ = &database;
    sql_ = sql;
    sort_ = sort;
    sortColumn_ = -1;
    sortAscending_ = true;
    ++generation_;
    counting_ = false;
    bool countLater = false;
    try {
        auto rows = std::make_unique<dao::Recordset>(database);
        dao::SqlText ordered = sql;
        if (!sort.empty())
            ordered.sql(" ORDER BY " + sort);
        rows->open(ordered, dao::RecordsetType::Dynaset, dao::SeeChanges);
        if (countOptions_ && QCoreApplication::instance() && countedByQuery(sql, sort, *rows)) {
            // The first rows now; when there are more, their number later.
            try {
                rows->setAbsolutePosition(kFirstRows);
                countLater = !rows->isEOF();
            } catch (const dao::DaoException&) {
                countLater = false; // fewer rows: the keyset holds them all
            }
            count_ = countLater ? kFirstRows : rows->recordCount();
        } else {
            count_ = countRows(database, sql, sort, *rows);
        }
        const int columns = rows->fieldCount();
        if (columns != static_cast<int>(captions_.size())) {
            columnReadOnly_.assign(columns, false);
            captions_.assign(columns, QString());
            hints_.assign(columns, QString());
            lists_.assign(columns, ValueList());
            for (int column = 0; column < columns; ++column)
                captions_[column] = QString::fromStdString(rows->field(column).name);
        }
        columns_ = columns;
        rows_ = std::move(rows);
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
    if (countLater)
        countInBackground(sql);
}

void TableRecordModel::countInBackground(const dao::SqlText& sql) {
    counting_ = true;
    const quint64 generation = generation_;
    QPointer<TableRecordModel> self(this);
    QThreadPool::globalInstance()->start(
        [self, generation, sql, path = database_->path(), options = *countOptions_] {
            long count = -1;
            try {
                dao::Workspace workspace;
                dao::Database database(workspace);
                database.open(path, options);
                dao::Recordset rows(database);
                rows.open(countText(sql), sql.params(), dao::RecordsetType::Snapshot, dao::ReadOnly);
                if (!rows.isEOF())
                    count = static_cast<long>(rows.value(0).toInt64());
            } catch (const dao::DaoException&) {
                // counted by the keyset instead
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, count] {
                    if (self)
                        self->takeCount(generation, count);
                },
                Qt::QueuedConnection);
        });
}

void TableRecordModel::takeCount(quint64 generation, long count) {
    if (generation != generation_ || !rows_)
        return;
    counting_ = false;
    if (count < 0) {
        try {
            count = rows_->recordCount();
        } catch (const dao::DaoException&) {
            count = count_;
        }
    }
    if (count <= count_)
        return;
    // A block read up to the first rows' end holds fewer rows than it will.
    dropBlocks();
    beginInsertRows({}, static_cast<int>(count_), static_cast<int>(count - 1));
    count_ = count;
    endInsertRows();
}

void TableRecordModel::close() {
    ++generation_;
    counting_ = false;
    beginResetModel();
    dropBlocks();
    rows_.reset();
    count_ = 0;
    columns_ = 0;
    endResetModel();
}

bool TableRecordModel::isOpen() const {
    return rows_ != nullptr;
}

bool TableRecordModel::isReadOnly() const {
    return readOnly_ || !rows_ || !rows_->canUpdate() || (database_ && database_->isReadOnly());
}

void TableRecordModel::setColumnReadOnly(int column, bool readOnly) {
    if (column >= 0 && column < static_cast<int>(columnReadOnly_.size()))
        columnReadOnly_[column] = readOnly;
}

bool TableRecordModel::isColumnReadOnly(int column) const {
    return column < 0 || column >= static_cast<int>(columnReadOnly_.size()) || columnReadOnly_[column];
}

void TableRecordModel::setCaption(int column, const QString& caption, const QString& hint) {
    if (column < 0 || column >= static_cast<int>(captions_.size()))
        return;
    captions_[column] = caption;
    hints_[column] = hint;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TableRecordModel::setValueList(int column, ValueList list) {
    if (column < 0 || column >= static_cast<int>(lists_.size()))
        return;
    lists_[column] = std::move(list);
    if (count_ > 0)
        emit dataChanged(index(0, column), index(static_cast<int>(count_) - 1, column));
}

const ValueList* TableRecordModel::valueList(int column) const {
    if (column < 0 || column >= static_cast<int>(lists_.size()) || lists_[column].empty())
        return nullptr;
    return &lists_[column];
}

std::string TableRecordModel::fieldName(int column) const {
    return rows_ && column >= 0 && column < columns_ ? rows_->field(column).name : std::string();
}

const dao::FieldDef& TableRecordModel::field(int column) const {
    return rows_->field(column);
}

dao::Variant TableRecordModel::rowValue(int row, int column) const {
    if (!rows_ || row < 0 || row >= count_ || column < 0 || column >= columns_)
        return dao::Variant::null();
    const Block& rows = block(row / kBlockRows);
    const std::size_t offset = static_cast<std::size_t>(row % kBlockRows);
    if (offset >= rows.rowIds.size())
        return dao::Variant::null();
    position_ = -1;
    try {
        rows_->setBookmark(rows.rowIds[offset]);
        return rows_->value(column);
    } catch (const dao::DaoException&) {
        return dao::Variant::null();
    }
}

bool TableRecordModel::deleteRows(std::vector<int> rows) {
    lastError_.clear();
    if (!rows_ || !database_ || isReadOnly()) {
        lastError_ = "Таблица открыта только для чтения";
        return false;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<dao::Bookmark> ids;
    for (int row : rows) {
        if (row < 0 || row >= count_)
            continue;
        const Block& held = block(row / kBlockRows);
        const std::size_t offset = static_cast<std::size_t>(row % kBlockRows);
        if (offset < held.rowIds.size())
            ids.push_back(held.rowIds[offset]);
    }
    if (ids.empty())
        return true;
    WriteLock lock;
    if (writeGuard_ && !(lock = writeGuard_(lastError_)))
        return false;
    position_ = -1;
    try {
        dao::DatabaseTransaction deletes(*database_);
        for (dao::Bookmark id : ids) {
            rows_->setBookmark(id);
            rows_->deleteRecord();
        }
        deletes.commit();
    } catch (const dao::DaoException& failure) {
        lastError_ = failure.description();
    }
    const std::string sort = sort_;
    const int sortColumn = sortColumn_;
    const bool ascending = sortAscending_;
    try {
        open(*database_, sql_, sort);
    } catch (const dao::DaoException& failure) {
        if (lastError_.empty())
            lastError_ = failure.description();
    }
    sortColumn_ = sortColumn;
    sortAscending_ = ascending;
    return lastError_.empty();
}

int TableRecordModel::rowOfKey(long key) {
    if (!rows_ || rows_->fieldIndex("nomer") < 0)
        return -1;
    position_ = -1;
    try {
        if (!rows_->findFirst("[nomer]=?", {dao::Variant(static_cast<std::int32_t>(key))}))
            return -1;
        return static_cast<int>(rows_->absolutePosition());
    } catch (const dao::DaoException&) {
        return -1;
    }
}

int TableRecordModel::cachedRows() const {
    int rows = 0;
    for (const auto& [index, block] : blocks_)
        rows += static_cast<int>(block.rowIds.size());
    return rows;
}

int TableRecordModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(count_);
}

int TableRecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QModelIndex TableRecordModel::index(int row, int column, const QModelIndex& parent) const {
    // As the base class does, without its two virtual calls for the sizes.
    if (parent.isValid() || row < 0 || row >= count_ || column < 0 || column >= columns_)
        return {};
    return createIndex(row, column);
}

const TableRecordModel::Block& TableRecordModel::block(int blockIndex) const {
    if (lastBlock_ && lastBlockIndex_ == blockIndex)
        return *lastBlock_; // used last: already first in ages_
    if (auto found = blocks_.find(blockIndex); found != blocks_.end()) {
        ages_.splice(ages_.begin(), ages_, found->second.age);
        lastBlockIndex_ = blockIndex;
        lastBlock_ = &found->second;
        return found->second;
    }
    // The block used longest ago makes room, its storage taken for the new one.
    lastBlock_ = nullptr;
    decltype(blocks_)::node_type node;
    while (static_cast<int>(blocks_.size()) >= kMaxBlocks) {
        node = blocks_.extract(ages_.back());
        ages_.pop_back();
    }
    if (node.empty())
        node = blocks_.extract(blocks_.emplace(blockIndex, Block()).first);
    node.key() = blockIndex;
    Block& fresh = node.mapped();
    fresh.cells.clear();
    fresh.rowIds.clear();
    const long first = static_cast<long>(blockIndex) * kBlockRows;
    const long last = std::min<long>(first + kBlockRows, count_);
    fresh.cells.reserve(static_cast<std::size_t>((last - first) * columns_));
    TextWriter texts(blockTexts_);
    try {
        if (first < last) {
            if (position_ >= 0 && position_ + 1 == first)
                rows_->moveNext();
            else
                rows_->setAbsolutePosition(first);
            position_ = first;
            for (long row = first; row < last && !rows_->isEOF(); ++row) {
                fresh.rowIds.push_back(rows_->bookmark());
                for (int column = 0; column < columns_; ++column) {
                    CellText& cell = fresh.cells.emplace_back();
                    cell.offset = static_cast<std::int32_t>(texts.size());
                    appendCellText(texts, rows_->value(column));
                    cell.size = static_cast<std::int32_t>(texts.size()) - cell.offset;
                    *texts.room(1) = u'\0'; // as every QString's data ends
                    texts.advance(1);
                }
                if (row + 1 < last) {
                    rows_->moveNext();
                    position_ = row + 1;
                }
            }
        }
    } catch (const dao::DaoException&) {
        // Rows deleted meanwhile read as empty.
        position_ = -1;
    }
    fresh.texts = QString(reinterpret_cast<const QChar*>(texts.data()), static_cast<qsizetype>(texts.size()));
    ages_.push_front(blockIndex);
    fresh.age = ages_.begin();
    lastBlockIndex_ = blockIndex;
    lastBlock_ = &blocks_.insert(std::move(node)).position->second;
    return *lastBlock_;
}

QString TableRecordModel::storedText(int row, int column) const {
    const Block& rows = block(row / kBlockRows);
    const std::size_t at = static_cast<std::size_t>(row % kBlockRows) * columns_ + column;
    if (at >= rows.cells.size())
        return QString();
    const CellText& cell = rows.cells[at];
    if (cell.size == 0)
        return emptyCellText();
    // A string of its own over the block's texts: it holds them while it
    // lives and copies them when it changes, as any shared QString.
    QString::DataPointer& whole = const_cast<QString&>(rows.texts).data_ptr();
    whole.d_ptr()->ref();
    return QString(QString::DataPointer(whole.d_ptr(), whole.data() + cell.offset, cell.size));
}

void TableRecordModel::dropBlocks() {
    blocks_.clear();
    lastBlock_ = nullptr;
    ages_.clear();
    position_ = -1;
}

QVariant TableRecordModel::data(const QModelIndex& index, int role) const {
    if (!rows_ || !index.isValid() || index.row() >= count_ || index.column() >= columns_)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        QString stored = storedText(index.row(), index.column());
        const ValueList& list = lists_[index.column()];
        if (list.empty())
            return variantOf(std::move(stored));
        return variantOf(QString::fromStdString(list.shownText(stored.toStdString())));
    }
    case Qt::EditRole:
        return variantOf(storedText(index.row(), index.column()));
    case Qt::ToolTipRole:
        return hints_[index.column()];
    default:
        return {};
    }
}

QVariant TableRecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < static_cast<int>(captions_.size())) {
        if (role == Qt::DisplayRole)
            return captions_[section];
        if (role == Qt::ToolTipRole)
            return hints_[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TableRecordModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && !isReadOnly() && !isColumnReadOnly(index.column()) &&
        !rows_->field(index.column()).isAutoIncrement())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TableRecordModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int row = index.row(), column = index.column();
    const Block& rows = block(row / kBlockRows);
    const std::size_t offset = static_cast<std::size_t>(row % kBlockRows);
    if (offset >= rows.rowIds.size())
        return false;
    const dao::Bookmark rowId = rows.rowIds[offset];
    const std::string text = value.toString().toStdString();
    lastError_.clear();
    WriteLock lock;
    if (writeGuard_ && !(lock = writeGuard_(lastError_))) {
        emit writeRefused(QString::fromStdString(lastError_));
        return false;
    }
    position_ = -1;
    try {
        rows_->setBookmark(rowId);
        rows_->edit();
        try {
            rows_->setValueFromText(column, text);
            rows_->update();
        } catch (...) {
            rows_->cancelUpdate();
            throw;
        }
    } catch (const dao::DaoException& failure) {
        lastError_ = failure.description();
        emit writeRefused(QString::fromStdString(lastError_));
        return false;
    }
    // The stored value may differ from the text (numbers, dates): read it again.
    const int blockIndex = row / kBlockRows;
    if (auto found = blocks_.find(blockIndex); found != blocks_.end()) {
        ages_.erase(found->second.age);
        blocks_.erase(found);
        lastBlock_ = nullptr;
    }
    emit dataChanged(index, index);
    return true;
}

void TableRecordModel::sortByColumn(int column) {
    const bool descending = sortColumn_ == column && sortAscending_;
    sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TableRecordModel::sort(int column, Qt::SortOrder order) {
    if (!database_ || !rows_ || column < 0 || column >= columns_)
        return;
    const dao::DataType type = rows_->field(column).type;
    if (type == dao::DataType::Memo || type == dao::DataType::LongBinary)
        return;
    const std::string name = fieldName(column);
    std::string quoted = "[";
    for (char c : name)
        quoted += c == ']' ? std::string("]]") : std::string(1, c);
    quoted += "]";
    try {
        open(*database_, sql_, quoted + (order == Qt::DescendingOrder ? " DESC" : ""));
        sortColumn_ = column;
        sortAscending_ = order == Qt::AscendingOrder;
    } catch (const dao::DaoException& failure) {
        lastError_ = failure.description();
        emit writeRefused(QString::fromStdString(lastError_));
    }
}

} // namespace pelta::results
