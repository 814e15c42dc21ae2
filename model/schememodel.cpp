/*
 * Builds the SELECT statements that restrict a table to one owner's rows, manages which graph is
 * shown and which are kept, and runs database writes with one way of reporting failure. RunWrite
 * and RunWriteBatch both end in CommitWrite, which opens a SchemeWrite, commits it if the body
 * succeeds, and otherwise passes the reason to Refuse. While a batch runs, batchWrite points at
 * its open write: nested calls reuse that write, and their refusals are held back in batchRefusal
 * until the batch has ended.
 */
#include "model/schememodel.h"

#include "dbaccess/dbfile.h"
#include "model/lockholder.h"
#include "model/networktables.h"
#include "model/tablescan.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/prompt/prompter.h"

#include <unistd.h>

#include "dbaccess/appservices.h"

namespace pelta::model {

dao::SqlText selectColumns(std::string_view table, std::span<const std::string> columns) {
    dao::SqlText statement("SELECT ");
    if (columns.empty())
        statement.sql("*");
    // The separator goes before every column but the first, so columns a and b give "a, b" with
    // nothing trailing.
    for (std::size_t i = 0; i < columns.size(); ++i)
        statement.sql(i ? ", " : "").field(columns[i]);
    statement.sql(" FROM ").table(table);
    return statement;
}

dao::SqlText selectBySubnet(std::string_view table, const ElementRecord* subnet,
                            std::span<const std::string> columns) {
    dao::SqlText statement = selectColumns(table, columns);
    if (subnet) {
        statement.sql(" WHERE (").field("kod_p").sql(" = ").value(subnet->key.kod);
        statement.sql(" AND ").field("uzel_p").sql(" = ").value(subnet->key.uzel).sql(")");
    } else {
        // AND binds tighter than OR, so a row matches when both owner columns are Null or both are
        // empty strings, not one of each. The outer parentheses keep the OR together if a caller
        // appends a further condition.
        statement.sql(" WHERE (").field("kod_p").sql(" IS NULL AND ").field("uzel_p").sql(" IS NULL OR ");
        statement.field("kod_p").sql(" = ").value(std::string()).sql(" AND ").field("uzel_p").sql(" = ");
        statement.value(std::string()).sql(")");
    }
    return statement;
}

bool isOwnerKey(const ElementRecord* owner, const NodeKey& key) {
    if (!owner)
        return key.kod.empty() && key.uzel.empty() && key.kind == kCommonPipe;
    return key.kod == owner->key.kod && key.uzel == owner->key.uzel && key.kind == owner->key.kind;
}

CSchemeModel::CSchemeModel() = default;

CSchemeModel::~CSchemeModel() {
    // The inner graph's records may point at nothing of the whole graph, but the
    // additional schemes may still look into this model: drop them first.
    additionalSchemes.clear();
    // The shown graph is a plain pointer into one of the two owned graphs, so it is cleared before
    // they are destroyed.
    graph = nullptr;
    innerGraph_.reset();
    wholeGraph_.reset();
}

bool CSchemeModel::FreeNetwork() {
    // The inner graph is released only while it is the one shown; the shown pointer is cleared in
    // either case.
    if (currentSubnet && graph && graph == innerGraph_.get())
        innerGraph_.reset();
    graph = nullptr;
    return true;
}

bool CSchemeModel::DeleteSecondGraph() {
    // Without this the shown pointer would dangle when the whole graph is the one on display.
    if (graph == wholeGraph_.get())
        graph = nullptr;
    wholeGraph_.reset();
    return true;
}

void CSchemeModel::SetChangeKind(ChangeKind kind) {
    changeKind = kind;
    lastLinkDeleted = kind == ChangeKind::DeleteLink ? 1 : 0;
}

void CSchemeModel::ClearChangeFlag() {
    lastLinkDeleted = 0;
}

bool CSchemeModel::SyncLockFile() {
    return lockFile_.Sync();
}

std::vector<SchemeTreeBranch> CSchemeModel::SchemeTreeBranches() const {
    std::vector<SchemeTreeBranch> branches;
    if (sourceCodes.empty()) {
        for (const auto& [scheme, source] : schemeSource)
            branches.push_back({scheme, {}});
        return branches;
    }
    for (const std::string& source : sourceCodes) {
        SchemeTreeBranch branch{source, {}};
        // A scheme whose source is not among sourceCodes appears under no branch; a source without
        // schemes still gets an empty one.
        for (const auto& [scheme, itsSource] : schemeSource)
            if (itsSource == source)
                branch.children.push_back(scheme);
        branches.push_back(std::move(branch));
    }
    return branches;
}

std::string CSchemeModel::LockHolderText() const {
    return lockHolderText();
}

prompt::Prompter& CSchemeModel::Prompter() const {
    return prompter ? *prompter : prompt::prompter();
}

bool CSchemeModel::Refuse(const std::string& message) {
    lastError = message;
    if (batchWrite) { // told after the batch rolls back
        // Only the first refusal of a batch is kept, while lastError holds the latest.
        if (batchRefusal.empty())
            batchRefusal = message;
        return false;
    }
    Prompter().messageBox(message, "pelta", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
    return false;
}

namespace {

// Runs `body`; why it failed, empty when it did not.
template <class Body> std::string failureOf(const std::string& what, Body&& body) {
    // Only these two exception types become text; others pass through to the caller. The ": "
    // makes the result non-empty even when the exception carries no text, so a failure can't be
    // taken for success.
    try {
        body();
        return {};
    } catch (const WriteRefused& e) {
        return what + ": " + e.what();
    } catch (const dao::DaoException& e) {
        return what + ": " + e.description();
    }
}

} // namespace

bool CSchemeModel::CommitWrite(const std::string& what, std::optional<ChangeKind> kind,
                               const std::function<std::string(SchemeWrite&)>& body) {
    std::string failure;
    {
        SchemeWrite write(*this, kind);
        if (!write) {
            failure = write.error();
        } else {
            std::string refused;
            failure = failureOf(what, [&] {
                // A returned reason skips the commit, and an exception from commit itself is
                // reported like one from the body.
                refused = body(write);
                if (refused.empty())
                    write.commit();
            });
            if (failure.empty())
                failure = refused;
        }
    } // rolled back and unlocked before the user is told
    if (!failure.empty())
        return Refuse(failure);
    lastError.clear();
    return true;
}

bool CSchemeModel::RunWrite(const std::string& what, std::optional<ChangeKind> kind,
                            const std::function<void(SchemeWrite&)>& body) {
    // Inside a batch `kind` is not used, since the shared write was already begun with the batch's
    // own.
    if (batchWrite) { // a failure is kept; the batch then rolls back
        const std::string failure = failureOf(what, [&] { body(*batchWrite); });
        return failure.empty() || Refuse(failure);
    }
    return CommitWrite(what, kind, [&](SchemeWrite& write) {
        body(write);
        return std::string();
    });
}

bool CSchemeModel::RunWriteBatch(const std::string& what, std::optional<ChangeKind> kind,
                                 const std::function<bool()>& body) {
    // A nested batch joins the outer one, which alone commits.
    if (batchWrite)
        return body();
    return CommitWrite(what, kind, [&](SchemeWrite& write) {
        // Clears batchWrite when the body ends, even by an exception. This happens before
        // CommitWrite calls Refuse, so the final message is shown rather than held back as another
        // batch refusal.
        struct Batch {
            CSchemeModel& model;
            ~Batch() { model.batchWrite = nullptr; }
        } batch{*this};
        batchWrite = &write;
        batchRefusal.clear();
        // A recorded refusal prevents the commit even if the body ignored it and returned true.
        if (body() && batchRefusal.empty())
            return std::string();
        return batchRefusal.empty() ? what : what + ": " + batchRefusal;
    });
}

bool CSchemeModel::IsSchemeShown(const std::string& code) const {
    auto it = schemeShown.find(code);
    return it != schemeShown.end() && it->second != 0;
}

// With an average span of 8 and no map, 4 nodes count as detailed and 5 do not; a span of exactly
// 10 does not pass the first test.
bool CSchemeModel::IsDetailed(bool geobaseLoaded) const {
    if (averageSpan > 10.0)
        return true;
    if (averageSpan == 0.0 && geobaseLoaded)
        return true;
    if (mapShown)
        return true;
    return graph && graph->nodes().size() < 5;
}

bool CSchemeModel::LoadGeobaseNames() {
    if (!graph || psDatabasePath.empty())
        return true;
    // Kinds are tried from 1 upwards until one has no geobase table, so the numbering must have no
    // gaps.
    for (int code = 1; !geobaseTableForKind(code).empty(); ++code) {
        // Read-only and in its own journal mode: reading the names changes no byte of the file.
        dao::Database ps;
        dao::OpenOptions options;
        options.readOnly = true;
        try {
            ps.open(psDatabasePath, options);
        } catch (const dao::DaoException&) {
            // A database or table that does not open skips this kind only; the result stays true.
            continue;
        }
        dbaccess::CDbFile cursor(ps, schemeDb ? schemeDb->Policy() : dbaccess::programPolicy());
        TableScan scan(cursor);
        if (!scan.OpenTable(nodeKindName(code)))
            continue;
        const int uzelColumn = scan.Column("uzel");
        const int kodColumn = scan.Column("kod");
        const int nameColumn = scan.Column("Наименование");
        for (; !scan.AtEnd(); scan.Next()) {
            const NodeKey key = makeNodeKey(scan.Text(kodColumn), scan.Text(uzelColumn), kCommonPipe);
            // Rows without a node in the graph are passed over. If several rows match one node,
            // the last one read sets its name and kind.
            if (ElementRecord* node = graph->FindNodeAll(key)) {
                node->name = scan.Text(nameColumn);
                node->geoKind = code;
            }
        }
    }
    return true;
}

} // namespace pelta::model
