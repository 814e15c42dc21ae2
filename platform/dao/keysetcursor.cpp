// The keyset of a recordset over one table: its row ids (read page by page in
// row-id order, or at once in another order) and the batches of rows the moves
// reach.
#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/dao/readahead.h"
#include "platform/dao/recordsetimpl.h"

namespace pelta::dao {

// Opens the recordset in one of two ways. An ordered source gets its whole list of row ids at once
// through loadKeyset; a lazy one gets a prepared page statement and an empty list, which pages
// then extend in row-id order.
void Recordset::Impl::openKeyed() {
    // Markers of our own follow those of the source's values.
    const int first = static_cast<int>(translated.literals.size()) + 1;
    // The statements share marker numbers because each binds its own set. With two source values,
    // first is 3: the range statement uses ?3 and ?4, the single-row one ?3, and the page one ?3,
    // ?4 and ?5.
    loIndex = first;
    hiIndex = first + 1;
    oneIndex = first;
    afterIndex = first;
    maxIndex = first + 1;
    limitIndex = first + 2;
    // Without ORDER BY or LIMIT the keyset is read lazily in row-id order
    // (splitSingleTable said so). A fetch statement describes the fields; those
    // of batches are prepared when a move first needs them.
    if (!lazy) {
        // Column 0 of every fetch statement is the row id, so the fields are described from column
        // 1.
        describeColumns(rangeStatement(), 1);
        typeComputedColumnsByFirstRow();
        loadKeyset(std::string());
        return;
    }
    // A scan of a whole table reads its pages without indexes: in row-id
    // order, never sorted.
    const bool scan = (options & ScanTableOption) != 0 && !updatable;
    // The text is kept in the plan, the scan form apart from the ordinary one, so an open that
    // finds it there does not build it again.
    std::string& pageText = scan ? plan->scanPageSql : plan->valuesPageSql;
    if (pageText.empty())
        pageText = pageSql(true, scan);
    fetchPage = prepareOwn(pageText);
    describeColumns(fetchPage.get(), 1);
    typeComputedColumnsByFirstRow();
    // Until a page comes back full the keyset ends with the rows read, so the
    // highest row id is asked only then.
    maxId = std::numeric_limits<std::int64_t>::max();
    maxIdKnown = false;
    ids.clear();
    complete = false;
    positionsValid = false;
    invalidateCache();
    if (scan)
        return;
    // If SQLite has to sort to give row-id order, it would sort the matching rows again for every
    // page, so the whole keyset is read in one go. The answer is kept in the plan and asked once.
    if (plan->pageOrder == RecordsetPlan::PageOrder::Unknown)
        plan->pageOrder = pageSorts() ? RecordsetPlan::PageOrder::Sorted : RecordsetPlan::PageOrder::ByRowId;
    if (plan->pageOrder == RecordsetPlan::PageOrder::Sorted)
        completeKeyset();
}

// Has SQLite explain the page statement without running it, and looks for a sorting step in the
// detail text, the fourth column. valuesPageSql must be filled before the call.
bool Recordset::Impl::pageSorts() {
    claimConnection();
    sqlite3_stmt* raw = nullptr;
    const std::string sql = "EXPLAIN QUERY PLAN " + plan->valuesPageSql;
    const int rc = sqlite3_prepare_v2(conn->handle(), sql.c_str(), -1, &raw, nullptr);
    const StatementHandle s(raw);
    if (rc != SQLITE_OK)
        return false; // read page by page, as before
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const auto* detail = reinterpret_cast<const char*>(sqlite3_column_text(raw, 3));
        if (detail != nullptr && std::string_view(detail).find("TEMP B-TREE FOR ORDER BY") != std::string_view::npos)
            return true;
    }
    return false;
}

// Prepared at first use and then kept. The source's WHERE is left out on purpose of the keyset:
// membership was settled when the ids were read, so a row edited out of the condition is still
// fetched. Ids in the range but not in the keyset come back too, and loadBatch skips them.
sqlite3_stmt* Recordset::Impl::rangeStatement() {
    if (!fetchRange)
        fetchRange = prepareOwn("SELECT " + qualifier + ".rowid," + selectList + " FROM" + fromClause +
                                " WHERE " + qualifier + ".rowid BETWEEN ?" + std::to_string(loIndex) +
                                " AND ?" + std::to_string(hiIndex) + " ORDER BY " + qualifier + ".rowid");
    return fetchRange.get();
}

