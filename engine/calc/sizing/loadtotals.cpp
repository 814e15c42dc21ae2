/*
 * Adds up heat loads in two ways. computeItogOut groups the rows of a walk and two consumer lists
 * by their code, one output row per code. computeItog2Out works on one network fragment: it picks
 * the fixed-head node, sums the consumers and the pipe losses of the marked nodes, and names the
 * row. savePoStore then turns those totals into a record for the enclosing consumer, so it needs
 * the result of computeItog2Out first. Nothing is kept between calls; the sums live in local rows
 * and are returned.
 */
#include "engine/calc/sizing/loadtotals.h"

#include "engine/input/nodekey.h"

#include <map>

namespace pelta::engine {

// The q_ half and the n_ half list the same suffixes in the same order. The array size is fixed by
// kItogOutSums, so an extra name fails to compile, while a missing one leaves a null pointer at
// the end.
const std::array<const char*, kItogOutSums> kItogOutColumnNames = {
    "q_otz", "q_otn", "q_vn", "q_kn", "q_txz", "q_txop", "q_txoo", "q_gvop", "q_gvoo", "q_rez", "q_gvz",
    "n_otz", "n_otn", "n_vn", "n_kn", "n_txz", "n_txop", "n_txoo", "n_gvop", "n_gvoo", "n_rez", "n_gvz",
};

namespace {

// Heating groups of a generalised consumer whose scheme code begins with "Н" are independent.
bool independentScheme(std::string_view code) {
    // An empty code gives false, so its load is counted with the dependent heating.
    return code.starts_with("Н");
}

// Compares the last bytes of the key with the Cyrillic letter. Any other ending, or an empty key,
// counts as not supply.
bool endsWithSupplyPipe(std::string_view key) {
    return key.ends_with("П");
}

} // namespace

std::vector<ItogOutRow>
computeItogOut(const PtOutLoadRowWalk& ptOut,
               const std::vector<const lookups::RealConsumerRecord*>& realConsumers,
               const std::vector<const lookups::GeneralConsumerRecord*>& generalConsumers) {
    using C = ItogOutColumn;
    std::map<std::string, ItogOutRow> groups; // byte order of the key
    // Makes the row on the first use of a code and finds it again afterwards, so a code present in
    // just one of the three sources still gets a row. Map nodes do not move, so the reference
    // stays valid while other codes are added.
    const auto group = [&](const std::string& kod) -> ItogOutRow& {
        ItogOutRow& row = groups[kod];
        row.kodrs = kod;
        return row;
    };
    ptOut([&](const PtOutLoadRow& r) {
        ItogOutRow& g = group(r.kod);
        g[C::q_otz] += r.a4, g[C::q_otn] += r.a5, g[C::q_vn] += r.a6, g[C::q_kn] += r.a7;
        g[C::q_txz] += r.a8, g[C::q_txop] += r.a9, g[C::q_txoo] += r.a10;
        // The column order differs from the field order here: a11 goes to q_gvz, which stands last
        // among the q_ names.
        g[C::q_gvz] += r.a11, g[C::q_gvop] += r.a12, g[C::q_gvoo] += r.a13;
    });
    for (const lookups::RealConsumerRecord* real : realConsumers) {
        const lookups::RealConsumerRecord& r = *real;
        ItogOutRow& g = group(r.kod.str());
        g[C::n_otz] += r.otoplz, g[C::n_otn] += r.otopln, g[C::n_vn] += r.ventil, g[C::n_kn] += r.kondiz;
        g[C::n_txz] += r.txz, g[C::n_txop] += r.txop, g[C::n_txoo] += r.txoo;
        g[C::n_gvop] += r.gvop, g[C::n_gvoo] += r.gvoo;
        // Four hot-water loads share one column.
        g[C::n_gvz] += r.gvpr + r.gvsm + r.gvps + r.gvpw;
    }
    for (const lookups::GeneralConsumerRecord* general : generalConsumers) {
        const lookups::GeneralConsumerRecord& r = *general;
        ItogOutRow& g = group(r.kod.str());
        g[C::n_otz] += r.otopl_zco;
        g[C::n_otn] += r.otopl_nco;
        // Each load is paired with its own scheme code, so one consumer can feed both columns.
        // With otopl_pr = 3 under a code starting with "Н" and otopl_ps = 2 under an empty code,
        // n_otn grows by 3 and n_otz by 2.
        const std::pair<const lookups::CompactText*, double> heatingGroups[] = {{&r.cx_co_pr, r.otopl_pr},
                                                                                {&r.cx_co_ps, r.otopl_ps},
                                                                                {&r.cx_co_pw, r.otopl_pw},
                                                                                {&r.cx_co_sm, r.otopl_sm}};
        for (const auto& [code, load] : heatingGroups)
            g[independentScheme(*code) ? C::n_otn : C::n_otz] += load;
        g[C::n_vn] += r.ventil_cv;
        g[C::n_gvop] += r.gv_op;
        g[C::n_gvoo] += r.gv_oo;
        g[C::n_gvz] += r.gv_pr + r.gv_sm + r.gv_ps + r.gv_pw;
    }
    std::vector<ItogOutRow> rows;
    rows.reserve(groups.size());
    // The map key is const and stays behind; the moved row carries the same code in kodrs.
    for (auto& [key, row] : groups)
        rows.push_back(std::move(row));
    return rows;
}

std::vector<ItogOutRow> computeItogOut(const std::vector<PtOutLoadRow>& ptOut,
                                       const std::vector<lookups::RealConsumerRecord>& realConsumers,
                                       const std::vector<lookups::GeneralConsumerRecord>& generalConsumers) {
    // These pointers refer to the caller's vectors, which outlive the call below; no record is
    // copied.
    std::vector<const lookups::RealConsumerRecord*> real;
    for (const lookups::RealConsumerRecord& r : realConsumers)
        real.push_back(&r);
    std::vector<const lookups::GeneralConsumerRecord*> general;
    for (const lookups::GeneralConsumerRecord& r : generalConsumers)
        general.push_back(&r);
    const auto rows = [&](const std::function<void(const PtOutLoadRow&)>& take) {
        for (const PtOutLoadRow& r : ptOut)
            take(r);
    };
    return computeItogOut(rows, real, general);
}

namespace {

void addRealConsumer(Itog2OutRow& row, const lookups::RealConsumerRecord& c) {
    row.h = std::max(row.h, c.h);
    row.ventil_cv += c.ventil;
    row.kn += c.kondiz;
    row.txz += c.txz;
    row.txop += c.txop;
    row.txoo += c.txoo;
    // Taken as one sum because a consumer with a hot-water load puts its whole heating in that
    // load's group. With otoplz = 2, otopln = 3 and gvps = 1 as the sole hot-water load, gv_ps
    // grows by 1 and otopl_ps by 5, while otopl_zco and otopl_nco stay as they were.
    const double heating = c.otoplz + c.otopln;
    // The first open hot-water load decides the group of the whole heating.
    if (c.gvpr != 0.0)
        row.gv_pr += c.gvpr, row.otopl_pr += heating;
    else if (c.gvps != 0.0)
        row.gv_ps += c.gvps, row.otopl_ps += heating;
    else if (c.gvpw != 0.0)
        row.gv_pw += c.gvpw, row.otopl_pw += heating;
    else if (c.gvsm != 0.0)
        row.gv_sm += c.gvsm, row.otopl_sm += heating;
    else
        row.otopl_zco += c.otoplz, row.otopl_nco += c.otopln;
    row.gv_oo += c.gvoo;
    row.gv_op += c.gvop;
}

// These records already hold heating split by group, so fields add one to one and no group has to
// be chosen. The height is a maximum, as for real consumers.
void addGeneralConsumer(Itog2OutRow& row, const lookups::GeneralConsumerRecord& c) {
    row.h = std::max(row.h, c.h);
    row.ventil_cv += c.ventil_cv;
    row.gv_oo += c.gv_oo, row.gv_op += c.gv_op;
    row.gv_pr += c.gv_pr, row.gv_ps += c.gv_ps, row.gv_pw += c.gv_pw, row.gv_sm += c.gv_sm;
    row.otopl_nco += c.otopl_nco, row.otopl_zco += c.otopl_zco;
    row.otopl_pr += c.otopl_pr, row.otopl_ps += c.otopl_ps, row.otopl_pw += c.otopl_pw,
        row.otopl_sm += c.otopl_sm;
}

} // namespace

// Returns nothing when no listed fixed-head node lies in the fragment; a fragmentMark of -1 means
// a node is outside it.
std::optional<FragmentTotals> computeItog2Out(const CHeatNetwork& network,
                                              const std::vector<FixedHeadNodeRow>& fixedHeadNodes,
                                              const LoadTotalsLookups& lookups,
                                              const PipeHeatLoss& pipeHeatLoss) {
    FragmentTotals totals;
    bool found = false;
    for (const FixedHeadNodeRow& r : fixedHeadNodes) {
        const NetNode* node = network.nodes().find(formatNodeName(r.kod, r.uzel, "О"));
        if (node != nullptr && node->fragmentMark != -1) {
            totals.fixedHeadNode = r; // a later row replaces an earlier one
            found = true;
        }
    }
    // Tests the last matching row, so an empty kod there gives no result even if an earlier match
    // had one.
    if (!found || totals.fixedHeadNode.kod.empty())
        return std::nullopt;

    const auto addNode = [&](std::string_view key, const NetNode& node) {
        if (node.fragmentMark == -1)
            return;
        // Consumers are added at their supply node alone, so one that also has a return node is
        // not counted twice.
        const bool supply = endsWithSupplyPipe(key);
        if (node.kind == kNodeRealConsumer && supply) {
            if (const lookups::RealConsumerRecord* c = lookups.findRealConsumer(keyWithBlankPipe(key)))
                addRealConsumer(totals.row, *c);
        } else if (node.kind == kNodeGeneralConsumer && supply) {
            if (const lookups::GeneralConsumerRecord* c = lookups.findGeneralConsumer(keyWithBlankPipe(key)))
                addGeneralConsumer(totals.row, *c);
        }
        // A pipe section is charged from its first end, so meeting it again from its second end
        // adds nothing. The key of the first-end node decides whether the loss goes to supply or
        // return.
        forEachFragmentLink(network, node, [&](BranchLink link) {
            const NetBranch* branch = link.branch();
            if (link.atSecondEnd() || branch->kind != kBranchPipeSection)
                return;
            (supply ? totals.lossSupply : totals.lossReturn) += pipeHeatLoss(*branch);
        });
    };
    // The fragment's own nodes when the stage driver has listed them, else the whole map.
    if (const std::vector<NetNode*>* fragment = network.fragmentOrder()) {
        // Both loops apply the same fragmentMark test, so listing the nodes saves a walk over the
        // map without changing which nodes qualify.
        for (const NetNode* node : *fragment)
            addNode(node->Key(), *node);
    } else {
        for (const auto& [key, node] : network.nodes())
            addNode(key, node);
    }
    const FixedHeadNodeRow& f = totals.fixedHeadNode;
    // A non-empty kod_m alone decides this; the row then takes both names of the enclosing
    // consumer, otherwise those of the fixed-head node itself.
    const bool nested = !f.kod_m.empty();
    totals.row.kod = nested ? f.kod_m : f.kod;
    totals.row.uzel = nested ? f.uzel_m : f.uzel;
    return totals;
}

std::string GeneralConsumerStore::announcement() const {
    return "Сохраняются данные в потребителе " + kod_m + " " + uzel_m + "\n";
}

// Builds the record without writing it anywhere. The path is only tested for being empty, and both
// enclosing names must be present.
std::optional<GeneralConsumerStore> savePoStore(const FragmentTotals& totals, double minHeadDifference,
                                                std::string_view enclosingDatabasePath) {
    const FixedHeadNodeRow& f = totals.fixedHeadNode;
    if (enclosingDatabasePath.empty() || f.kod_m.empty() || f.uzel_m.empty())
        return std::nullopt;
    GeneralConsumerStore store;
    store.kod_m = f.kod_m;
    store.uzel_m = f.uzel_m;
    // kod_m is non-empty here, so a row from computeItog2Out already bears the enclosing
    // consumer's names.
    store.loads = totals.row;
    store.tpotepi__pod = totals.lossSupply;
    store.tpotepi__obr = totals.lossReturn;
    store.p_min = minHeadDifference;
    return store;
}

} // namespace pelta::engine
