/*
 * Opens a select, a table name or a stored query as a cursor over its rows. openSource() chooses
 * between two forms: a select from a single table is kept as a list of row ids whose values are
 * loaded in batches into a cache, and everything else is read whole into rows. pos is the current
 * place, from -1 before the first row to one past the last. Edits gather in buffer and dirty
 * between addNew() or edit() and update(). row_ is a shortcut to the values of the current row, so
 * calls that may move or reload rows clear it or set it anew.
 */
#include "platform/dao/recordset.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/dao/oledate.h"
#include "platform/dao/recordsetimpl.h"
#include "platform/text/utf8.h"

namespace pelta::dao {

bool Recordset::Impl::splitSingleTable(const std::string& sql) {
    // The connection keeps one plan for each SQL text, so opening the same text again skips the
    // splitting. A text that cannot be split is stored as well and is not tried a second time.
    plan = conn->recordsetPlan(sql);
    if (!plan) {
        auto made = std::make_shared<RecordsetPlan>();
        if (std::optional<SingleTableSelect> parts = splitSingleTableSelect(sql)) {
            RecordsetSplit& split = made->split;
            split.table = conn->findTable(parts->table);
            // A name findTable() does not know leaves the plan without a key, and openSource()
            // then reads the select as a snapshot.
            if (!split.table.empty()) {
                made->keyed = true;
                split.qualifier = parts->alias.empty() ? quoteIdentifier(split.table) : parts->alias;
                split.selectList = std::move(parts->selectList);
                split.fromClause = std::move(parts->fromClause);
                split.rest = std::move(parts->rest);
                split.lazy = !parts->ordered;
                split.whereCondition = std::move(parts->whereCondition);
            }
        }
        // Looked up again: finding the table may have dropped the plans.
        conn->recordsetPlan(sql) = made;
        plan = std::move(made);
    }
    if (!plan->keyed)
        return false;
    static_cast<RecordsetSplit&>(*this) = plan->split;
    return true;
}

void Recordset::Impl::describeColumns(sqlite3_stmt* s, int firstColumn) {
    // A plan that already knows the columns is copied, and only the edit buffers of this recordset
    // are made anew.
    if (plan && plan->described) {
        static_cast<RecordsetColumns&>(*this) = plan->columns;
        buffer.assign(fields.size(), Variant());
        dirty.assign(fields.size(), 0);
        return;
    }
    fields.clear();
    readAs.clear();
    originColumn.clear();
    defaultSql.clear();
    fieldByName.clear();
    fieldByExactName.clear();
    counterField = -1;
    const int n = sqlite3_column_count(s);
    const std::vector<Connection::ColumnInfo>* tableColumns = keyed ? &conn->columns(table) : nullptr;
    // Fields are numbered from zero whatever firstColumn is: with firstColumn 1, statement column
    // 1 becomes field 0.
    for (int i = firstColumn; i < n; ++i) {
        FieldDef f;
        f.name = sqlite3_column_name(s, i);
        const char* decl = sqlite3_column_decltype(s, i);
        const char* origin = sqlite3_column_origin_name(s, i);
        const char* originTable = sqlite3_column_table_name(s, i);
        if (decl)
            parseDeclaredType(decl, f);
        else
            f.type = DataType::Memo;
        std::string originName;
        // Only a column taken unchanged from the keyed table gets an origin name. An expression or
        // a column of another table keeps an empty one, which is how setValue() knows that it
        // cannot be written.
        if (keyed && origin && originTable && text::equalNoCase(originTable, table)) {
            originName = origin;
            for (const Connection::ColumnInfo& c : *tableColumns)
                if (c.name == originName) {
                    f.required = c.notNull;
                    f.validationRule = c.validationRule;
                    if (!c.defaultSql.empty()) {
                        f.defaultValue = defaultValueFromSql(c.defaultSql);
                        // The field is not in the list yet, so its own index is fields.size(). The
                        // vector grows only as far as the last column with a default, and the
                        // resize after the loop brings it to the full count.
                        defaultSql.resize(fields.size() + 1);
                        defaultSql[fields.size()] = c.defaultSql;
                    }
                    break;
                }
            f.sourceTable = table;
            if (!f.isAutoIncrement())
                f.attributes |= UpdatableField;
            else
                counterField = static_cast<int>(fields.size());
        } else if (originTable) {
            f.sourceTable = originTable;
        }
        f.ordinalPosition = static_cast<int>(fields.size());
        fieldByName.emplace(text::toUpper(f.name), static_cast<int>(fields.size()));
        fieldByExactName.emplace(f.name, static_cast<int>(fields.size()));
        readAs.push_back(readAsOf(f, decl != nullptr));
        originColumn.push_back(originName);
        fields.push_back(std::move(f));
    }
    buffer.assign(fields.size(), Variant());
    dirty.assign(fields.size(), 0);
    defaultSql.resize(fields.size());
    undeclared.clear();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (readAs[i] == ReadAs::Any)
            undeclared.push_back(i);
    // The undeclared columns have not been typed by a value yet, so each reuse of the plan starts
    // from what the statement itself declares.
    if (plan) {
        plan->columns = static_cast<const RecordsetColumns&>(*this);
        plan->described = true;
    }
}

// Runs the translated text once more and types the undeclared columns by the first row. The text
// is run as it stands, so statement column i is field i. An empty result leaves the types as they
// were described.
void Recordset::Impl::typeComputedColumnsByFirstRow() {
    if (undeclared.empty())
        return;
    OwnStatement s = prepareOwn(translated.sql);
    bindLiterals(s.get(), translated, params);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            throwSqlite(conn->handle(), rc, describe());
        return;
    }
    Variant v;
    for (std::size_t i : undeclared) {
        readColumn(s.get(), static_cast<int>(i), ReadAs::Any, v);
        typeByValue(i, v);
    }
}