sqlite3_stmt* Recordset::Impl::oneStatement() {
    if (!fetchOne)
        fetchOne = prepareOwn("SELECT " + qualifier + ".rowid," + selectList + " FROM" + fromClause +
                              " WHERE " + qualifier + ".rowid = ?" + std::to_string(oneIndex));
    return fetchOne.get();
}

// Replaces the keyset with the ids of a single run of the source. A given orderOverride stands in
// for the whole of rest, its WHERE and LIMIT included, so it suits a recordset over a full table.
void Recordset::Impl::loadKeyset(const std::string& orderOverride) {
    claimConnection();
    std::string sql = "SELECT " + qualifier + ".rowid FROM" + fromClause;
    if (orderOverride.empty()) {
        sql += rest;
    } else {
        // Table-type recordset in index order.
        sql += " ORDER BY " + orderOverride;
    }
    OwnStatement keys = prepareOwn(sql);
    bindLiterals(keys.get(), translated, params);
    ids.clear();
    complete = true;
    int rc;
    while ((rc = sqlite3_step(keys.get())) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(keys.get(), 0));
    if (rc != SQLITE_DONE)
        throwSqlite(conn->handle(), rc, describe());
    positionsValid = false;
    invalidateCache();
}

// Grows the buffers and never shrinks them: 10 rows of 4 fields need 40 cells. Old values and
// presence flags stay in place, so the caller must reset the flags.
void Recordset::Impl::reserveCache(long rows) {
    const std::size_t need = static_cast<std::size_t>(rows) * fields.size();
    if (cache.size() < need)
        cache.resize(need);
    if (cachePresent.size() < static_cast<std::size_t>(rows))
        cachePresent.resize(static_cast<std::size_t>(rows));
}

// Fills the cache with the rows around position p, whose id must already be in ids; it does not
// read further pages of the keyset. It picks a range read or set reads by how the ids lie.
void Recordset::Impl::loadBatch(long p) {
    claimConnection();
    const long n = known();
    // A move next to the rows read continues their run and reads more rows
    // each time; a jump reads a few rows around its target.
    const bool follows = cacheCount > 0 && (p == cacheFirst + cacheCount || p == cacheFirst - 1);
    if (!follows)
        sequentialRun = 0;
    // The run adds up the rows loaded, so batches grow while moves stay adjacent: after a jump
    // that loads J rows, the next ones ask for J, 2J and 4J, up to kBatch.
    const long batch = std::clamp(sequentialRun, kJumpBatch, kBatch);
    long first = p;
    // Going back, the window ends at p: with p = 99 and a batch of 20 it covers 80 to 99. Near the
    // start it is cut at 0 and reaches past p instead.
    if (cacheCount > 0 && p < cacheFirst)
        first = std::max(0L, p - batch + 1); // moving backwards
    const long last = std::min(n, first + batch);
    const long size = last - first;
    const std::size_t cols = fields.size();
    reserveCache(size);
    // Cleared before reading, so a row that no longer exists yields no result and its slot stays
    // marked absent.
    std::fill(cachePresent.begin(), cachePresent.begin() + size, 0);
    sequentialRun += size;
    bool increasing = true;
    for (long i = first + 1; i < last && increasing; ++i)
        increasing = ids[static_cast<std::size_t>(i)] > ids[static_cast<std::size_t>(i - 1)];
    const std::int64_t lo = ids[static_cast<std::size_t>(first)];
    const std::int64_t hi = ids[static_cast<std::size_t>(last - 1)];
    // The range read pairs rows with ids in a single pass, which needs ascending ids. The limit on
    // the span keeps a few widely scattered ids from pulling in a great many rows between them.
    if (increasing && hi - lo < 4 * kBatch) {
        sqlite3_stmt* s = rangeStatement();
        StatementScope scope(s);
        bindLiterals(s, translated, params);
        sqlite3_bind_int64(s, loIndex, lo);
        sqlite3_bind_int64(s, hiIndex, hi);
        long j = first;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const std::int64_t id = sqlite3_column_int64(s, 0);
            // Both sides ascend, so they are merged. For keyset ids 10, 12, 15 a returned row 11
            // is skipped; if 12 is gone, row 15 moves j past it and slot 1 stays absent.
            while (j < last && ids[static_cast<std::size_t>(j)] < id)
                ++j;
            if (j >= last)
                break;
            if (ids[static_cast<std::size_t>(j)] != id)
                continue;
            const std::size_t slot = static_cast<std::size_t>(j - first);
            Variant* row = &cache[slot * cols];
            for (std::size_t c = 0; c < cols; ++c)
                readColumn(s, static_cast<int>(c + 1), readAs[c], row[c]);
            cachePresent[slot] = 1;
            ++j;
        }
        // SQLITE_ROW is accepted here because the loop may stop early, once the ids of the batch
        // are used up.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throwSqlite(conn->handle(), rc, describe());
    } else {
        // Rows in another order (ORDER BY, an index): by sets of row ids.
        if (!fetchSet) {
            std::string list;
            // One statement with kSetSize markers serves sets of every size; the last set may bind
            // fewer.
            for (int k = 0; k < kSetSize; ++k)
                list += (k ? ",?" : "?") + std::to_string(oneIndex + k);
            fetchSet = prepareOwn("SELECT " + qualifier + ".rowid," + selectList + " FROM" + fromClause +
                                  " WHERE " + qualifier + ".rowid IN (" + list + ")");
        }
        sqlite3_stmt* s = fetchSet.get();
        for (long from = first; from < last; from += kSetSize) {
            const long to = std::min(last, from + kSetSize);
            slotOf.clear();
            StatementScope scope(s);
            bindLiterals(s, translated, params);
            for (long j = from; j < to; ++j) {
                sqlite3_bind_int64(s, oneIndex + static_cast<int>(j - from),
                                   ids[static_cast<std::size_t>(j)]);
                // IN returns rows in no promised order, so the map leads each row id back to its
                // slot.
                slotOf.emplace(ids[static_cast<std::size_t>(j)], static_cast<std::size_t>(j - first));
            }
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                auto it = slotOf.find(sqlite3_column_int64(s, 0));
                // Passes over a row outside this set, whatever the markers not bound for a shorter
                // set may hold.
                if (it == slotOf.end())
                    continue;
                Variant* row = &cache[it->second * cols];
                for (std::size_t c = 0; c < cols; ++c)
                    readColumn(s, static_cast<int>(c + 1), readAs[c], row[c]);
                cachePresent[it->second] = 1;
            }
            if (rc != SQLITE_DONE)
                throwSqlite(conn->handle(), rc, describe());
        }
    }
    // The window counts positions, not rows found; cachePresent tells which of them hold values.
    cacheFirst = first;
    cacheCount = size;
}

