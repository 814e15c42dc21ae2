#pragma once
// DAO's workspace: the session that owns transactions over the databases opened
// in it. BeginTrans at level 0 starts "BEGIN IMMEDIATE" on each writable open
// database of the workspace; nested levels are savepoints. A database opened
// while a transaction is running joins at the next BeginTrans, or at once
// through enlist().

#include <vector>

#include "platform/dao/daoexception.h"

namespace pelta::dao {

class Connection;
class Database;

// 3034: commit or rollback without a transaction.
[[noreturn]] void throwNoTransaction();

class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The process-wide default workspace (DBEngine.Workspaces(0)).
    static Workspace& defaultWorkspace();

    void beginTrans();
    // Commits the innermost level; 3034 without a transaction.
    void commitTrans();
    // Rolls the innermost level back; 3034 without a transaction.
    void rollback();
    // Brings `database` of this workspace, opened while a transaction is
    // running, into every level still open, as DAO's workspace transaction
    // covers each of its databases: its writes then commit and roll back with
    // the level they are made in. Nothing outside a transaction, for a
    // read-only database or one already taking part.
    void enlist(Database& database);
    // Current nesting level (0 = no transaction).
    int transactionLevel() const { return level_; }

    // The open databases of this workspace.
    const std::vector<Database*>& databases() const { return databases_; }

private:
    friend class Database;
    void attachDatabase(Database* db);
    void detachDatabase(Database* db);
    // The open connections that take part in the current transaction level.
    std::vector<Connection*> connectionsAtLevel() const;

    std::vector<Database*> databases_;
    int level_ = 0;
};

// Writes that belong together: begins on construction (owner.beginTrans()),
// rolls back on destruction unless committed. The owner is a Workspace (every
// writable file of it) or a Database (that file alone, see DatabaseTransaction).
template <typename Owner> class TransactionOf {
public:
    explicit TransactionOf(Owner& owner) : owner_(owner) { owner_.beginTrans(); }
    ~TransactionOf() {
        if (!done_) {
            try {
                owner_.rollback();
            } catch (const DaoException&) {
                // the file has closed, which rolled back already
            }
        }
    }
    TransactionOf(const TransactionOf&) = delete;
    TransactionOf& operator=(const TransactionOf&) = delete;
    void commit() {
        owner_.commitTrans();
        done_ = true;
    }
    void rollback() {
        owner_.rollback();
        done_ = true;
    }

private:
    Owner& owner_;
    bool done_ = false;
};

using Transaction = TransactionOf<Workspace>;

} // namespace pelta::dao