// Evaluates the default of a column as a select of one value, so that a default of 5 runs as
// SELECT 5, and converts the result to the type of the field. A missing default, one that gives no
// row and one that fails with a DaoException all count as null, so addNew() can go on.
Variant Recordset::Impl::defaultOf(std::size_t i) {
    if (defaultSql[i].empty())
        return Variant::null();
    try {
        OwnStatement s = prepareOwn("SELECT " + defaultSql[i]);
        if (sqlite3_step(s.get()) != SQLITE_ROW)
            return Variant::null();
        Variant raw;
        readColumn(s.get(), 0, ReadAs::Any, raw);
        return convert(static_cast<int>(i), raw);
    } catch (const DaoException&) {
        return Variant::null();
    }
}

void Recordset::Impl::openSource() {
    conn = &database().connection();
    conn->trimCaches();
    std::string_view src = source;
    while (!src.empty() && isSpace(src.front()))
        src.remove_prefix(1);
    // The word has to end where the match ends: "SELECT*" and "SELECT [a]" match, while a table
    // named Selection does not and is looked up by its name.
    auto startsWith = [&](const char* w) {
        const std::size_t n = std::strlen(w);
        return src.size() >= n && text::equalNoCase(src.substr(0, n), w) &&
               (src.size() == n || !std::isalnum(static_cast<unsigned char>(src[n])));
    };
    std::string jet;
    if (startsWith("SELECT") || startsWith("PARAMETERS") || startsWith("TRANSFORM")) {
        jet = std::string(src);
    } else {
        // A table name (or a stored query).
        const std::string stored = conn->findTable(source);
        if (stored.empty()) {
            // Stored queries are searched only when no table has the name, so a table hides a
            // query of the same name. A query whose text is empty counts as not found.
            for (const QueryDef& q : database().queryDefs())
                if (text::equalNoCase(q.name, text::trim(source))) {
                    jet = q.sql;
                    break;
                }
            if (jet.empty())
                throw DaoException(jet::kTableNotFound,
                                   "Не найдена таблица или запрос '" + source + "' ('" + conn->path + "').");
        } else {
            jet = "SELECT * FROM [" + stored + "]";
        }
    }
    translated = conn->translate(jet);
    // SELECT ... INTO starts like a query but writes a table, so it is refused together with the
    // texts that are no select.
    if (!translated.isSelect || !translated.intoTable.empty())
        throw DaoException(jet::kOperationNotSupported,
                           "Текст не является запросом на выборку: '" + source + "'.");
    keyed = splitSingleTable(translated.sql);
    // Only a keyed set can be changed, because deleteRecord() and edit() address the row by its
    // id, which a snapshot does not have.
    updatable = keyed && !conn->readOnly && (options & ReadOnly) == 0 && type != RecordsetType::Snapshot &&
                type != RecordsetType::ForwardOnly;
    if (type == RecordsetType::Table && !keyed)
        throw DaoException(jet::kOperationNotSupported,
                           "Набору записей типа таблицы нужно имя таблицы ('" + source + "').");
    if (keyed)
        openKeyed();
    else
        openSnapshot();
    open = true;
    // Without rows pos is -1, and isBOF() and isEOF() then both give true.
    pos = has(0) ? 0 : -1;
    currentDeleted = false;
    mode = EditMode::None;
    noMatch = false;
}