// Reads one row afresh and makes it the whole cache. A row that is gone still counts as a cached
// position, marked absent. The run restarts at 1, so an adjacent move continues it with a small
// batch.
void Recordset::Impl::loadSingle(long p) {
    if (!keyed || !has(p))
        return;
    claimConnection();
    const std::size_t cols = fields.size();
    reserveCache(1);
    sqlite3_stmt* s = oneStatement();
    StatementScope scope(s);
    bindLiterals(s, translated, params);
    sqlite3_bind_int64(s, oneIndex, ids[static_cast<std::size_t>(p)]);
    const int rc = sqlite3_step(s);
    cachePresent[0] = 0;
    if (rc == SQLITE_ROW) {
        for (std::size_t c = 0; c < cols; ++c)
            readColumn(s, static_cast<int>(c + 1), readAs[c], cache[c]);
        cachePresent[0] = 1;
    } else if (rc != SQLITE_DONE) {
        throwSqlite(conn->handle(), rc, describe());
    }
    cacheFirst = p;
    cacheCount = 1;
    sequentialRun = 1;
}

// Builds the map from row id to position. The keyset must be complete first, or ids not yet read
// would seem missing; code that changes ids clears positionsValid so the map is rebuilt.
void Recordset::Impl::buildPositions() {
    if (!complete)
        completeKeyset();
    if (positionsValid)
        return;
    positionOf.clear();
    positionOf.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        positionOf.emplace(ids[i], static_cast<long>(i));
    positionsValid = true;
}

// Appends ids to pageIds but writes values from the start of the buffer, so a caller passing ids
// and cache gets a longer keyset and a cache holding just this page. It returns the last step code
// for the caller to judge, since it also runs as the read-ahead task.
int Recordset::Impl::readPage(std::int64_t after, std::vector<std::int64_t>& pageIds,
                              std::vector<Variant>& values) {
    sqlite3_stmt* s = fetchPage.get();
    StatementScope scope(s);
    bindLiterals(s, translated, params);
    sqlite3_bind_int64(s, afterIndex, after);
    sqlite3_bind_int64(s, maxIndex, maxId);
    sqlite3_bind_int64(s, limitIndex, kBatch);
    const std::size_t cols = fields.size();
    std::size_t row = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        pageIds.push_back(sqlite3_column_int64(s, 0));
        if (values.size() < (row + 1) * cols)
            values.resize((row + 1) * cols); // grown as rows come: most keysets of one row stay small
        Variant* rowValues = &values[row * cols];
        for (std::size_t c = 0; c < cols; ++c)
            readColumn(s, static_cast<int>(c + 1), readAs[c], rowValues[c]);
        ++row;
    }
    return rc;
}

