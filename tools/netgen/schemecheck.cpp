/*
 * Reads a scheme database table by table and collects a Problem for each inconsistency found in
 * its rows. The passes depend on their order: placing the nodes fills the key sets that the passes
 * over attached rows and lines look up, and the lines join the placed nodes into connected groups
 * that the last pass searches for consumers without a heat source. Faults in the data become
 * entries of the returned list, while a failure of the database layer is thrown as
 * std::runtime_error. When other sources are named, their comparisons append to the same list
 * after the scheme's own checks.
 */
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"
#include "tools/netgen/netgen.h"
#include "tools/netgen/othercheck.h"

namespace pelta::netgen {

namespace {

// Tables whose network-level rows place nodes, and the one-node and two-node
// tables whose rows must name placed nodes (in the engine's reading order).
const char* const kNodeTables[] = {"Источник тепла",         "Насосная станция",   "Потребитель реальный",
                                   "Потребитель обобщенный", "Клапан трехходовой", "Узел"};
// "Узел" and "Клапан трехходовой" also stand in kNodeTables: their rows without an owner are
// placed by the first pass, those with an owner (uzel_p) by the second.
const char* const kInnerNodeTables[] = {"Узел", "Узел присоединения", "Клапан трехходовой"};
const char* const kAttachedTables[] = {"Узел подпитки", "Водоразборный прибор", "Узел с заданным напором"};
const char* const kLineTables[] = {"Байпас",
                                   "Диафрагма",
                                   "Задвижка",
                                   "Регулирующая арматура",
                                   "Насосный агрегат",
                                   "Радиаторы системы отопления",
                                   "Элеватор",
                                   "Регулятор давления",
                                   "Участок теплопровода",
                                   "Теплообменник",
                                   "Регулятор расхода",
                                   "Калориферная установка",
                                   "Регулятор перепада давления",
                                   "Обратный клапан",
                                   "Регулятор температуры"};

// Only trailing blanks are cut, so padded names compare equal, and a pipe mark stored as a blank
// becomes "" until Rows::pipe turns it back into " ".
std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The rows of one table, read once.
class Rows {
public:
    // A table the database lacks leaves open_ false, and next() then ends at once, so the checks
    // treat it like an empty table.
    Rows(dao::Database& db, const std::string& table) : rs_(db) {
        if (!db.tableExists(table))
            return;
        rs_.open(table, dao::RecordsetType::Snapshot);
        open_ = true;
    }
    // The first call stays on the row the recordset opened at and later calls advance; the column
    // readers are meant for use after a call that returned true.
    bool next() {
        if (!open_)
            return false;
        if (started_)
            rs_.moveNext();
        started_ = true;
        return !rs_.isEOF();
    }
    // Text of a column, "" when the table lacks it or it is Null.
    std::string text(const char* column) {
        // The cache holds the field index plus one, because the map creates a new entry as 0,
        // which must mean "not looked up yet". Column 3 is kept as 4 and read back as value(3); a
        // column the table lacks stays at 0 or below and reads as "".
        int& i = index_[column];
        if (i == 0)
            i = rs_.fieldIndex(column) + 1;
        if (i <= 0)
            return {};
        const dao::Variant& v = rs_.value(i - 1);
        return v.isNullish() ? std::string() : trimRight(v.toText());
    }
    bool has(const char* column) { return rs_.fieldIndex(column) >= 0; }
    // A missing or Null number comes back as 0, which countNomer takes as no number at all.
    long nomer() {
        const std::string t = text("nomer");
        return t.empty() ? 0 : std::stol(t);
    }
    // Null, empty and blank marks all come back as a single " ", the one form the callers compare
    // with.
    std::string pipe(const char* column) {
        std::string p = text(column);
        return p.empty() ? std::string(" ") : p;
    }

private:
    dao::Recordset rs_;
    std::map<std::string, int> index_;
    bool open_ = false;
    bool started_ = false;
};

// Adding "/" and a pipe mark to this name gives a node's key: kod "1" and uzel "5" make "1/5",
// whose supply node is "1/5/П".
std::string nodeName(const std::string& kod, const std::string& uzel) {
    return kod + "/" + uzel;
}

// Holds the sets that grow from pass to pass, so an instance serves one database and one call of
// run(), which hands its problem list away.
class Checker {
public:
    explicit Checker(dao::Database& db) : db_(db) {}