// Reads the whole result into one flat array, row after row: with 3 columns the second row takes
// elements 3 to 5. The columns are described before the first step because readAs decides how each
// value is read.
void Recordset::Impl::openSnapshot() {
    OwnStatement s = prepareOwn(translated.sql);
    bindLiterals(s.get(), translated, params);
    describeColumns(s.get(), 0);
    rows.clear();
    const int n = columns();
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const std::size_t base = rows.size();
        rows.resize(base + static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            readColumn(s.get(), i, readAs[static_cast<std::size_t>(i)],
                       rows[base + static_cast<std::size_t>(i)]);
    }
    if (rc != SQLITE_DONE)
        throwSqlite(conn->handle(), rc, describe());
    const std::size_t width = fields.size();
    // An undeclared column takes its type from its first value that is not null, and a column that
    // is null in every row keeps the type it was described with. The step cannot be zero here,
    // since undeclared is empty when there are no fields.
    for (std::size_t i : undeclared)
        for (std::size_t base = 0; base < rows.size(); base += width)
            if (!rows[base + i].isNullish()) {
                typeByValue(i, rows[base + i]);
                break;
            }
}

// Gives the first value of the current row. A keyed row outside the cached range loads a batch
// first: with cacheFirst 100 and cacheCount 50, position 149 is slot 49, while position 150 loads.
// The pointer holds only until the cache or rows change.
const Variant* Recordset::Impl::currentRow() {
    requireCurrent();
    if (!keyed)
        return &rows[static_cast<std::size_t>(pos) * fields.size()];
    if (pos < cacheFirst || pos >= cacheFirst + cacheCount)
        loadBatch(pos);
    const std::size_t slot = static_cast<std::size_t>(pos - cacheFirst);
    // An id can outlive its row. A row that was deleted after the ids were listed has a slot but
    // no values, and is reported like a missing current record.
    if (!cachePresent[slot])
        throw DaoException(jet::kNoCurrentRecord, "Запись удалена (" + describe() + ").");
    return &cache[slot * fields.size()];
}

Recordset::Recordset(Database& db) : d_(std::make_unique<Impl>(db)) {
    db.recordsets_.push_back(this);
}

