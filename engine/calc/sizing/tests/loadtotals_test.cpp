// Load totals: ITOG_OUT grouping and order, ITOG2_OUT of two fragments and
// the -save_po store, against sums worked out by hand.

#include "engine/calc/sizing/loadtotals.h"
#include "engine/calc/sizing/tests/sizingtestsupport.h"
#include "engine/input/nodekey.h"

#include <gtest/gtest.h>

#include <map>

using namespace pelta::engine;
using pelta::engine::testing::expectSignificant;
using C = ItogOutColumn;

namespace {

// Sets only the loads given as arguments. Fields such as h, ventil, kondiz, txz, gvop and gvoo
// keep the record's defaults, so a test that needs them assigns them afterwards.
lookups::RealConsumerRecord real(const char* kod, double otoplz, double otopln, double gvpr, double gvsm,
                                 double gvps, double gvpw) {
    lookups::RealConsumerRecord r;
    r.kod = lookups::CompactText::fromTerminated(kod);
    r.otoplz = otoplz, r.otopln = otopln;
    r.gvpr = gvpr, r.gvsm = gvsm, r.gvps = gvps, r.gvpw = gvpw;
    return r;
}

} // namespace

// The two "Б" rows stand on either side of the "A" row, so grouping cannot depend on equal keys
// being adjacent, and the input order differs from the expected output order.
TEST(LoadTotals, ItogOutGroupsByKodInByteOrder) {
    std::vector<PtOutLoadRow> pt(3);
    // The q_ columns are fed from these rows: a4 goes to q_otz, a5 to q_otn, a6 to q_vn, a11 to
    // q_gvz and a13 to q_gvoo. For "Б" that gives q_otz = 10 + 3 = 13, while q_otn = 7 and q_gvz =
    // 1.5 each come from a single row.
    pt[0].kod = "Б", pt[0].a4 = 10.0, pt[0].a11 = 1.5;
    pt[1].kod = "A", pt[1].a4 = 2.0, pt[1].a6 = 0.25, pt[1].a13 = 0.125;
    pt[2].kod = "Б", pt[2].a4 = 3.0, pt[2].a5 = 7.0;
    // "B" occurs only among the real consumers. A key found in any one of the three inputs must
    // still get a row, with zeros for the loads the other inputs would have supplied.
    std::vector<lookups::RealConsumerRecord> reals = {real("A", 0.1, 0.2, 0.05, 0.01, 0, 0),
                                                      real("B", 1.0, 0, 0, 0, 0.3, 0.4)};
    reals[0].ventil = 0.02, reals[0].kondiz = 0.03, reals[0].txz = 0.04, reals[0].gvop = 0.06,
    reals[0].gvoo = 0.07;
    lookups::GeneralConsumerRecord general;
    general.kod = "Б";
    general.otopl_zco = 1.0, general.otopl_nco = 2.0;
    // The scheme code decides the column for each heating part that has one: an independent scheme
    // adds to n_otn, a dependent one to n_otz. The zco and nco parts go straight to n_otz and
    // n_otn.
    general.otopl_pr = 0.5, general.cx_co_pr = "Н12"; // independent
    general.otopl_sm = 0.25, general.cx_co_sm = "З1"; // dependent
    general.otopl_ps = 0.125;                         // empty code: dependent
    general.gv_pr = 0.1, general.gv_sm = 0.2, general.gv_op = 0.3, general.gv_oo = 0.4,
    general.ventil_cv = 0.7;

    const std::vector<ItogOutRow> rows = computeItogOut(pt, reals, {general});
    // An assertion rather than an expectation, because the lines below index rows 0 to 2.
    ASSERT_EQ(rows.size(), 3u);
    // Byte order: Latin "A" and "B" before the Cyrillic "Б".
    EXPECT_EQ(rows[0].kodrs, "A");
    EXPECT_EQ(rows[1].kodrs, "B");
    EXPECT_EQ(rows[2].kodrs, "Б");

    const ItogOutRow& a = rows[0];
    expectSignificant(a[C::q_otz], 2.0);
    expectSignificant(a[C::q_vn], 0.25);
    expectSignificant(a[C::q_gvoo], 0.125);
    expectSignificant(a[C::n_otz], 0.1);
    expectSignificant(a[C::n_otn], 0.2);
    expectSignificant(a[C::n_vn], 0.02);
    expectSignificant(a[C::n_kn], 0.03);
    expectSignificant(a[C::n_txz], 0.04);
    expectSignificant(a[C::n_gvop], 0.06);
    expectSignificant(a[C::n_gvoo], 0.07);
    expectSignificant(a[C::n_gvz], 0.06); // gvpr + gvsm

    // All four draw-off groups add up in n_gvz. "A" covers gvpr + gvsm = 0.06, and here gvps +
    // gvpw = 0.3 + 0.4 covers the other two.
    expectSignificant(rows[1][C::n_gvz], 0.7);
    expectSignificant(rows[1][C::q_otz], 0.0);

    const ItogOutRow& b = rows[2];
    expectSignificant(b[C::q_otz], 13.0);
    expectSignificant(b[C::q_otn], 7.0);
    expectSignificant(b[C::q_gvz], 1.5);
    expectSignificant(b[C::n_otz], 1.0 + 0.25 + 0.125); // zco, sm "З1", ps without code
    expectSignificant(b[C::n_otn], 2.0 + 0.5);          // nco, pr "Н12"
    expectSignificant(b[C::n_vn], 0.7);
    expectSignificant(b[C::n_gvop], 0.3);
    expectSignificant(b[C::n_gvoo], 0.4);
    // gv_pr + gv_sm = 0.1 + 0.2. The gv_op and gv_oo loads stay out of this sum because they have
    // the columns n_gvop and n_gvoo.
    expectSignificant(b[C::n_gvz], 0.3);
    EXPECT_EQ(b[C::n_rez], 0.0);
    EXPECT_EQ(b[C::q_rez], 0.0);
    // The name table is indexed by the enum value, so the enumerators and the names must keep the
    // same order. A column added to just one of them ahead of n_gvz would shift this lookup.
    EXPECT_STREQ(kItogOutColumnNames[static_cast<int>(C::n_gvz)], "n_gvz");
}

