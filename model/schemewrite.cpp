/*
 * Gathers in the constructor what a model write needs, in the order database, lock, transaction;
 * the first step that fails stores its message and returns, so the object tests false. Statements
 * then go through one counter and the model's beforeStatement hook, whether run as SQL or written
 * through a cursor. The other methods use the database pointer or the transaction unchecked, so
 * callers must test the object first.
 */
#include "model/schemewrite.h"

#include "dbaccess/dbfile.h"
#include "model/schememodel.h"

namespace pelta::model {

SchemeWrite::SchemeWrite(CSchemeModel& model, std::optional<ChangeKind> kind) : model_(model) {
    database_ = model.schemeDb ? model.schemeDb->GetDatabase() : nullptr;
    if (!database_) {
        error_ = "Схема не открыта";
        return;
    }
    if (database_->isReadOnly() || model.schemeDb->IsReadOnly()) {
        error_ = "Схема открыта только для чтения: " + database_->path();
        return;
    }
    SchemeLockFile& lockFile = model.lockFile();
    // A lock file left open by an earlier write is used again.
    if (!lockFile.IsOpen() && !lockFile.Open(database_->path())) {
        error_ = "Файл блокировки \"" + lockFile.path() + "\" не открывается: изменение не записано";
        return;
    }
    lock_ = lockFile.Lock(model.writeLockOptions, model.LockHolderText());
    if (!lock_) {
        const std::string holder = lockFile.Holder();
        error_ = "Схему \"" + database_->path() + "\" сейчас изменяет " +
                 (holder.empty() ? std::string("другая копия программы") : holder) +
                 ". Изменение не записано, повторите его позже.";
        return;
    }
    model.SyncLockFile();
    try {
        transaction_.emplace(*database_);
    } catch (const dao::DaoException& e) {
        // The lock is already held here and stays so until this object is destroyed.
        error_ = e.description();
        return;
    }
    // Comes last so that a write that could not begin leaves the model's former kind in place.
    if (kind)
        model.SetChangeKind(*kind);
}

SchemeWrite::~SchemeWrite() {
    // The transaction rolls back (when not committed) before the lock goes.
    transaction_.reset();
}

long SchemeWrite::execute(const dao::SqlText& statement) {
    // Raised before the hook and the run: the first statement is number 1, and one that throws is
    // still counted.
    ++statements_;
    if (model_.beforeStatement)
        model_.beforeStatement(statements_, statement);
    return database_->execute(statement);
}

void SchemeWrite::countRowWrite() {
    ++statements_;
    // A cursor write has no SQL text, so the hook gets an empty statement.
    if (model_.beforeStatement)
        model_.beforeStatement(statements_, dao::SqlText());
}

// Needs at least one entry in `set`; an empty `where` adds no condition, so every row of the table
// is changed.
long SchemeWrite::update(std::string_view table, const std::vector<ColumnValue>& set,
                         const std::vector<ColumnMatch>& where) {
    if (!hasTable(table))
        return 0;
    dao::SqlText statement("UPDATE ");
    statement.table(table).sql(" SET ");
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i)
            statement.sql(", ");
        statement.field(set[i].column).sql(" = ").value(set[i].value);
    }
    for (std::size_t i = 0; i < where.size(); ++i) {
        statement.sql(i ? " AND " : " WHERE ").field(where[i].column);
        // In SQL "= NULL" matches no row, hence the separate form.
        if (where[i].value)
            statement.sql(" = ").value(*where[i].value);
        else
            statement.sql(" IS NULL");
    }
    return execute(statement);
}

bool SchemeWrite::hasTable(std::string_view table) const {
    return database_->tableExists(table);
}

bool SchemeWrite::hasColumn(std::string_view table, std::string_view column) const {
    try {
        // Only whether the lookup throws matters; the resolved name is dropped.
        database_->resolveFieldName(table, column);
        return true;
    } catch (const dao::DaoException&) {
        return false;
    }
}

// The lock outlasts the commit, until the object goes.
void SchemeWrite::commit() {
    transaction_->commit();
}

} // namespace pelta::model