Recordset::~Recordset() {
    row_ = nullptr;
    close();
    // db is null once detachFromDatabase() has run, and the list of the database must not be
    // touched then.
    if (d_->db) {
        auto& list = d_->db->recordsets_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

bool Recordset::isOn(const Database& db) const {
    return d_->db == &db;
}

// Closes while the database is still attached, because close() claims the connection and drops the
// statements prepared on it.
void Recordset::detachFromDatabase() {
    row_ = nullptr;
    close();
    d_->db = nullptr;
}

void Recordset::open(std::string_view source, RecordsetType type, int options) {
    row_ = nullptr;
    open(source, Params{}, type, options);
}

void Recordset::open(const SqlText& source, RecordsetType type, int options) {
    row_ = nullptr;
    // The names are checked before the other open() closes anything, so when the check throws, the
    // source opened earlier stays open.
    Connection& c = d_->database().connection();
    const Connection::NamesCheckOnce once(c);
    c.checkNames(source);
    open(source.text(), source.params(), type, options);
}

void Recordset::open(std::string_view jetSql, const Params& params, RecordsetType type, int options) {
    row_ = nullptr;
    close();
    d_->source = std::string(jetSql);
    d_->params = params;
    d_->type = type;
    d_->options = options;
    // A failed open leaves the recordset closed, with nothing of an earlier source.
    UndoUnlessDone closeAgain([this] { close(); });
    const Connection::NamesCheckOnce once(d_->database().connection());
    d_->openSource();
    closeAgain.done();
}

// May run on a recordset that is already closed, since open() and the destructor call it without
// asking. source, params, type and options are kept, so sourceText() still answers afterwards.
void Recordset::close() {
    row_ = nullptr;
    Impl& d = *d_;
    // A page being read ahead uses the statements that go here.
    d.claimConnection();
    d.ahead.reset();
    d.open = false;
    d.keyed = false;
    d.updatable = false;
    d.fetchRange.reset();
    d.fetchOne.reset();
    d.fetchSet.reset();
    d.fetchPage.reset();
    d.plan.reset();
    d.writeStatements.clear();
    d.ids.clear();
    d.positionOf.clear();
    d.positionsValid = false;
    d.rows.clear();
    d.fields.clear();
    d.fieldByName.clear();
    d.fieldByExactName.clear();
    d.invalidateCache();
    d.pos = -1;
    d.mode = EditMode::None;
    d.indexName.clear();
    d.haveLastModified = false;
    d.table.clear();
}

bool Recordset::isOpen() const {
    return d_->open;
}
RecordsetType Recordset::type() const {
    return d_->type;
}
bool Recordset::canUpdate() const {
    return d_->open && d_->updatable;
}
const std::string& Recordset::tableName() const {
    return d_->table;
}
const std::string& Recordset::sourceText() const {
    return d_->source;
}

long Recordset::recordCount() const {
    row_ = nullptr;
    d_->requireOpen();
    return d_->count();
}

// Gives an upper limit for the number of rows without listing them all, or -1 when none is known.
// Snapshots and completely listed sets give their known count. Otherwise the limit comes from the
// range of the row ids: a first id of 10 and a maxId of 25 allow 16 rows, gaps included.
long Recordset::rowsAtMost() const {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    d.has(0);
    if (!d.keyed || d.complete)
        return d.known();
    if (!d.lazy || !d.maxIdKnown || d.ids.empty() || d.maxId < d.ids.front())
        return -1;
    // Row ids may be negative: the difference is taken unsigned.
    const std::uint64_t span =
        static_cast<std::uint64_t>(d.maxId) - static_cast<std::uint64_t>(d.ids.front());
    // The strict limit also leaves room for the 1 added below. Ids from -5 to 3 give a span of 8
    // and so at most 9 rows.
    if (span >= static_cast<std::uint64_t>(std::numeric_limits<long>::max()))
        return -1;
    return std::max(d.known(), static_cast<long>(span) + 1);
}

bool Recordset::isBOF() const {
    row_ = nullptr;
    d_->requireOpen();
    return d_->pos < 0 || !d_->has(0);
}

bool Recordset::keepRowIds(std::int64_t first, std::int64_t last) {
    row_ = nullptr;
    d_->requireOpen();
    return d_->keepRowIds(first, last);
}

bool Recordset::isEOF() const {
    Impl& d = *d_;
    // The usual case in a reading loop: a position among the known rows needs no fetch, and row_
    // stays as it is.
    if (d.open && d.pos >= 0 && d.pos < d.known())
        return false;
    row_ = nullptr;
    d.requireOpen();
    if (!d.has(0))
        return true;
    // A position of -1 in a set with rows lies before the first one, which is BOF and not EOF.
    return d.pos >= 0 && !d.has(d.pos);
}

void Recordset::moveFirst() {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (!d.has(0))
        d.throwNoCurrentRecord();
    d.pos = 0;
    d.currentDeleted = false;
    d.mode = EditMode::None;
}

void Recordset::moveLast() {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireScrollable();
    if (d.count() == 0)
        d.throwNoCurrentRecord();
    d.pos = d.count() - 1;
    d.currentDeleted = false;
    d.mode = EditMode::None;
    d.loadSingle(d.pos);
}

void Recordset::moveNext() {
    Impl& d = *d_;
    // Shortcut for a loop over rows already known, with no edit open and no deleted row to step
    // over. If the new row is in the cache, row_ points straight at its values; if not, it is null
    // and the next read goes through currentRow().
    if (d.open && d.mode == EditMode::None && !d.currentDeleted && d.pos >= 0 && d.pos + 1 < d.known()) {
        ++d.pos; // within the rows read so far
        const long slot = d.pos - d.cacheFirst;
        if (d.keyed && slot >= 0 && slot < d.cacheCount && d.cachePresent[static_cast<std::size_t>(slot)]) {
            row_ = &d.cache[static_cast<std::size_t>(slot) * d.fields.size()];
            rowFields_ = d.columns();
        } else {
            row_ = nullptr;
        }
        return;
    }
    row_ = nullptr;
    d.requireOpen();
    // Stepping off the last row is allowed and leaves pos one past the end, but a further call
    // throws. After the last row was deleted pos is past the end already, so with other rows left
    // the call does not throw and only ends the deleted state.
    if (!d.has(0) || (d.pos >= 0 && !d.has(d.pos) && !d.currentDeleted))
        d.throwNoCurrentRecord();
    if (d.currentDeleted)
        d.currentDeleted = false; // the row that followed the deleted one is already at pos
    else
        ++d.pos;
    if (!d.has(d.pos))
        d.pos = d.known();
    d.mode = EditMode::None;
}

void Recordset::movePrev() {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireScrollable();
    if (!d.has(0) || d.pos < 0)
        d.throwNoCurrentRecord();
    // After a delete pos stands on the following row, so one step back reaches the row before the
    // deleted one without the correction that moveNext() needs.
    d.currentDeleted = false;
    --d.pos;
    if (d.pos >= 0 && !d.has(d.pos))
        d.pos = d.count() - 1;
    d.mode = EditMode::None;
}

void Recordset::move(long rows) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (rows == 0)
        return;
    // After a delete the first step forward is already made: move(3) with the deleted row at
    // position 4 has two steps left and ends at position 6.
    if (d.currentDeleted && rows > 0) {
        d.currentDeleted = false;
        --rows;
    }
    d.currentDeleted = false;
    long target = d.pos + rows;
    // A target outside the set does not throw: it stops at -1 or one past the last row.
    if (target < 0)
        target = -1;
    else if (!d.has(target))
        target = d.known();
    d.pos = target;
    d.mode = EditMode::None;
}

long Recordset::absolutePosition() const {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    // After a delete pos names the following row, which is not current until the next move, so
    // there is no position to give.
    if (!d.has(d.pos) || d.currentDeleted)
        return -1;
    return d.pos;
}

void Recordset::setAbsolutePosition(long position) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    // Unlike move(), a position outside the set is an error here, and the current row stays where
    // it was.
    if (!d.has(position))
        throw DaoException(jet::kInvalidArgument, "Недопустимый аргумент: позиция " +
                                                      std::to_string(position) + " из " +
                                                      std::to_string(d.count()) + " (" + d.describe() + ").");
    d.pos = position;
    d.currentDeleted = false;
    d.mode = EditMode::None;
    d.loadJump(position);
}