namespace {

// Answers from two maps that the test fills directly. The returned pointers refer to the map
// entries, so they hold only while the entry exists; an unknown key gives null.
class FakeLookups : public LoadTotalsLookups {
public:
    const lookups::RealConsumerRecord* findRealConsumer(std::string_view key) const override {
        const auto it = reals.find(std::string(key));
        return it == reals.end() ? nullptr : &it->second;
    }
    const lookups::GeneralConsumerRecord* findGeneralConsumer(std::string_view key) const override {
        const auto it = generals.find(std::string(key));
        return it == generals.end() ? nullptr : &it->second;
    }
    std::map<std::string, lookups::RealConsumerRecord> reals;
    std::map<std::string, lookups::GeneralConsumerRecord> generals;
};

// Two fragments: 1 with real consumers R1, R2, R3 and a generalised consumer
// G1; 2 with real consumer R4. Each fragment has a source "S1"/"S2" and pipe
// sections whose heat loss the test carries in heatLoss1.
struct TwoFragments {
    CHeatNetwork net;
    FakeLookups lookups;
    std::vector<FixedHeadNodeRow> fixedHeads;
    // Keyed by node address, so the entries belong to this object's own net. A copied TwoFragments
    // would still hold the addresses of the original's nodes.
    std::map<const NetNode*, int> fragmentOf;