// A page shorter than kBatch ends the keyset. A full one may have more behind it, so the highest
// row id is fixed now and rows added above it later are not followed. If the rows end exactly on a
// full page, the next page is empty, sets complete and leaves the cache as it was.
void Recordset::Impl::finishPage(long first, long got) {
    positionsValid = false;
    if (got < kBatch)
        complete = true;
    else
        fixMaxId();
    if (got > 0) {
        if (cachePresent.size() < static_cast<std::size_t>(got))
            cachePresent.resize(static_cast<std::size_t>(got));
        std::fill(cachePresent.begin(), cachePresent.begin() + got, 1);
        cacheFirst = first;
        cacheCount = got;
        sequentialRun = kBatch;
    }
}

void Recordset::Impl::pageForward() {
    claimConnection();
    const long first = known();
    const int rc = readPage(ids.empty() ? firstAfter : ids.back(), ids, cache);
    if (rc != SQLITE_DONE)
        throwSqlite(conn->handle(), rc, describe());
    finishPage(first, known() - first);
}

// Call before using the connection. It also drops a page asked ahead, so takePageAhead has to run
// before anything that claims the connection, or the page is read again.
void Recordset::Impl::claimConnection() {
    if (db != nullptr && db->turns_ != nullptr)
        db->turns_->awaitTurn();
    if (ahead)
        ahead->asked = false;
}

// Starts reading the next page for a read-only, forward-only recordset. maxId must be known,
// because the task binds it. The task fills the PageAhead buffers, not ids or cache, and uses this
// object, which must outlive it.
void Recordset::Impl::askPageAhead() {
    const bool forwardOnly = type == RecordsetType::ForwardOnly || (options & ForwardOnlyOption) != 0;
    if (!forwardOnly || updatable || complete || !maxIdKnown || ids.empty() || db == nullptr ||
        db->readAhead_ == nullptr)
        return;
    if (!ahead)
        ahead = std::make_unique<PageAhead>();
    ahead->asked = true;
    ahead->failed = false;
    ahead->after = ids.back();
    db->readAhead_->start([this] { readPageAhead(); });
}

void Recordset::Impl::readPageAhead() noexcept {
    PageAhead& page = *ahead;
    page.ids.clear();
    try {
        page.failed = readPage(page.after, page.ids, page.values) != SQLITE_DONE;
        // The change count and schema generation are noted with the page, so takePageAhead can
        // tell whether the connection changed anything after the read.
        page.changes = sqlite3_total_changes64(conn->handle());
        page.schemaGeneration = conn->schemaGeneration;
    } catch (...) {
        page.failed = true;
    }
}

bool Recordset::Impl::takePageAhead() {
    if (!ahead || !ahead->asked || db == nullptr || db->readAhead_ == nullptr)
        return false;
    // The task may still be filling the buffers, so nothing in them is looked at before it is
    // idle.
    db->readAhead_->awaitIdle();
    PageAhead& page = *ahead;
    page.asked = false;
    // A failed read, or one the connection may have changed since, is read
    // again by the caller, which reports what failed.
    if (page.failed || ids.empty() || page.after != ids.back() ||
        page.changes != sqlite3_total_changes64(conn->handle()) ||
        page.schemaGeneration != conn->schemaGeneration)
        return false;
    const long first = known();
    const long got = static_cast<long>(page.ids.size());
    ids.insert(ids.end(), page.ids.begin(), page.ids.end());
    // Swapping hands the old cache buffer to the next read ahead for reuse. The buffer may be
    // longer than the page; cacheCount bounds what counts.
    if (got > 0)
        cache.swap(page.values);
    finishPage(first, got);
    return true;
}