int Recordset::fieldCount() const {
    d_->requireOpen();
    return d_->columns();
}

const FieldDef& Recordset::field(int index) const {
    d_->requireOpen();
    if (index < 0 || index >= d_->columns())
        throw DaoException(jet::kItemNotFound, "Элемент " + std::to_string(index) +
                                                   " не найден в этой коллекции (" + d_->describe() + ").");
    return d_->fields[static_cast<std::size_t>(index)];
}

int Recordset::fieldIndex(std::string_view name) const {
    // The name exactly as written is tried first, which saves building the trimmed upper-case key.
    // A name found in neither map gives -1, which requireField() turns into an exception.
    auto exact = d_->fieldByExactName.find(name);
    if (exact != d_->fieldByExactName.end())
        return exact->second;
    auto it = d_->fieldByName.find(text::toUpper(text::trim(name)));
    return it == d_->fieldByName.end() ? -1 : it->second;
}

int Recordset::requireField(std::string_view name) const {
    d_->requireOpen();
    const int i = fieldIndex(name);
    if (i < 0)
        throw DaoException(jet::kItemNotFound, "Элемент '" + std::string(name) +
                                                   "' не найден в этой коллекции (" + d_->describe() + ").");
    return i;
}

const Variant& Recordset::valueOfCurrentRow(int index) const {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (index < 0 || index >= d.columns())
        throw DaoException(jet::kItemNotFound, "Элемент " + std::to_string(index) +
                                                   " не найден в этой коллекции (" + d.describe() + ").");
    // During an edit or an addition the values come from buffer, so the caller reads back what
    // setValue() stored before update() has run.
    if (d.mode != EditMode::None)
        return d.buffer[static_cast<std::size_t>(index)];
    const Variant* row = d.currentRow();
    // Until the next call other than value or moveNext, the row stays where it is.
    row_ = row;
    rowFields_ = d.columns();
    return row[index];
}

void Recordset::setValue(int index, const Variant& v) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (index < 0 || index >= d.columns())
        throw DaoException(jet::kItemNotFound, "Элемент " + std::to_string(index) +
                                                   " не найден в этой коллекции (" + d.describe() + ").");
    if (d.mode == EditMode::None)
        throw DaoException(jet::kUpdateWithoutEdit,
                           "Сохранение или отмена изменений без AddNew или Edit (" + d.describe() + ").");
    const std::size_t i = static_cast<std::size_t>(index);
    // The counter is refused only while an existing row is edited; a new row may bring its own
    // value.
    if (d.originColumn[i].empty() || (index == d.counterField && d.mode == EditMode::InProgress))
        throw DaoException(jet::kFieldNotUpdatable,
                           "Поле '" + d.fields[i].name + "' нельзя изменить (" + d.describe() + ").");
    // Converted before the field is marked, so a conversion that throws leaves both the old value
    // and its mark.
    d.buffer[i] = d.convert(index, v);
    d.dirty[i] = 1;
}