    std::vector<Problem> run() {
        for (const std::string& t : db_.tableNames())
            checkValueTypes(t);
        for (const char* t : kNodeTables)
            placeNodes(t);
        for (const char* t : kInnerNodeTables)
            placeInnerNodes(t);
        for (const char* t : kAttachedTables)
            checkAttached(t);
        for (const char* t : kLineTables)
            checkLines(t);
        // Must come last: the groups are complete only when the lines of all the line tables have
        // joined their nodes.
        checkReach();
        return std::move(problems_);
    }

private:
    // The row that first took a node key, kept so that a later clash can name it.
    struct Placed {
        std::string table;
        long nomer;
    };

    void report(const std::string& table, long nomer, const std::string& message) {
        problems_.push_back({table, nomer, message});
    }

    // Every stored value of a number column must be a number of its kind: a
    // hostile or damaged file may hold text or blobs there, which the typed
    // readers would take as 0.
    void checkValueTypes(const std::string& table) {
        const dao::TableDef def = db_.tableDef(table);
        // First one row of counts, so a sound table costs one pass in SQLite.
        dao::SqlText counts("SELECT ");
        std::vector<std::pair<std::string, std::vector<std::string_view>>> candidates;
        for (const dao::FieldDef& f : def.fields) {
            // Each checked column adds one sum of 0 or 1 per row. In an integer column 2.5 casts
            // to 2 and counts 1; Null casts to Null, and IS NOT finds no difference, so it counts
            // 0.
            std::vector<std::string_view> storage = storageOf(f.type);
            if (storage.empty())
                continue;
            // A value that its own cast changes is not a number of the column's
            // kind (text, a blob, a fraction in an integer column).
            counts.sql(candidates.empty() ? "sum(" : ", sum(")
                .field(f.name)
                .sql(" IS NOT CAST(")
                .field(f.name)
                .sql(storage.front() == "integer" && storage.size() == 1 ? " AS INTEGER))" : " AS REAL))");
            candidates.emplace_back(f.name, std::move(storage));
        }
        if (candidates.empty())
            return;
        counts.sql(" FROM ").table(table);
        std::vector<std::pair<std::string, std::vector<std::string_view>>> expected;
        {
            // The single result row holds the sums in the order of candidates, so column c speaks
            // for candidates[c]; only columns with a sum above 0 go into the slower query by rows.
            dao::Recordset rs(db_);
            rs.open(counts, dao::RecordsetType::Snapshot, dao::ForwardOnlyOption);
            for (std::size_t c = 0; !rs.isEOF() && c < candidates.size(); ++c)
                if (rs.value(static_cast<int>(c)).toDouble() > 0)
                    expected.push_back(candidates[c]);
        }
        if (expected.empty())
            return;
        dao::SqlText select("SELECT ");
        for (std::size_t c = 0; c < expected.size(); ++c)
            select.sql(c == 0 ? "typeof(" : ", typeof(").field(expected[c].first).sql(")");
        // The number always takes the column after the typeof() values; a constant 0 fills it when
        // the table has no nomer, so nomerColumn holds either way.
        if (def.field("nomer"))
            select.sql(", ").field("nomer");
        else
            select.sql(", 0");
        select.sql(" FROM ").table(table);
        dao::Recordset rs(db_);
        rs.open(select, dao::RecordsetType::Snapshot, dao::ForwardOnlyOption);
        const int nomerColumn = static_cast<int>(expected.size());
        int reported = 0, more = 0;
        for (; !rs.isEOF(); rs.moveNext()) {
            for (std::size_t c = 0; c < expected.size(); ++c) {
                const std::string storage = rs.value(static_cast<int>(c)).toText();
                if (storage == "null")
                    continue;
                bool fits = false;
                for (std::string_view s : expected[c].second)
                    fits = fits || storage == s;
                if (fits)
                    continue;
                // Past the limit values are only counted: 130 bad values give 100 reports and one
                // closing line with "30 more".
                if (reported == kMaxTypeReports) {
                    ++more;
                    continue;
                }
                ++reported;
                // nomer may itself be one of the damaged columns, so it is used only when it
                // really is a Long; otherwise the report carries 0.
                const dao::Variant& nomer = rs.value(nomerColumn);
                report(table,
                       nomer.kind() == dao::Variant::Kind::Long ? static_cast<long>(nomer.toLong()) : 0,
                       "value of the wrong type in " + expected[c].first + ": " + storage + " in a " +
                           dao::dataTypeName(def.field(expected[c].first)->type) + " column");
            }
        }
        if (more > 0)
            report(table, 0, std::to_string(more) + " more values of the wrong type");
    }