// Restricts a forward-only table scan to row ids first to last, both included, and starts it over.
// For other recordsets it returns false and changes nothing.
bool Recordset::Impl::keepRowIds(std::int64_t first, std::int64_t last) {
    const bool forwardOnly = type == RecordsetType::ForwardOnly || (options & ForwardOnlyOption) != 0;
    if (!keyed || !lazy || updatable || !forwardOnly || (options & ScanTableOption) == 0)
        return false;
    // A page asked ahead is of the rows before.
    if (ahead && ahead->asked && db != nullptr && db->readAhead_ != nullptr) {
        // The task binds maxId, so it must finish before the bounds change below.
        db->readAhead_->awaitIdle();
        ahead->asked = false;
    }
    claimConnection();
    // Must come before the narrowing: a later fixMaxId would otherwise replace the narrowed bound
    // with the table's highest id.
    fixMaxId();
    // Pages ask for ids above firstAfter, so 100 to 200 becomes above 99. The lowest 64-bit value
    // is kept as it is, since subtracting 1 would overflow.
    firstAfter = first == std::numeric_limits<std::int64_t>::min() ? first : first - 1;
    maxId = std::min(maxId, last);
    ids.clear();
    complete = last < first;
    positionsValid = false;
    invalidateCache();
    pos = has(0) ? 0 : -1;
    currentDeleted = false;
    return true;
}

std::string Recordset::Impl::pageSql(bool withValues, bool withoutIndexes) const {
    std::string sql = "SELECT " + qualifier + ".rowid" + (withValues ? "," + selectList : std::string()) +
                      " FROM" + fromClause + (withoutIndexes ? " NOT INDEXED" : "") + " WHERE " + qualifier +
                      ".rowid > ?" + std::to_string(afterIndex) + " AND " + qualifier + ".rowid <= ?" +
                      std::to_string(maxIndex);
    // The parentheses keep an OR inside the condition from escaping the row-id bounds; without
    // them, a = 1 OR b = 2 would return rows with b = 2 on every page.
    if (!whereCondition.empty())
        sql += " AND (" + whereCondition + ")";
    // The limit is bound: one statement serves pages of every size.
    return sql + " ORDER BY " + qualifier + ".rowid LIMIT ?" + std::to_string(limitIndex);
}

void Recordset::Impl::fixMaxId() {
    if (maxIdKnown)
        return;
    claimConnection();
    maxId = conn->queryInt("SELECT coalesce(max(rowid), 0) FROM " + quoteIdentifier(table));
    maxIdKnown = true;
}

// Appends up to limit further ids after the last one known and returns how many came. A limit of 0
// binds -1, which SQLite takes as no limit. Setting complete is left to the caller.
long Recordset::Impl::appendIds(long limit) {
    claimConnection();
    fixMaxId();
    OwnStatement s = prepareOwn(pageSql(false));
    bindLiterals(s.get(), translated, params);
    sqlite3_bind_int64(s.get(), afterIndex,
                       ids.empty() ? firstAfter : ids.back());
    sqlite3_bind_int64(s.get(), maxIndex, maxId);
    sqlite3_bind_int64(s.get(), limitIndex, limit > 0 ? limit : -1);
    long got = 0;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(s.get(), 0));
        ++got;
    }
    if (rc != SQLITE_DONE)
        throwSqlite(conn->handle(), rc, describe());
    positionsValid = false;
    return got;
}

// Fewer ids than asked for means the end: 60 of 100 completes the keyset, while exactly 100 leaves
// it open until the next call finds none. count must be above 0.
void Recordset::Impl::pageIds(long count) {
    if (appendIds(count) < count)
        complete = true;
}

void Recordset::Impl::completeKeyset() {
    claimConnection();
    fixMaxId();
    if (ids.empty() && whereCondition.empty()) {
        // All row ids of the table: SQLite may read them from its smallest index,
        // in that index's order, so they are put in row-id order here.
        OwnStatement s = prepareOwn("SELECT rowid FROM " + quoteIdentifier(table));
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const std::int64_t id = sqlite3_column_int64(s.get(), 0);
            // The statement has no bounds of its own, so those of keepRowIds and fixMaxId are
            // applied here.
            if (id > firstAfter && id <= maxId)
                ids.push_back(id);
        }
        if (rc != SQLITE_DONE)
            throwSqlite(conn->handle(), rc, describe());
        // Later code relies on ascending ids: paging continues from the last one, and loadBatch
        // can then read by range.
        if (!std::is_sorted(ids.begin(), ids.end()))
            std::sort(ids.begin(), ids.end());
        complete = true;
        positionsValid = false;
        invalidateCache();
        return;
    }
    // Ids go after those already read, so existing positions do not shift and the cached rows stay
    // valid.
    appendIds(0);
    complete = true;
}

} // namespace pelta::dao