void Recordset::setValueFromText(int index, std::string_view textValue) {
    row_ = nullptr;
    // An empty text means null here and not a string of length zero.
    if (textValue.empty())
        setValue(index, Variant::null());
    else
        setValue(index, Variant(textValue));
}

// pos is not moved, so after cancelUpdate() the row that was current before is current again.
void Recordset::addNew() {
    row_ = nullptr;
    Impl& d = *d_;
    d.checkEditable();
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        // Not marked as written: the file's own default applies on Update.
        if (d.defaultSql[i].empty())
            d.buffer[i].setNull();
        else
            d.buffer[i] = d.defaultOf(i);
        d.dirty[i] = 0;
    }
    d.mode = EditMode::Add;
}

void Recordset::edit() {
    row_ = nullptr;
    Impl& d = *d_;
    d.checkEditable();
    d.requireCurrent();
    d.loadSingle(d.pos); // edit what is stored now
    const Variant* row = d.currentRow();
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        d.buffer[i] = row[i];
        d.dirty[i] = 0;
    }
    d.editId = d.ids[static_cast<std::size_t>(d.pos)];
    // Set last, so that currentRow() throwing for a row deleted meanwhile leaves no edit open.
    d.mode = EditMode::InProgress;
}

void Recordset::update() {
    row_ = nullptr;
    d_->update();
}

void Recordset::cancelUpdate() {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (d.mode == EditMode::None)
        throw DaoException(jet::kUpdateWithoutEdit,
                           "Сохранение или отмена изменений без AddNew или Edit (" + d.describe() + ").");
    d.mode = EditMode::None;
    std::fill(d.dirty.begin(), d.dirty.end(), 0);
}

void Recordset::deleteRecord() {
    row_ = nullptr;
    Impl& d = *d_;
    d.checkEditable();
    d.requireCurrent();
    const std::int64_t id = d.ids[static_cast<std::size_t>(d.pos)];
    d.claimConnection();
    d.conn->endBulkInsert(); // with the table's triggers
    sqlite3_stmt* s = d.writeStatement("D", "DELETE FROM " + quoteIdentifier(d.table) + " WHERE rowid=?1");
    StatementScope scope(s);
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE)
        throwSqlite(d.conn->handle(), rc, d.describe());
    // The list changes only after the DELETE has succeeded. pos stays: deleting position 2 of 5
    // rows puts the former position 3 there, and currentDeleted tells the moves about it. Later
    // rows shift down by one, so the map of positions and the cache no longer fit.
    d.ids.erase(d.ids.begin() + d.pos);
    d.positionsValid = false;
    d.invalidateCache();
    d.currentDeleted = true;
    d.mode = EditMode::None;
    // The bookmark of a deleted row would lead nowhere, so lastModified() throws from now on.
    if (d.haveLastModified && d.lastModified == id)
        d.haveLastModified = false;
}

EditMode Recordset::editMode() const {
    return d_->mode;
}

Bookmark Recordset::bookmark() const {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireCurrent();
    // A row id stays right when rows before it are deleted. A snapshot has no ids and counts from
    // 1, so position 0 gives bookmark 1.
    return d.keyed ? d.ids[static_cast<std::size_t>(d.pos)] : d.pos + 1;
}

void Recordset::setBookmark(Bookmark bookmark) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    // Stays -1 for a row id that is not in the set, such as that of a deleted row, and for
    // snapshot bookmarks below 1 or past the end. The call then throws before pos is changed.
    long p = -1;
    if (d.keyed) {
        d.buildPositions();
        auto it = d.positionOf.find(bookmark);
        if (it != d.positionOf.end())
            p = it->second;
    } else if (bookmark >= 1 && d.has(static_cast<long>(bookmark - 1))) {
        p = static_cast<long>(bookmark - 1);
    }
    if (p < 0)
        throw DaoException(jet::kInvalidArgument, "Недопустимая закладка (" + d.describe() + ").");
    d.pos = p;
    d.currentDeleted = false;
    d.mode = EditMode::None;
    d.loadSingle(p);
}

Bookmark Recordset::lastModified() const {
    row_ = nullptr;
    d_->requireOpen();
    if (!d_->haveLastModified)
        throw DaoException(jet::kNoCurrentRecord,
                           "Нет текущей записи: ничего не изменялось (" + d_->describe() + ").");
    return d_->lastModified;
}