    // Finds or adds the node, so a second call with the same name overwrites the kind and fragment
    // of the first.
    NetNode& node(const char* uzel, const char* pipe, int kind, int fragment) {
        NetNode& n = net.FindOrAddNode(formatNodeName("1", uzel, pipe));
        n.kind = kind;
        fragmentOf[&n] = fragment;
        return n;
    }
    // Both ends take the same pipe character, which makes a section wholly supply ("П") or wholly
    // return ("О"). The totals keep the two losses apart.
    void pipe(const char* from, const char* to, const char* pipeCharacter, double loss) {
        NetBranch* b = net.AddBranch(formatNodeName("1", from, pipeCharacter),
                                     formatNodeName("1", to, pipeCharacter), true);
        b->kind = kBranchPipeSection;
        b->figures().heatLoss1 = loss;
    }
    // Only the supply node carries the consumer kind; the return node is plain. The record is
    // stored under the name with a blank in place of the pipe character, so lookups must use that
    // form of the key.
    void realConsumer(const char* uzel, int fragment, lookups::RealConsumerRecord record) {
        node(uzel, "П", kNodeRealConsumer, fragment);
        node(uzel, "О", kNodePlain, fragment);
        lookups.reals[formatNodeName("1", uzel, " ")] = record;
    }
    // Selects the fragment for the next computeItog2Out call, which receives no fragment number:
    // mark 0 means inside, -1 outside. Each call rewrites every node, so no mark of the previous
    // fragment survives.
    void mark(int fragment) {
        for (auto& [key, n] : net.nodes())
            n.fragmentMark = fragmentOf[&n] == fragment ? 0 : -1;
    }

    TwoFragments() {
        node("S1", "П", kNodePlain, 1);
        node("S1", "О", kNodePlain, 1);
        node("S2", "П", kNodePlain, 2);
        node("S2", "О", kNodePlain, 2);
        // With the pr group open, both heating loads go to otopl_pr: 0.4 + 0.1 = 0.5.
        lookups::RealConsumerRecord r1 = real("1", 0.4, 0.1, 0.2, 0.3, 0, 0); // pr group takes it all
        r1.h = 12.0, r1.ventil = 0.05, r1.kondiz = 0.01, r1.txz = 0.02, r1.txop = 0.03, r1.txoo = 0.04;
        r1.gvop = 0.06, r1.gvoo = 0.07;
        realConsumer("R1", 1, r1);
        realConsumer("R2", 1, real("1", 0.5, 0.25, 0, 0, 0, 0)); // no open draw-off: zco and nco
        // gvpw is the only draw-off here, so the 0.2 of heating is expected in otopl_pw. Its h of
        // 25 is the largest in fragment 1.
        lookups::RealConsumerRecord r3 = real("1", 0.2, 0, 0, 0, 0, 0.15);
        r3.h = 25.0;
        realConsumer("R3", 1, r3);
        node("G1", "П", kNodeGeneralConsumer, 1);
        node("G1", "О", kNodePlain, 1);
        lookups::GeneralConsumerRecord g;
        g.h = 18.0, g.ventil_cv = 0.3, g.otopl_zco = 1.0, g.otopl_nco = 0.5, g.otopl_sm = 0.25,
        g.gv_sm = 0.125;
        // Large enough to stand out if it were added: the expected kn is 0.01, from R1 alone.
        g.kondiz = 9.0; // not summed
        lookups.generals[formatNodeName("1", "G1", " ")] = g;
        realConsumer("R4", 2, real("1", 3.0, 0, 0, 0, 0, 0));

        // The supply losses double from one section to the next, so a wrong sum shows which
        // section was missed or counted twice. Together they make 0.15.
        pipe("S1", "R1", "П", 0.01);
        pipe("R1", "R2", "П", 0.02);
        pipe("R1", "R3", "П", 0.04);
        pipe("R1", "G1", "П", 0.08);
        pipe("R1", "S1", "О", 0.005);
        pipe("S2", "R4", "П", 1.0);
        pipe("R4", "S2", "О", 0.5);

        // The last two fields name the enclosing consumer. Where they are blank, the row takes its
        // names from the node itself.
        fixedHeads.push_back({"1", "S1", "", "", "", 0, 0, "", ""});
        fixedHeads.push_back({"1", "S1", "", "", "", 0, 0, "M", "Узел М"}); // the later row holds
        fixedHeads.push_back({"1", "S2", "", "", "", 0, 0, "", ""});
        fixedHeads.push_back({"1", "X9", "", "", "", 0, 0, "Z", "Z"}); // no such node
    }
};

// Passed as the loss callback, so the totals are checked against the figures set in pipe() without
// any heat-loss calculation.
double lossOf(const NetBranch& b) {
    return b.figures().heatLoss1;
}

} // namespace