    // The SQLite storage classes a number column of `type` may hold (besides
    // null); empty for the types not checked.
    static std::vector<std::string_view> storageOf(dao::DataType type) {
        switch (type) {
        case dao::DataType::Boolean:
        case dao::DataType::Byte:
        case dao::DataType::Integer:
        case dao::DataType::Long:
            return {"integer"};
        case dao::DataType::Single:
        case dao::DataType::Double:
        case dao::DataType::Currency:
            // A whole number may be stored as an integer in a real column, so both classes pass.
            // checkValueTypes picks the integer cast only for a list of "integer" alone.
            return {"integer", "real"};
        default:
            return {}; // texts read anything as text; dates are checked by their readers
        }
    }

    static constexpr int kMaxTypeReports = 100; // per table; the rest are counted

    // The set belongs to one pass over one table, so numbers need to be unique only within their
    // table. Each repeat is reported: 4, 4, 4 gives two problems.
    void countNomer(const std::string& table, long nomer, std::set<long>& seen) {
        if (nomer != 0 && !seen.insert(nomer).second)
            report(table, nomer, "duplicate nomer " + std::to_string(nomer));
    }

    // A new key gets the next number and starts as its own parent, which keeps vertices_ and
    // parent_ the same length.
    int vertex(const std::string& key) {
        auto [it, added] = vertices_.emplace(key, static_cast<int>(parent_.size()));
        if (added)
            parent_.push_back(static_cast<int>(parent_.size()));
        return it->second;
    }
    // Follows the parents to the root of the group and shortens the path on the way by pointing
    // each visited vertex at its grandparent: with 1→2→3, find(1) leaves 1→3.
    int find(int v) {
        while (parent_[v] != v)
            v = parent_[v] = parent_[parent_[v]];
        return v;
    }
    // checkLines calls this only for placed keys, which already have vertices, so parent_ does not
    // grow during the assignment.
    void unite(const std::string& a, const std::string& b) { parent_[find(vertex(a))] = find(vertex(b)); }

    // Network-level node rows: a blank pipe places the supply and the return node.
    void placeNodes(const char* table) {
        Rows r(db_, table);
        std::set<long> seen;
        // True for both consumer tables, by their common prefix. Their rows are placed on both
        // pipes whatever a pr column says.
        const bool consumer = std::string(table).rfind("Потребитель", 0) == 0;
        const bool source = std::string(table) == "Источник тепла";
        while (r.next()) {
            const long nomer = r.nomer();
            countNomer(table, nomer, seen);
            // A row with an owner belongs to an element's scheme and is left to placeInnerNodes,
            // but its number has been counted here already.
            if (!r.text("uzel_p").empty())
                continue;
            const std::string kod = r.text("kod"), uzel = r.text("uzel");
            const std::string pr = consumer ? std::string(" ") : r.pipe("pr");
            if (uzel.empty()) {
                report(table, nomer, "node without a name");
                continue;
            }
            const std::string name = nodeName(kod, uzel);
            // Name "1/5" with a blank mark gives the keys "1/5/П" and "1/5/О"; with the mark "О"
            // it gives only the second.
            for (const std::string& pipe : {std::string("П"), std::string("О")}) {
                if (pr != " " && pr != pipe)
                    continue;
                const std::string key = name + "/" + pipe;
                auto [it, added] = placed_.emplace(key, Placed{table, nomer});
                if (!added) {
                    report(table, nomer,
                           "duplicate node key " + key + " (also " + it->second.table + " nomer " +
                               std::to_string(it->second.nomer) + ")");
                    // One clash per row is told: if the П key is taken, the row's О key is not
                    // tried.
                    break;
                }
                vertex(key);
                if (consumer)
                    consumers_.push_back({table, nomer, key});
                if (source)
                    sources_.push_back(key);
            }
        }
    }

