// The section order of the scheme view on a generated network: the whole
// command (turning the sections that run against their flow, the visit along
// the flow, the rewrite of "Участок теплопровода" in one write and the reload)
// against copying the same table once with one INSERT ... SELECT, both on
// copies of one database in this run (aim: within 3).
//
// By default the network has 61000 consumers: about 10^5 section rows.
//
//   sectionorder_bench [--program-dir DIR] [CONSUMERS ...]

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench/support/benchsupport.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"
#include "model/sectionorder.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/tabledef.h"
#include "tools/netgen/netgen.h"

namespace stdfs = std::filesystem;
using namespace pelta;
using namespace pelta::benchsupport;

namespace {

// Counts by query each time, so it reports what the table holds at the moment of the call. It is
// called once before the timed copy and once after the section order has run.
long sectionRows(dao::Database& database) {
    dao::Recordset rows(database);
    rows.open("SELECT COUNT(*) FROM [Участок теплопровода]", dao::RecordsetType::Snapshot);
    return static_cast<long>(rows.value(0).toInt64());
}

} // namespace

// What --help prints.
constexpr const char* kUsage =
    "usage: sectionorder_bench [--program-dir DIR] [CONSUMERS ...]\n"
    "  the section order of the scheme view on a generated network (61000 consumers unless given)\n"
    "  --program-dir DIR    the program folder with the shipped databases\n";

int main(int argc, char** argv) {
    const BenchArguments arguments(argc, argv, kUsage, {"--program-dir"});
    const std::string programDir = arguments.text("--program-dir", PELTA_PROGRAM_DIR);
    const std::vector<int> sizes = arguments.sizes({61000});
    TemporaryFolder folder("sectionorder_bench");
    std::printf("section order along the flow against one INSERT ... SELECT of the same table\n");
    for (const int consumers : sizes) {
        const netgen::ReferenceData reference = netgen::loadReferenceData(programDir);
        netgen::Options options;
        options.consumers = consumers;
        // A fixed seed gives the same network in each run for a given consumer count, so timings
        // of different runs can be compared.
        options.seed = 42;
        options.sources = 0;
        const std::string original = folder.path() + "/net_" + std::to_string(consumers) + ".mdb";
        netgen::writeSchemeDatabase((stdfs::path(programDir) / "Основная.mdb").string(), original,
                                    netgen::generateNetwork(options, reference));
        const std::string ordered = folder.path() + "/ordered.mdb";
        const std::string copied = folder.path() + "/copied.mdb";
        // Both measurements change the table, so each works on its own copy of the original. The
        // two names do not carry the consumer count: the next size writes over them, hence
        // overwrite_existing.
        stdfs::copy_file(original, ordered, stdfs::copy_options::overwrite_existing);
        stdfs::copy_file(original, copied, stdfs::copy_options::overwrite_existing);

        // The baseline: the table copied into a scratch table in one statement and one transaction.
        double copyTime = 0;
        long rows = 0;
        {
            dao::Database database;
            database.open(copied);
            // Must come before the INSERT, which appends the rows to the table they are read from:
            // 100 rows become 200.
            rows = sectionRows(database);
            const dao::TableDef def = database.tableDef("Участок теплопровода");
            std::string list;
            // Starts at 1, so the first field is left out of both lists and its values are not
            // carried over. With fields A, B, C the list names B and C; a table of one field would
            // leave it empty and the statement malformed.
            for (std::size_t i = 1; i < def.fields.size(); ++i)
                list += (i > 1 ? ", " : "") + dao::bracketName(def.fields[i].name);
            // The count, the table definition and the field list are done by now; only the
            // transaction with its commit is timed.
            const auto t0 = Clock::now();
            database.beginTrans();
            database.execute("INSERT INTO [Участок теплопровода] (" + list + ") SELECT " + list +
                             " FROM [Участок теплопровода]");
            database.commitTrans();
            copyTime = secondsSince(t0);
        }

        dao::Database database;
        database.open(ordered);
        dbaccess::CDbFile cursor(database, dbaccess::BuildPolicy{});
        model::CSchemeModel scheme;
        // The scheme keeps a bare pointer to the cursor, so the cursor has to outlive it. The
        // declaration order ensures this, as locals are destroyed in reverse.
        scheme.schemeDb = &cursor;
        const auto loadStart = Clock::now();
        scheme.LoadNetwork(nullptr);
        const double loadTime = secondsSince(loadStart);
        // Every tenth link runs against its drawn direction.
        std::mt19937 random(5);
        std::size_t links = 0;
        for (auto& [key, node] : scheme.graph->nodes())
            for (model::LinkRef ref : model::linksOf(&node))
                if (ref.end == 0) {
                    // Set only in memory after the load, so loading the network again before the
                    // sort would lose these flows. The draw is by chance: 20 gives -1.0, 27 gives
                    // 1.0, so about a tenth of the links are negative, not exactly every tenth.
                    // Taking end 0 alone keeps a link from being drawn and counted again from its
                    // other node.
                    ref.link->supplyData.flow = random() % 10 == 0 ? -1.0 : 1.0;
                    ++links;
                }
        // A separate run ahead of the command, while the negative flows are still in place. Its
        // time is not part of orderTime; it only shows how much of the command the visit accounts
        // for.
        const auto visitStart = Clock::now();
        const std::size_t numbered = model::orderNodesAlongFlow(*scheme.graph).queue.size();
        const double visitTime = secondsSince(visitStart);
        const auto t0 = Clock::now();
        const model::SectionOrderResult result = model::sortSectionsAlongFlow(scheme);
        const double orderTime = secondsSince(t0);
        // A failed size prints its message and the loop goes on to the next one; the exit code
        // stays 0.
        if (!result.done) {
            std::printf("%d consumers: failed: %s\n", consumers, result.message.c_str());
            continue;
        }
        std::printf("%d consumers: %ld section rows, %zu links, %d turned\n", consumers, rows, links,
                    result.turned);
        std::printf("  section order (turn, order, rewrite, reload) %8.3f s\n", orderTime);
        std::printf("  of it: the visit alone (%zu nodes numbered)    %8.3f s\n", numbered, visitTime);
        std::printf("  of it: a network load like the final reload  %8.3f s\n", loadTime);
        std::printf("  one INSERT ... SELECT of the table           %8.3f s\n", copyTime);
        // 6 s for the command against 2 s for the copy prints 3.00. The separate load and visit
        // above are not added in.
        std::printf("  ratio                                        %8.2f x (aim 3)\n", orderTime / copyTime);
        // The count before was taken in the other copy, ahead of its INSERT; both copies come from
        // one original, so equal numbers mean the rewrite kept the row count.
        std::printf("  rows before and after                        %ld / %ld\n", rows,
                    sectionRows(database));
    }
    return 0;
}