TEST(LoadTotals, ItogTwoOutPerFragment) {
    TwoFragments f;
    f.mark(1);
    const std::optional<FragmentTotals> first = computeItog2Out(f.net, f.fixedHeads, f.lookups, lossOf);
    ASSERT_TRUE(first.has_value());
    // S1 has two fixed-head rows, yet the loads below are counted once. The later row only
    // supplies the names "M" and "Узел М".
    const Itog2OutRow& r = first->row;
    EXPECT_EQ(r.kod, "M");
    EXPECT_EQ(r.uzel, "Узел М");
    EXPECT_EQ(r.pr, "");
    // The greatest of 12, 25 and 18, not their sum.
    expectSignificant(r.h, 25.0);
    expectSignificant(r.ventil_cv, 0.05 + 0.3);
    expectSignificant(r.kn, 0.01);
    expectSignificant(r.txz, 0.02);
    expectSignificant(r.txop, 0.03);
    expectSignificant(r.txoo, 0.04);
    expectSignificant(r.gv_pr, 0.2);
    expectSignificant(r.otopl_pr, 0.5); // R1's whole heating
    expectSignificant(r.gv_sm, 0.125);  // G1 only: R1's gvsm counts in pr
    expectSignificant(r.otopl_sm, 0.25);
    expectSignificant(r.gv_pw, 0.15); // R3
    expectSignificant(r.otopl_pw, 0.2);
    expectSignificant(r.otopl_zco, 0.5 + 1.0); // R2 and G1
    expectSignificant(r.otopl_nco, 0.25 + 0.5);
    expectSignificant(r.gv_op, 0.06);
    expectSignificant(r.gv_oo, 0.07);
    EXPECT_EQ(r.rez_pr, 0.0);
    expectSignificant(first->lossSupply, 0.01 + 0.02 + 0.04 + 0.08);
    expectSignificant(first->lossReturn, 0.005);

    // Reuses the same network with other marks. The 3.0 of heating below comes from R4 alone, so
    // nothing may carry over from the first call.
    f.mark(2);
    const std::optional<FragmentTotals> second = computeItog2Out(f.net, f.fixedHeads, f.lookups, lossOf);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->row.kod, "1");
    EXPECT_EQ(second->row.uzel, "S2");
    expectSignificant(second->row.otopl_zco, 3.0);
    expectSignificant(second->lossSupply, 1.0);
    expectSignificant(second->lossReturn, 0.5);
    // Not nested: nothing for -save_po.
    EXPECT_FALSE(savePoStore(*second, 5.0, "/x/enclosing.db").has_value());

    // A fragment without a fixed-head node: no row.
    for (auto& [key, n] : f.net.nodes())
        n.fragmentMark = -1;
    EXPECT_FALSE(computeItog2Out(f.net, f.fixedHeads, f.lookups, lossOf).has_value());
}

TEST(LoadTotals, SavePoStore) {
    TwoFragments f;
    f.mark(1);
    // Dereferenced unchecked, which relies on fragment 1 having a fixed-head node.
    const FragmentTotals totals = *computeItog2Out(f.net, f.fixedHeads, f.lookups, lossOf);
    // Without a database path there is nothing to store, even though this fragment names an
    // enclosing consumer.
    EXPECT_FALSE(savePoStore(totals, 7.5, "").has_value());
    const std::optional<GeneralConsumerStore> store = savePoStore(totals, 1e10, "/x/enclosing.db");
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(store->announcement(), "Сохраняются данные в потребителе M Узел М\n");
    // The supply loss of fragment 1, 0.01 + 0.02 + 0.04 + 0.08.
    expectSignificant(store->tpotepi__pod, 0.15);
    expectSignificant(store->tpotepi__obr, 0.005);
    // Compared exactly: the value must pass through unchanged, however large it is.
    EXPECT_EQ(store->p_min, 1e10);
    expectSignificant(store->loads.otopl_zco, 1.5);
}
