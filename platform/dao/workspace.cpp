/*
 * Runs one transaction, with nested levels, over the databases attached to a workspace. level_ is
 * the workspace's depth and each connection keeps its own txDepth; a connection takes part in a
 * level only while the two are equal. beginTrans() and enlist() raise a connection to the current
 * depth, and commitTrans() and rollback() lower by one those that connectionsAtLevel() finds.
 * Level 1 is a real SQLite transaction, deeper levels are savepoints named after their number.
 */
#include "platform/dao/workspace.h"

#include <algorithm>

#include "platform/dao/connection.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"

namespace pelta::dao {

Workspace::Workspace() = default;

Workspace::~Workspace() {
    // Databases outliving their workspace close on their own; they only lose the link.
    const std::vector<Database*> open = databases_; // close() takes each out of the list
    for (Database* db : open)
        db->close();
}

Workspace& Workspace::defaultWorkspace() {
    // Built on the first call and destroyed at process exit, where the destructor closes the
    // databases still attached.
    static Workspace ws;
    return ws;
}

// Attaching a database again changes nothing. The list holds plain pointers, so a database must be
// detached before it goes away.
void Workspace::attachDatabase(Database* db) {
    if (std::find(databases_.begin(), databases_.end(), db) == databases_.end())
        databases_.push_back(db);
}

void Workspace::detachDatabase(Database* db) {
    databases_.erase(std::remove(databases_.begin(), databases_.end(), db), databases_.end());
}

namespace {

// The savepoint of nested transaction level `level`.
std::string savepoint(int level) {
    // Numbers start at 2 ("pelta_level2"), since level 1 is the transaction itself.
    return "pelta_level" + std::to_string(level);
}

// Undoes nested transaction level `level` and ends it.
std::string rollbackToSavepoint(int level) {
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it, so
    // SQLite's nesting matches txDepth again.
    return "ROLLBACK TO " + savepoint(level) + "; RELEASE " + savepoint(level);
}

} // namespace

void throwNoTransaction() {
    throw DaoException(jet::kNoTransaction,
                       "Попытка зафиксировать или откатить транзакцию, которая не была начата.");
}

// Begins the new level on all participating connections or on none: level_ changes only after the
// loop, and a failure undoes those already begun.
void Workspace::beginTrans() {
    const int newLevel = level_ + 1;
    std::vector<Connection*> begun;
    try {
        for (Database* db : databases_) {
            if (!db->isOpen() || db->isReadOnly())
                continue;
            Connection& c = db->connection();
            if (c.txDepth != level_)
                continue; // opened during an outer level: not part of it
            // IMMEDIATE takes the write lock now, so a file locked by another writer fails here
            // and not at a later write.
            if (level_ == 0)
                c.exec("BEGIN IMMEDIATE");
            else
                c.exec("SAVEPOINT " + savepoint(newLevel));
            c.txDepth = newLevel;
            begun.push_back(&c);
        }
    } catch (const DaoException&) {
        // The connection that failed is not in `begun` and its txDepth was never raised. level_
        // still has its old value, so the same test picks the matching undo.
        for (Connection* c : begun) {
            try {
                if (level_ == 0)
                    c->exec("ROLLBACK");
                else
                    c->exec(rollbackToSavepoint(newLevel));
            } catch (const DaoException&) {
                // the connection rolls back when it closes
            }
            c->txDepth = level_;
        }
        throw;
    }
    level_ = newLevel;
}

void Workspace::enlist(Database& database) {
    if (level_ == 0 || !database.isOpen() || database.isReadOnly() || &database.workspace() != this)
        return;
    Connection& c = database.connection();
    if (c.txDepth != 0)
        return;
    c.exec("BEGIN IMMEDIATE");
    try {
        // Rebuilds the savepoints the other connections have: at level 3 this is BEGIN,
        // pelta_level2, pelta_level3. Later RELEASE and ROLLBACK TO statements find them by name.
        for (int level = 2; level <= level_; ++level)
            c.exec("SAVEPOINT " + savepoint(level));
    } catch (const DaoException&) {
        try {
            // Ends the savepoints made so far as well. txDepth is still 0, so the database counts
            // as not enlisted.
            c.exec("ROLLBACK");
        } catch (const DaoException&) {
            // the connection rolls back when it closes
        }
        throw;
    }
    c.txDepth = level_;
}

// Callers check for level 0 first; there the test would match idle connections with no transaction
// to end.
std::vector<Connection*> Workspace::connectionsAtLevel() const {
    std::vector<Connection*> connections;
    for (Database* db : databases_) {
        if (db->isOpen() && db->connection().txDepth == level_)
            connections.push_back(&db->connection());
    }
    return connections;
}

void Workspace::commitTrans() {
    if (level_ == 0)
        throwNoTransaction();
    for (Connection* c : connectionsAtLevel()) {
        // Only level 1 writes to the file for good. RELEASE merges a nested level into the one
        // around it, whose rollback still undoes it.
        if (level_ == 1) {
            c->beforeCommit();
            c->exec("COMMIT");
        } else
            c->exec("RELEASE " + savepoint(level_));
        // Lowered right after this connection's own statement, so if a later one throws, a
        // following rollback() picks only the connections still at this level.
        c->txDepth = level_ - 1;
        c->nextCounter.clear();
    }
    --level_;
}

void Workspace::rollback() {
    if (level_ == 0)
        throwNoTransaction();
    for (Connection* c : connectionsAtLevel()) {
        // What is noted for the commit is dropped only with the whole transaction; a nested
        // rollback leaves it for the outer level.
        if (level_ == 1) {
            c->exec("ROLLBACK");
            c->dirtyCounters.clear();
            c->tablesDeletedAtCommit.clear();
        } else
            c->exec(rollbackToSavepoint(level_));
        c->txDepth = level_ - 1;
        c->nextCounter.clear();
        // SQLite rolls back table definitions along with data, so a rollback, unlike a commit, can
        // change the schema.
        c->schemaChanged();
    }
    --level_;
}

} // namespace pelta::dao