    // Rows inside the scheme of an element: their owner must be a placed node.
    void placeInnerNodes(const char* table) {
        Rows r(db_, table);
        std::set<long> seen;
        // Both other tables of this pass went through placeNodes, which counts their numbers
        // before it skips inner rows; counting again would report a number twice.
        const bool alreadyCounted = std::string(table) != "Узел присоединения";
        while (r.next()) {
            const long nomer = r.nomer();
            if (!alreadyCounted)
                countNomer(table, nomer, seen);
            const std::string uzelP = r.text("uzel_p");
            if (uzelP.empty())
                continue;
            const std::string owner = nodeName(r.text("kod_p"), uzelP);
            if (!placedAnyPipe(owner))
                report(table, nomer, "dangling owner reference " + owner);
            // The owner is part of the key, so equal node names in two schemes stay apart. Unlike
            // at network level a blank mark is kept as it is: "1/5|1/7/ " is a node of its own.
            inner_.insert(owner + "|" + nodeName(r.text("kod"), r.text("uzel")) + "/" + r.pipe("pr"));
        }
    }

    bool placedAnyPipe(const std::string& name) const {
        return placed_.count(name + "/П") || placed_.count(name + "/О");
    }

    void checkAttached(const char* table) {
        Rows r(db_, table);
        std::set<long> seen;
        // A table without a pr column cannot say which pipe it means, so a node on either pipe
        // satisfies it; where the column exists, a blank mark asks for both nodes.
        const bool anyPipe = !r.has("pr");
        while (r.next()) {
            const long nomer = r.nomer();
            countNomer(table, nomer, seen);
            if (!r.text("uzel_p").empty())
                continue;
            const std::string name = nodeName(r.text("kod"), r.text("uzel"));
            const std::string pr = anyPipe ? std::string(" ") : r.pipe("pr");
            const bool ok = pr == " " ? (anyPipe ? placedAnyPipe(name)
                                                 : placed_.count(name + "/П") && placed_.count(name + "/О"))
                                      : placed_.count(name + "/" + pr) > 0;
            if (!ok)
                report(table, nomer, "dangling node reference " + name + "/" + pr + " (uzel)");
        }
    }

