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
    static Workspace ws;
    return ws;
}

void Workspace::attachDatabase(Database* db) {
    if (std::find(databases_.begin(), databases_.end(), db) == databases_.end())
        databases_.push_back(db);
}

void Workspace::detachDatabase(Database* db) {
    databases_.erase(std::remove(databases_.begin(), databases_.end(), db), databases_.end());
}

void throwNoTransaction() {
    throw DaoException(
        jet::kNoTransaction,
        "You tried to commit or roll back a transaction without first beginning a transaction.");
}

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
            if (level_ == 0)
                c.exec("BEGIN IMMEDIATE");
            else
                c.exec("SAVEPOINT pelta_level" + std::to_string(newLevel));
            c.txDepth = newLevel;
            begun.push_back(&c);
        }
    } catch (const DaoException&) {
        for (Connection* c : begun) {
            try {
                if (level_ == 0)
                    c->exec("ROLLBACK");
                else
                    c->exec("ROLLBACK TO pelta_level" + std::to_string(newLevel) + "; RELEASE pelta_level" +
                            std::to_string(newLevel));
            } catch (const DaoException&) {
                // the connection rolls back when it closes
            }
            c->txDepth = level_;
        }
        throw;
    }
    level_ = newLevel;
}

void Workspace::commitTrans() {
    if (level_ == 0)
        throwNoTransaction();
    for (Database* db : databases_) {
        if (!db->isOpen())
            continue;
        Connection& c = db->connection();
        if (c.txDepth != level_)
            continue;
        if (level_ == 1) {
            c.persistCounters();
            c.exec("COMMIT");
        } else
            c.exec("RELEASE pelta_level" + std::to_string(level_));
        c.txDepth = level_ - 1;
        c.nextCounter.clear();
    }
    --level_;
}

void Workspace::rollback() {
    if (level_ == 0)
        throwNoTransaction();
    for (Database* db : databases_) {
        if (!db->isOpen())
            continue;
        Connection& c = db->connection();
        if (c.txDepth != level_)
            continue;
        if (level_ == 1) {
            c.exec("ROLLBACK");
            c.dirtyCounters.clear();
        } else {
            c.exec("ROLLBACK TO pelta_level" + std::to_string(level_) + "; RELEASE pelta_level" +
                   std::to_string(level_));
        }
        c.txDepth = level_ - 1;
        c.nextCounter.clear();
        c.schemaChanged();
    }
    --level_;
}

} // namespace pelta::dao