void Recordset::requery() {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    // These are copies because open() closes the recordset and overwrites the members while it
    // still uses its arguments.
    const std::string source = d.source;
    const Params params = d.params;
    const std::string index = d.indexName;
    open(source, params, d.type, d.options);
    // close() has cleared the index name, so the index is set again, which also puts the new rows
    // back into its order.
    if (!index.empty())
        setIndex(index);
}

std::vector<IndexDef> Recordset::indexes() const {
    row_ = nullptr;
    d_->requireOpen();
    if (!d_->keyed)
        return {};
    return d_->database().tableDef(d_->table).indexes;
}

void Recordset::setIndex(std::string_view indexName) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    if (d.type != RecordsetType::Table)
        throw DaoException(jet::kOperationNotSupported,
                           "Операция не поддерживается для этого типа объекта (индекс для '" + d.describe() +
                               "').");
    const TableDef def = d.database().tableDef(d.table);
    const IndexDef* index = def.index(indexName);
    if (!index)
        throw DaoException(jet::kIndexNotFound, "'" + std::string(indexName) +
                                                    "' не является индексом этой таблицы ('" + d.table +
                                                    "').");
    // A copy, since def ends with this call while seek() needs the index fields later.
    d.currentIndex = *index;
    d.indexName = index->name;
    // For an index on a and on b descending, the order is a, b DESC and then rowid, with each name
    // quoted and qualified.
    std::string order;
    for (const IndexField& f : index->fields) {
        if (!order.empty())
            order += ", ";
        order += d.qualifier + "." + quoteIdentifier(f.name) + (f.descending ? " DESC" : "");
    }
    // The rowid at the end settles the order of rows with equal keys.
    d.loadKeyset(order + ", " + d.qualifier + ".rowid");
    d.pos = d.count() > 0 ? 0 : -1;
    d.currentDeleted = false;
}

const std::string& Recordset::index() const {
    return d_->indexName;
}

bool Recordset::seek(std::string_view op, const std::vector<Variant>& keys) {
    static const std::pair<const char*, SeekComparison> forms[] = {{"=", SeekComparison::Equal},
                                                                   {"<", SeekComparison::Less},
                                                                   {"<=", SeekComparison::LessOrEqual},
                                                                   {">", SeekComparison::Greater},
                                                                   {">=", SeekComparison::GreaterOrEqual}};
    const std::string_view o = text::trim(op);
    for (const auto& [text, comparison] : forms)
        if (o == text)
            return seek(comparison, keys);
    throw DaoException(jet::kInvalidArgument,
                       "Недопустимый аргумент: сравнение при поиске '" + std::string(o) + "'.");
}

bool Recordset::seek(SeekComparison comparison, const std::vector<Variant>& keys) {
    row_ = nullptr;
    Impl& d = *d_;
    d.requireOpen();
    d.claimConnection();
    if (d.indexName.empty())
        throw DaoException(jet::kOperationNotSupported,
                           "Операция не поддерживается: нет текущего индекса (" + d.describe() + ").");
    const char* o = comparison == SeekComparison::Equal         ? "="
                    : comparison == SeekComparison::Less        ? "<"
                    : comparison == SeekComparison::LessOrEqual ? "<="
                    : comparison == SeekComparison::Greater     ? ">"
                                                                : ">=";
    // Fewer keys than index fields compare only the leading fields, and surplus keys are ignored:
    // an index on a, b and c with two keys is searched by a and b.
    const std::size_t k = std::min(keys.size(), d.currentIndex.fields.size());
    if (k == 0)
        throw DaoException(jet::kInvalidArgument, "Недопустимый аргумент: поиск без значений ключа.");
    // The keyset is in index order: the first (or, for < and <=, the last) row that satisfies the comparison.
    std::string cols, marks, order;
    // Builds one comparison of row values: the fields a and b with "=" give (a, b) = (?1, ?2),
    // with the names quoted.
    for (std::size_t i = 0; i < k; ++i) {
        cols += (i ? ", " : "") + quoteIdentifier(d.currentIndex.fields[i].name);
        marks += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    std::string sql = "SELECT rowid FROM " + quoteIdentifier(d.table) + " WHERE (" + cols + ") " +
                      std::string(o) + " (" + marks + ")";
    OwnStatement s = d.prepareOwn(sql);
    std::vector<Variant> values; // bound without copying: they must live until the steps are done
    values.reserve(k);
    for (std::size_t i = 0; i < k; ++i) {
        const int fi = fieldIndex(d.currentIndex.fields[i].name);
        // A key is converted to the type of its field, so that it compares like the stored values.
        // When the select list does not contain the field, the key is bound as given.
        values.push_back(fi >= 0 ? d.convert(fi, keys[i]) : keys[i]);
        bindVariant(s.get(), static_cast<int>(i + 1), values.back());
    }
    d.buildPositions();
    // The statement has no ORDER BY, so each hit is judged by its position in the keyset and rows
    // outside the set are passed over. For hits at 7, 3 and 5, ">" takes 3 and "<" takes 7.
    long best = -1;
    const bool backwards = comparison == SeekComparison::Less || comparison == SeekComparison::LessOrEqual;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        auto it = d.positionOf.find(sqlite3_column_int64(s.get(), 0));
        if (it == d.positionOf.end())
            continue;
        if (best < 0 || (backwards ? it->second > best : it->second < best))
            best = it->second;
    }
    if (rc != SQLITE_DONE)
        throwSqlite(d.conn->handle(), rc, d.describe());
    d.noMatch = best < 0;
    d.currentDeleted = false;
    d.mode = EditMode::None;
    // A search without a match loses the old position: pos goes past the end and isEOF() gives
    // true.
    d.pos = best < 0 ? d.count() : best;
    if (best >= 0)
        d.loadSingle(best);
    return !d.noMatch;
}

