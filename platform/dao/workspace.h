#pragma once
// DAO's workspace: the session that owns transactions over the databases opened
// in it. BeginTrans at level 0 starts "BEGIN IMMEDIATE" on each writable open
// database of the workspace; nested levels are savepoints. A database opened
// while a transaction is running joins at the next BeginTrans.

#include <vector>

#include "platform/dao/daoexception.h"

namespace pelta::dao {

class Database;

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
    // Current nesting level (0 = no transaction).
    int transactionLevel() const { return level_; }

    // The open databases of this workspace.
    const std::vector<Database*>& databases() const { return databases_; }

private:
    friend class Database;
    void attachDatabase(Database* db);
    void detachDatabase(Database* db);

    std::vector<Database*> databases_;
    int level_ = 0;
};

// Begins on construction, rolls back on destruction unless committed: the
// writes that belong together.
class Transaction {
public:
    explicit Transaction(Workspace& ws) : ws_(ws) { ws_.beginTrans(); }
    ~Transaction() {
        if (!done_) {
            try {
                ws_.rollback();
            } catch (const DaoException&) {
                // rolled back by the failure itself, or the connection has gone
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        ws_.commitTrans();
        done_ = true;
    }
    void rollback() {
        ws_.rollback();
        done_ = true;
    }

private:
    Workspace& ws_;
    bool done_ = false;
};

} // namespace pelta::dao