    void checkLines(const char* table) {
        Rows r(db_, table);
        std::set<long> seen;
        while (r.next()) {
            const long nomer = r.nomer();
            countNomer(table, nomer, seen);
            const std::string a = nodeName(r.text("kod1"), r.text("uzel1"));
            const std::string b = nodeName(r.text("kod2"), r.text("uzel2"));
            const std::string pr1 = r.pipe("pr1"), pr2 = r.pipe("pr2");
            const std::string uzelP = r.text("uzel_p");
            if (!uzelP.empty()) {
                // Inside an element's scheme: both ends are nodes of that scheme.
                const std::string owner = nodeName(r.text("kod_p"), uzelP);
                if (!placedAnyPipe(owner)) {
                    report(table, nomer, "dangling owner reference " + owner);
                    continue;
                }
                // This does not end the row's checks: the ends are still looked up among the nodes
                // of the scheme.
                if (a == b && pr1 == pr2)
                    report(table, nomer, "line whose two nodes coincide: " + a + "/" + pr1);
                if (!inner_.count(owner + "|" + a + "/" + pr1))
                    report(table, nomer, "dangling node reference " + a + "/" + pr1 + " (uzel1)");
                if (!inner_.count(owner + "|" + b + "/" + pr2))
                    report(table, nomer, "dangling node reference " + b + "/" + pr2 + " (uzel2)");
                continue;
            }
            // At network level a blank pipe mark on either end puts the line on both pipes.
            std::vector<std::pair<std::string, std::string>> ends;
            if (pr1 == " " || pr2 == " ")
                ends = {{a + "/П", b + "/П"}, {a + "/О", b + "/О"}};
            else
                ends = {{a + "/" + pr1, b + "/" + pr2}};
            // Testing the first pair is enough, since the О pair has equal ends exactly when the П
            // pair has.
            if (ends.front().first == ends.front().second) {
                report(table, nomer, "line whose two nodes coincide: " + ends.front().first);
                continue;
            }
            // Both ends of a pair are looked up before the loop stops, but a dangling П pair ends
            // the row, so a node missing on both pipes is told once. Only pairs with both ends
            // placed are joined.
            bool dangling = false;
            for (const auto& [first, second] : ends) {
                for (const auto& [key, field] : {std::pair{first, "uzel1"}, std::pair{second, "uzel2"}})
                    if (!placed_.count(key)) {
                        report(table, nomer, "dangling node reference " + key + " (" + field + ")");
                        dangling = true;
                    }
                if (dangling)
                    break;
                unite(first, second);
            }
        }
    }

    // Reach means being in one group with a source through network-level lines, regardless of
    // their direction or state. A consumer has a key on each pipe and both must be reached; the
    // set told keeps it to one report.
    void checkReach() {
        std::set<int> fed;
        for (const std::string& s : sources_)
            fed.insert(find(vertex(s)));
        std::set<std::pair<std::string, long>> told;
        for (const auto& c : consumers_)
            if (!fed.count(find(vertex(c.key))) && told.insert({c.table, c.nomer}).second)
                report(c.table, c.nomer, "consumer unreachable from every heat source: " + c.key);
    }

    struct ConsumerNode {
        std::string table;
        long nomer;
        std::string key;
    };

    dao::Database& db_;
    std::vector<Problem> problems_;
    // Network-level nodes by full key with pipe mark, each with the row that placed it first.
    std::unordered_map<std::string, Placed> placed_;
    std::set<std::string> inner_;
    std::unordered_map<std::string, int> vertices_;
    // Parent of each vertex by its number in vertices_; a root is its own parent.
    std::vector<int> parent_;
    std::vector<ConsumerNode> consumers_;
    std::vector<std::string> sources_;
};

} // namespace

std::vector<Problem> checkSchemeDatabase(const std::string& path, const CheckSources& sources) {
    std::vector<Problem> problems;
    try {
        dao::Database db;
        dao::OpenOptions oo;
        oo.readOnly = true;
        db.open(path, oo);
        problems = Checker(db).run();
        // The node list is read only when a comparison needs it, and while the database is still
        // open.
        if (!sources.registry.empty() || !sources.programDir.empty()) {
            const NetworkNodes nodes = readNetworkNodes(db);
            if (!sources.programDir.empty()) {
                checkTownMap(db, nodes, sources.programDir, problems);
                checkSubstations(db, sources.programDir, problems);
            }
            if (!sources.registry.empty())
                checkRegistry(sources.registry, nodes, problems);
        }
    } catch (const dao::DaoException& e) {
        // The path is added here because the layer's message need not name the file; problems
        // found before the failure are not returned.
        throw std::runtime_error("checking " + path + ": " + e.what());
    }
    return problems;
}

// Gives one line such as "Узел: nomer 12: duplicate nomer 12"; nomer 0 marks a row without a
// usable number or a remark on the whole table.
std::string formatProblem(const Problem& problem) {
    return problem.table + ": nomer " + std::to_string(problem.nomer) + ": " + problem.message;
}

} // namespace pelta::netgen