bool Recordset::Impl::find(FindKind kind, std::string_view criteria, const Params& params) {
    Impl& d = *this;
    d.requireOpen();
    if (!d.keyed)
        throw DaoException(jet::kOperationNotSupported,
                           "Операция не поддерживается для этого типа объекта (поиск в '" + d.describe() +
                               "').");
    d.claimConnection();
    const TranslatedSql crit = d.conn->translateIn(criteria, {d.table});
    // The criteria are placed between parentheses in the text below, so they must be one complete
    // expression by themselves, or the meaning of the whole statement would change.
    requireStandaloneExpression(crit.sql);
    // The condition of the recordset itself is not repeated here. Rows that it excludes may be
    // returned, but they have no entry in positionOf and are skipped.
    const std::string sql =
        "SELECT " + d.qualifier + ".rowid FROM" + d.fromClause + " WHERE (" + crit.sql + ")";
    OwnStatement s = d.prepareOwn(sql);
    d.bindLiterals(s.get(), crit, params);
    d.buildPositions();
    // After a delete the row now at pos has not been visited, and Next has to be able to return
    // it: with pos 4 current becomes 3, so position 4 qualifies.
    const long current = d.currentDeleted ? d.pos - 1 : d.pos;
    long best = -1;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        auto it = d.positionOf.find(sqlite3_column_int64(s.get(), 0));
        if (it == d.positionOf.end())
            continue;
        const long p = it->second;
        // Hits arrive in no fixed order, so the best one is kept. With hits at 9, 2 and 6 and
        // current 4, First and Prev take 2, Next takes 6 and Last takes 9.
        switch (kind) {
        case FindKind::First:
            if (best < 0 || p < best)
                best = p;
            break;
        case FindKind::Last:
            if (p > best)
                best = p;
            break;
        case FindKind::Next:
            if (p > current && (best < 0 || p < best))
                best = p;
            break;
        case FindKind::Prev:
            if (p < current && p > best)
                best = p;
            break;
        }
    }
    if (rc != SQLITE_DONE)
        throwSqlite(d.conn->handle(), rc, d.describe());
    // Unlike seek(), a search without a match leaves the current row and an open edit as they
    // were.
    d.noMatch = best < 0;
    if (best >= 0) {
        d.pos = best;
        d.currentDeleted = false;
        d.mode = EditMode::None;
        d.loadSingle(best);
    }
    return best >= 0;
}

bool Recordset::findFirst(std::string_view criteria, const Params& params) {
    row_ = nullptr;
    return d_->find(Impl::FindKind::First, criteria, params);
}
bool Recordset::findLast(std::string_view criteria, const Params& params) {
    row_ = nullptr;
    return d_->find(Impl::FindKind::Last, criteria, params);
}
bool Recordset::findNext(std::string_view criteria, const Params& params) {
    row_ = nullptr;
    return d_->find(Impl::FindKind::Next, criteria, params);
}
bool Recordset::findPrev(std::string_view criteria, const Params& params) {
    row_ = nullptr;
    return d_->find(Impl::FindKind::Prev, criteria, params);
}
// Tells about the latest seek or find. The moves leave it alone, and opening a source sets it back
// to false.
bool Recordset::noMatch() const {
    return d_->noMatch;
}

} // namespace pelta::dao
