/*
 * Writes the result row of a network element and keeps the elements' input records packed in
 * memory. writeElementRow begins the row, sets the keys, lets the fill function of the branch kind
 * add its columns and inserts it; values taken from the solution are written only when the
 * solution has a flow for the branch. ElementRowTable packs a record on add and unpacks it on
 * look-up, so the two sides must agree on the order of everything stored. Look-ups may first sort
 * a kind's index, which readyForConcurrentReads does ahead of parallel reading.
 */
#include "engine/results/elementrows.h"
#include "platform/text/utf8.h"

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/calc/hydraulics/regulatorcontrol.h"
#include "engine/input/nodekey.h"
#include "engine/results/recordcolumns.h"
#include "engine/results/rowbytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace pelta::engine {

namespace {

// Null counts as outside, so callers can pass an impulse node or a twin without a check of their
// own.
bool inFragment(const NetNode* node) {
    return node != nullptr && node->fragmentMark != -1;
}

// State text of a regulator with resistance measure s.
std::string regulatorState(const ElementResultRecord& r, const NetBranch& b, double s, double g) {
    std::string state;
    // The stored state comes first, and the measure decides only for the others. With limits 1 and
    // 100, s = 1 is open, 50 is working and 100 is closed: each limit belongs to the outer state.
    const char32_t sost = text::firstCharacter(r.sost);
    if (sost == U'*')
        state = "отключ.";
    else if (sost == U'Н')
        state = "неакт. ";
    else if (s <= b.control().lowerLimit)
        state = "открыт ";
    else if (s < b.control().upperLimit)
        state = "рабочее";
    else
        state = "закрыт ";
    // Comes last because reverse flow replaces whatever state was chosen above, the switched-off
    // one included.
    if (g < 0.0)
        state = "реверс.";
    return state;
}

void fillCheckValve(ResultRowWriter& row, const NetBranch& b, const RowSolution& sol) {
    // The state depends on the resistance alone, so it is written even when the solution has no
    // flow for the branch. The flow below goes out as a magnitude.
    row.setText(OkOutTable::sost, b.resistance > 1.0 ? "Закрыто" : "");
    if (sol.hasFlow(b))
        row.setNonZero(OkOutTable::ras, std::fabs(sol.flow(b)));
}

// Keeps the sign of the flow, unlike the check valve.
void fillFlowOnly(ResultRowWriter& row, const NetBranch& b, const RowSolution& sol) {
    if (sol.hasFlow(b))
        row.setNonZero(AnyOutTable::ras, sol.flow(b));
}

void fillPumpUnit(ResultRowWriter& row, const ElementResultRecord& r, const NetBranch& b,
                  const RowSolution& sol, std::ostream& protocol) {
    using T = NsOutTable;
    row.setNonZero(T::a9, r.hmin);
    row.setNonZero(T::a10, r.qmin);
    row.setNonZero(T::a11, r.hmax);
    row.setNonZero(T::a12, r.qmax);
    // k_nas is held as a double and cut toward zero for this column, 2.9 giving 2; the flow limits
    // below multiply by the uncut value.
    row.setLong(T::a18, static_cast<std::int64_t>(std::trunc(r.k_nas)));
    row.setText(T::a19, r.tip_nas);
    row.setNonZero(T::a4, b.end1->elevation);
    row.setNonZero(T::a8, b.end2->elevation);
    if (!sol.hasFlow(b))
        return;
    const double g = sol.flow(b);
    const double p1 = sol.pressure(*b.end1), p2 = sol.pressure(*b.end2);
    row.setNonZero(T::a13, p2 - p1);
    row.setNonZero(T::a14, g);
    row.setNonZero(T::a15, p1);
    row.setNonZero(T::a16, p2);
    // p decides whether the overload state can appear at all: a positive h leaves it at 0 and so
    // rules that state out, otherwise it is r1.
    double p = 0.0, bCoef = -3e-9;
    if (!(r.h > 0.0)) {
        p = r.r1;
        bCoef = r.r2 < 0.0 ? r.r2 : -3e-9;
    }
    const char* state;
    // The order matters, as flow under qmin is judged first. With qmin 10, qmax 50, k_nas 2 and a
    // non-zero p, a flow of -3 is counterflow, 8 is underload, 60 is working, 120 is overload
    // (above 100) and 0 is switched off.
    if (g < r.qmin && g != 0.0)
        state = g < 0.0 ? "противоток" : "недогруз";
    else if (g > r.qmax * r.k_nas && p != 0.0 && bCoef != 0.0)
        state = "перегруз";
    else
        state = g != 0.0 ? "рабочая" : "отключен";
    row.setText(T::a17, state);
    // BranchLink takes a non-constant branch; the cast serves only to form the name for the
    // protocol lines.
    const std::string name = branchDisplayName(BranchLink(const_cast<NetBranch*>(&b), false));
    if (g < 0.0)
        protocol << "Направление потока воды через насос " << name << " противоположно заданному !!!\n";
    // Does not look at p, so a pump with a positive h gets this line even though its state text is
    // not the overload one.
    if (r.qmax != 0.0 && g > r.qmax * r.k_nas)
        protocol << "Расход через насос " << name << " превышает его пропускную способность !!!\n";
}

// The end values the three regulators share.
void fillRegulatorEnds(ResultRowWriter& row, const NetBranch& b, const RowSolution& sol) {
    using T = RsOutTable;
    // Elevations belong to the network and need no solution; the pressures after the check do.
    row.setNonZero(T::a4, b.end1->elevation);
    row.setNonZero(T::a8, b.end2->elevation);
    if (!sol.hasFlow(b))
        return;
    row.setNonZero(T::a13, sol.pressure(*b.end1));
    row.setNonZero(T::a14, sol.pressure(*b.end2));
}

// The impulse node, and with a solution the flow, the resistance, the
// regulated quantity, its set value and the dead band.
void fillRegulatorSetting(ResultRowWriter& row, std::string_view kod, std::string_view uzel,
                          std::string_view pipe, const NetBranch& b, const RowSolution& sol,
                          std::string_view quantity, double setValue, double deadBand) {
    using T = RsOutTable;
    // The impulse node's key is input data and is written in any case, ahead of the flow check.
    row.setText(T::kod3, kod);
    row.setText(T::uzel3, uzel);
    row.setChar(T::pr3, text::firstCharacter(pipe));
    if (!sol.hasFlow(b))
        return;
    row.setNonZero(T::a11, sol.flow(b));
    row.setNonZero(T::a12, b.resistance);
    row.setText(T::a15, quantity);
    row.setNonZero(T::a16, setValue);
    row.setDouble(T::a18, deadBand);
}

void fillPressureRegulator(ResultRowWriter& row, const ElementResultRecord& r, const NetBranch& b,
                           const RowSolution& sol) {
    using T = RsOutTable;
    fillRegulatorEnds(row, b, sol);
    fillRegulatorSetting(row, r.uzu_k, r.uzu, r.przu, b, sol, "давление", r.h_uzu, r.delta);
    if (!sol.hasFlow(b))
        return;
    // The impulse node may be missing or lie outside the fragment; the regulated pressure and the
    // deviation are then not written.
    if (inFragment(b.control().impulseNode)) {
        const double p = sol.pressure(*b.control().impulseNode);
        row.setNonZero(T::a17, p);
        // Only a regulator whose stored state is a space gets a deviation from its set value: set
        // to 40 with 38.5 found gives 1.5.
        if (text::firstCharacter(r.sost) == U' ')
            row.setDouble(T::dx, std::fabs(r.h_uzu - p));
    }
    row.setText(T::a19, regulatorState(r, b, b.resistance, sol.flow(b)));
}

void fillDiffPressureRegulator(ResultRowWriter& row, const ElementResultRecord& r, const NetBranch& b,
                               const RowSolution& sol) {
    using T = RsOutTable;
    fillRegulatorSetting(row, r.kod_impulsa, r.uzel_impulsa, r.pr_impulsa, b, sol, "перепад", r.h_regul,
                         r.delta);
    if (!sol.hasFlow(b))
        return;
    // Stands after the flow check, so without a solution this kind writes no elevations, while the
    // pressure regulator does.
    fillRegulatorEnds(row, b, sol);
    // The regulated quantity is worked out from heads, not pressures, at both ends and at the
    // impulse node.
    if (inFragment(b.control().impulseNode))
        row.setNonZero(T::a17, differentialHead(sol.head(*b.end1), sol.head(*b.end2),
                                                sol.head(*b.control().impulseNode)));
    row.setText(T::a19, regulatorState(r, b, b.resistance, sol.flow(b)));
}

void fillFlowRegulator(ResultRowWriter& row, const ElementResultRecord& r, const NetBranch& b,
                       const RowSolution& sol) {
    using T = RsOutTable;
    // The quantity, its set value and the dead band are input data and go out without a solution
    // too. This kind has no impulse node to write.
    row.setText(T::a15, "расход");
    row.setNonZero(T::a16, r.q_zad);
    row.setDouble(T::a18, r.delta);
    if (!sol.hasFlow(b))
        return;
    fillRegulatorEnds(row, b, sol);
    const double g = sol.flow(b);
    row.setNonZero(T::a11, g);
    // With no flow the quotient has no value: written as empty with its line.
    row.setNonZero(T::a12, (sol.head(*b.end1) - sol.head(*b.end2)) / g / g);
    row.setNonZero(T::a17, g);
    // The state is judged by a resistance taken from the pressure difference, while the a12 column
    // uses the heads. A difference of 8 at flow 2 gives 8 / 4 = 2.
    const double dp = std::fabs(sol.pressure(*b.end1) - sol.pressure(*b.end2));
    double s;
    if (g != 0.0)
        s = dp / (g * g);
    else
        s = dp != 0.0 ? HUGE_VAL : b.control().lowerLimit;
    row.setText(T::a19, regulatorState(r, b, s, g));
}

void fillBypass(ResultRowWriter& row, CHeatNetwork&, const ElementResultRecord& r, const NetBranch& b,
                const RowSolution& sol) {
    using T = BpOutTable;
    row.setText(T::a14, r.ustanovka);
    row.setNonZero(T::a15, r.diam);
    row.setNonZero(T::a16, r.dln);
    if (!sol.hasFlow(b))
        return;
    const double g = sol.flow(b);
    // The ends are named by the direction of flow, not by end1 and end2; from here on differences
    // are upstream minus downstream. Zero flow counts as forward.
    const NetNode& down = g >= 0.0 ? *b.end2 : *b.end1;
    const NetNode& up = g >= 0.0 ? *b.end1 : *b.end2;
    const double pU = sol.pressure(up), pD = sol.pressure(down);
    row.setNonZero(T::a4, up.elevation);
    row.setNonZero(T::a5, pU);
    row.setNonZero(T::a9, down.elevation);
    row.setNonZero(T::a10, pD);
    row.setNonZero(T::a13, std::fabs(g));
    row.setNonZero(T::a18, pU - pD);
    // With flow this is the loss at the lower-limit resistance: 0.001 at a flow of 50 gives 2.5.
    // Of a total difference of 10, column a12 then shows the remaining 7.5.
    const double x = g != 0.0 ? b.control().lowerLimit * g * g : pD - pU;
    row.setDouble(T::a17, x);
    const double d =
        bypassOrificeDiameter(std::fabs(g), sol.head(up), sol.head(down), b.control().lowerLimit);
    const char32_t sost = text::firstCharacter(r.sost);
    if (sost == U' ') {
        row.setDouble(T::a12, pU - pD - x);
        if (d != 0.0) {
            // Replaces the ustanovka text put into a14 at the top, so it has to come after it. The
            // calculated diameter is still written below.
            if (d >= r.diam)
                row.setText(T::a14, "Д.диаф.> Д.трубы");
            row.setDouble(T::a11, d);
        }
    }
    // Any other stored state leaves this column unset.
    switch (sost) {
    case U'Н':
        row.setText(T::sos, "Неактивен");
        break;
    case U'У':
        row.setText(T::sos, "Установлен");
        break;
    case U' ':
        row.setText(T::sos, "Активен");
        break;
    case U'*':
        row.setText(T::sos, "Закрыт");
        break;
    default:
        break;
    }
    // Uses heads, whereas a18 holds the pressure difference. At zero flow the quotient is not
    // finite.
    row.setDouble(T::sopr, (sol.head(up) - sol.head(down)) / (g * g));
}

// Valves (ZD_OUT, ZD2_OUT) and orifices (DRO_OUT) share their value columns.
template <class T>
void fillValveLike(ResultRowWriter& row, CHeatNetwork& network, const NetBranch& b, const RowSolution& sol,
                   int flowPosition, bool cutTinyDifference) {
    // The flow column is passed as an argument because it is named a9 in the two valve tables and
    // ras in the orifice table; the other columns have the same names in all three.
    if (!sol.hasFlow(b))
        return;
    const double g = sol.flow(b);
    row.setNonZero(flowPosition, g);
    double dp = sol.pressure(*b.end1) - sol.pressure(*b.end2);
    // Takes a tiny remainder of the subtraction as no difference: 3e-12 becomes 0. Only the gate
    // valve asks for this.
    if (cutTinyDifference && std::fabs(dp) < 1e-10)
        dp = 0.0;
    row.setNonZero(T::a10, dp);
    row.setNonZero(T::a11, b.resistance);
    // The remaining columns describe the downstream end, which is end1 when the flow runs
    // backwards.
    const NetNode& down = g >= 0.0 ? *b.end2 : *b.end1;
    // The difference between the pipes needs a twin with a solution, so a twin that is missing or
    // outside the fragment leaves a12 unset.
    if (const NetNode* twin = twinInFragment(network, down, sol.solver))
        row.setNonZero(T::a12, pairPressureDifference(sol, down, *twin));
    row.setNonZero(T::a13, sol.pressure(down));
    row.setNonZero(T::a14, down.elevation);
    row.setNonZero(T::a15, sol.head(down));
}

} // namespace

namespace {

using R = ElementResultRecord;

// Every member of a record, for the compact form of ElementRowTable.
constexpr std::string R::*kTextMembers[] = {
    &R::sost,  &R::kod1,        &R::uzel1,        &R::pr1,        &R::kod2,      &R::uzel2, &R::pr2,
    &R::kod_p, &R::uzel_p,      &R::pr_p,         &R::name_typ,   &R::tip_nas,   &R::uzu_k, &R::uzu,
    &R::przu,  &R::kod_impulsa, &R::uzel_impulsa, &R::pr_impulsa, &R::ustanovka, &R::name,  &R::name_mesto};
// A member's position here is its bit in the numbers mask and its place in the row's bytes, so
// packing and unpacking follow this one list. The diameter has to stay first, as
// findElementDiameter reads it without going through the others.
constexpr double R::*kNumberMembers[] = {&R::diametr, &R::dlina, &R::truba, &R::scher, &R::mestnoe,
                                         &R::dolja,   &R::h,     &R::k_nas, &R::r1,    &R::r2,
                                         &R::hmin,    &R::qmin,  &R::hmax,  &R::qmax,  &R::h_uzu,
                                         &R::h_regul, &R::delta, &R::q_zad, &R::diam};
// A member added to the record must join the lists above (two ints besides: nomer and dln).
static_assert(sizeof(R) == std::size(kTextMembers) * sizeof(std::string) +
                               (std::size(kNumberMembers) + 2) * sizeof(double),
              "every member of ElementResultRecord is listed for its compact form");

// The member whose text a member's often repeats, coded then in a byte
// (-1: none). It comes before the member.
constexpr int kTextReference[] = {-1, -1, -1, -1, 1, 2, 3, 1, 2, 3, -1, -1, 1, 2, 3, 1, 2, 3, -1, -1, -1};
// The two lists run in parallel: entry 4 is kod2, and its reference 1 points to kod1. unpackRow
// restores texts in this order and copies from the reference, which must therefore already be
// filled.
static_assert(std::size(kTextReference) == std::size(kTextMembers));
static_assert(kTextMembers[1] == &R::kod1 && kTextMembers[2] == &R::uzel1 && kTextMembers[3] == &R::pr1,
              "the references are kod1, uzel1 and pr1");

// Compares bits and not values, so that a row comes back exactly as given: -0.0 is kept apart from
// 0.0, and a NaN equals one with the same bits.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// The rows' bytes in blocks that never move (a buffer grown by doubling
// would hold up to twice the bytes, and its copy to the exact size as much
// again). A row's bytes: its shape, then dln when not 0, its numbers (a byte
// for one of the column's choices, else the 8 bytes), then the texts spelled
// out (rowbytes::putText). The shape: the mask of the numbers that differ
// from a new record's (bit kDlnBit: dln is not 0), which of those are coded
// by a byte, the mask of the non-empty texts, then per text 0 when it
// repeats its reference (kod2 its kod1, say), 2i+1 for choice i of its
// column, else 2 (spelled out). Rows share few shapes: a row begins with
// 1 + the index of its shape among the table's, or with 0 and the shape.
struct ElementRowTable::Rows {
    // The index of one branch kind, from nomer to the handle of the packed row. While dense, the
    // place in rows is nomer - first and no numbers are stored.
    struct Kind {
        // While the rows come as first, first + 1, … their nomers are not kept.
        bool dense = true;
        bool sorted = true;
        std::int32_t first = 0;
        std::deque<std::uint32_t> rows;  // handles of the rows' bytes
        std::deque<std::int32_t> nomers; // beside rows once not dense

        void add(std::int32_t nomer, std::uint32_t row) {
            if (rows.empty()) {
                // The first number out of line ends the dense form, and the numbers implied so far
                // are written out. After 10 and 11 a 15 arrives where 12 was due: nomers becomes
                // 10, 11 and then 15. The 64-bit sum cannot overflow near the largest int.
                first = nomer;
            } else if (dense && std::int64_t{first} + static_cast<std::int64_t>(rows.size()) != nomer) {
                dense = false;
                for (std::size_t i = 0; i < rows.size(); ++i)
                    nomers.push_back(static_cast<std::int32_t>(first + static_cast<std::int64_t>(i)));
            }
            if (!dense) {
                // An equal number also clears sorted, since only sort removes the older row of a
                // repeated number.
                if (!nomers.empty() && nomers.back() >= nomer)
                    sorted = false;
                nomers.push_back(nomer);
            }
            rows.push_back(row);
        }
        // Rows come in number order as a rule; otherwise sorted once, the last row of a number kept.
        void sort() {
            // Called only while sorted is false, which implies that dense is false and that nomers
            // runs beside rows; the loop below relies on that.
            std::vector<std::pair<std::int32_t, std::uint32_t>> byNomer;
            byNomer.reserve(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i)
                byNomer.emplace_back(nomers[i], rows[i]);
            // Stability keeps repeated numbers in the order they were added, so the loop below can
            // skip all but the last of them.
            std::stable_sort(byNomer.begin(), byNomer.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            rows.clear();
            nomers.clear();
            sorted = true;
            dense = true;
            for (std::size_t i = 0; i < byNomer.size(); ++i) {
                if (i + 1 < byNomer.size() && byNomer[i + 1].first == byNomer[i].first)
                    continue;
                // Adding the rows afresh can make the kind dense again: 3, 1, 2 comes out as 1, 2,
                // 3 with no numbers stored.
                add(byNomer[i].first, byNomer[i].second);
            }
        }
        // The handle of the row of that nomer; null when none.
        const std::uint32_t* find(int nomer) {
            if (dense) {
                // The difference is taken in 64 bits, so a number far from first cannot wrap round
                // into the range.
                const std::int64_t i = std::int64_t{nomer} - first;
                return i >= 0 && i < static_cast<std::int64_t>(rows.size())
                           ? &rows[static_cast<std::size_t>(i)]
                           : nullptr;
            }
            if (!sorted)
                sort();
            // sort may have returned to the dense form, in which nomers is empty; the second call
            // then takes the branch above.
            if (dense)
                return find(nomer);
            const auto it = std::lower_bound(nomers.begin(), nomers.end(), nomer);
            return it == nomers.end() || *it != nomer ? nullptr
                                                      : &rows[static_cast<std::size_t>(it - nomers.begin())];
        }
    };
    // The bit after the last number's: with 19 numbers on bits 0 to 18, dln has bit 19.
    static constexpr unsigned kDlnBit = std::size(kNumberMembers);
    // Even and not 0, so it clashes neither with the reference code 0 nor with the odd codes of
    // the choices.
    static constexpr std::uint64_t kSpelled = 2;

    rowbytes::BlockBytes bytes;
    std::string shape, body; // the row being added
    std::string spelled;     // a text found, its letters spelled again
    std::map<int, Kind> kinds;
    rowbytes::TextChoices shapes{4096, 256};
    rowbytes::TextChoices texts[std::size(kTextMembers)];
    rowbytes::NumberChoices numbers[std::size(kNumberMembers)];
    // The defaults a record starts with. Numbers equal to these are not stored, and unpacking
    // takes them from here.
    const R fresh{};
    R found; // the row last found, unpacked
};

ElementRowTable::ElementRowTable() : rows_(std::make_unique<Rows>()) {}
// Defined here because destroying the unique_ptr needs the complete Rows type.
ElementRowTable::~ElementRowTable() = default;

// Builds the row in two buffers at once, shape and body, and joins them at the end. The order of
// the puts is the format: findRow, findElementDiameter and unpackRow repeat it step by step.
void ElementRowTable::add(int branchKind, const ElementResultRecord& record) {
    Rows& t = *rows_;
    std::uint64_t numbers = 0, coded = 0, texts = 0;
    std::string& body = t.body;
    body.clear();
    if (record.dln != 0) {
        numbers |= std::uint64_t{1} << Rows::kDlnBit;
        const auto dln = static_cast<std::uint32_t>(record.dln);
        // Moves the sign to the lowest bit: 3 becomes 6 and -3 becomes 5, so small negative
        // numbers stay small as counts.
        rowbytes::putCount(body, (dln << 1) ^ (record.dln < 0 ? 0xffffffffu : 0u)); // small either side of 0
    }
    // Counts the stored numbers only, and the bits of coded go by this count, not by member. If
    // just diametr (bit 0) and h (bit 6) are stored and h is a choice, numbers is 65 and coded is
    // 2.
    unsigned stored = 0;
    for (std::size_t i = 0; i < std::size(kNumberMembers); ++i) {
        const double value = record.*kNumberMembers[i];
        if (sameBits(value, t.fresh.*kNumberMembers[i]))
            continue;
        numbers |= std::uint64_t{1} << i;
        if (const int choice = t.numbers[i].indexOf(value); choice >= 0) {
            coded |= std::uint64_t{1} << stored;
            body.push_back(static_cast<char>(choice));
        } else {
            body.append(reinterpret_cast<const char*>(&value), sizeof value);
        }
        ++stored;
    }
    // A pass of its own, because the mask must stand in the shape before the codes of the single
    // texts.
    for (std::size_t i = 0; i < std::size(kTextMembers); ++i)
        if (!(record.*kTextMembers[i]).empty())
            texts |= std::uint64_t{1} << i;
    std::string& shape = t.shape;
    shape.clear();
    rowbytes::putCount(shape, numbers);
    // Left out when no number is stored; each reader tests the same condition before taking it.
    if (numbers != 0)
        rowbytes::putCount(shape, coded);
    rowbytes::putCount(shape, texts);
    for (std::size_t i = 0; i < std::size(kTextMembers); ++i) {
        const std::string& text = record.*kTextMembers[i];
        if (text.empty())
            continue;
        // The reference is tried before the column's choices, so a repeated text is coded as 0 and
        // does not go to the choices at all.
        if (kTextReference[i] >= 0 && text == record.*kTextMembers[kTextReference[i]]) {
            rowbytes::putCount(shape, 0);
        } else if (const int choice = t.texts[i].indexOf(text); choice >= 0) {
            // Choice 5 becomes 11, and unpackRow gets it back as 11 >> 1 = 5.
            rowbytes::putCount(shape, 2 * static_cast<std::uint64_t>(choice) + 1);
        } else {
            rowbytes::putCount(shape, Rows::kSpelled);
            rowbytes::putText(body, text);
        }
    }
    // A known shape shrinks to its index plus 1, leaving 0 to announce a shape spelled out in the
    // row itself.
    const int index = t.shapes.indexOf(shape);
    if (index >= 0) {
        shape.clear();
        rowbytes::putCount(shape, static_cast<std::uint64_t>(index) + 1);
    } else {
        shape.insert(shape.begin(), '\0');
    }
    shape.append(body);
    // The packed bytes do not hold the nomer; it is known only to the kind's index, and unpackRow
    // gets it from the caller.
    t.kinds[branchKind].add(record.nomer, t.bytes.keep(shape));
}

// For use once the rows are loaded. The packed bytes are not touched, so the handles stay good.
void ElementRowTable::shrinkToFit() {
    for (auto& [number, kind] : rows_->kinds) {
        kind.rows.shrink_to_fit();
        kind.nomers.shrink_to_fit();
    }
    rows_->shape.shrink_to_fit();
    rows_->body.shrink_to_fit();
}

namespace {

// The row of that kind and nomer: where its shape and its own bytes begin;
// nullopt when there is none.
template <class Rows>
std::optional<std::pair<const char*, const char*>> findRow(Rows& t, int branchKind, int nomer) {
    const auto kindIt = t.kinds.find(branchKind);
    if (kindIt == t.kinds.end())
        return std::nullopt;
    // May sort the kind's index on the way, so this look-up is not always a pure read.
    const std::uint32_t* row = kindIt->second.find(nomer);
    if (row == nullptr)
        return std::nullopt;
    const char* at = t.bytes.at(*row);
    const std::uint64_t index = rowbytes::takeCount(at);
    if (index == 0) {
        // The shape in the row: its own bytes come after it.
        const char* shape = at;
        // The body begins where the shape ends, so the shape is walked through once: the numbers
        // mask, the coded mask if there is one, the texts mask and one code per text.
        const std::uint64_t numbers = rowbytes::takeCount(at);
        if (numbers != 0)
            rowbytes::takeCount(at);
        const std::uint64_t texts = rowbytes::takeCount(at);
        // Each step clears the lowest set bit, so a mask of binary 1011 skips three codes.
        for (std::uint64_t rest = texts; rest != 0; rest &= rest - 1)
            rowbytes::takeCount(at);
        return std::pair(shape, at);
    }
    // Undoes the 1 that add put on the index. Here the row holds nothing but the body after it.
    return std::pair(t.shapes[index - 1].data(), at);
}

} // namespace

// Reads the diameter without unpacking the row, and leaves the record last given by findElementRow
// as it is.
std::optional<double> ElementRowTable::findElementDiameter(int branchKind, int nomer) const {
    Rows& t = *rows_;
    const auto found = findRow(t, branchKind, nomer);
    if (!found)
        return std::nullopt;
    auto [shape, at] = *found;
    static_assert(kNumberMembers[0] == &R::diametr, "the diameter comes first");
    const std::uint64_t numbers = rowbytes::takeCount(shape);
    // An unset bit means the diameter equals the default and has no bytes in the row.
    if (!(numbers & 1u))
        return t.fresh.diametr;
    const std::uint64_t coded = rowbytes::takeCount(shape);
    // dln is the one thing that can stand before the diameter in the body, so it has to be
    // skipped.
    if (numbers & (std::uint64_t{1} << Rows::kDlnBit))
        rowbytes::takeCount(at);
    if (coded & 1u)
        return t.numbers[0][static_cast<unsigned char>(*at)];
    double value = 0.0;
    // Copied bytewise, because a number can start at any address inside the packed row.
    std::memcpy(&value, at, sizeof value);
    return value;
}

namespace {

// Unpacks the row whose shape and own bytes begin at `shape` and `at` into
// `r`; `spelled` holds a spelled text while it is read.
template <class Rows>
void unpackRow(Rows& t, const char* shape, const char* at, int nomer, R& r, std::string& spelled) {
    // Every listed member is set, stored or not, so a record that is used again keeps nothing of
    // its former row.
    r.nomer = nomer;
    const std::uint64_t numbers = rowbytes::takeCount(shape);
    const std::uint64_t coded = numbers != 0 ? rowbytes::takeCount(shape) : 0;
    const std::uint64_t texts = rowbytes::takeCount(shape);
    r.dln = 0;
    if (numbers & (std::uint64_t{1} << Rows::kDlnBit)) {
        const auto dln = static_cast<std::uint32_t>(rowbytes::takeCount(at));
        // Reverses the sign coding of add: 5 gives 2 with all bits flipped, which is -3.
        r.dln = static_cast<std::int32_t>((dln >> 1) ^ (0u - (dln & 1u)));
    }
    unsigned stored = 0;
    for (std::size_t i = 0; i < std::size(kNumberMembers); ++i) {
        double& value = r.*kNumberMembers[i];
        if (!(numbers & (std::uint64_t{1} << i))) {
            value = t.fresh.*kNumberMembers[i];
            continue;
        }
        // stored moves on for stored numbers only, since the others have left through continue;
        // that matches the count in add.
        if (coded & (std::uint64_t{1} << stored++)) {
            value = t.numbers[i][static_cast<unsigned char>(*at++)];
        } else {
            std::memcpy(&value, at, sizeof value);
            at += sizeof value;
        }
    }
    for (std::size_t i = 0; i < std::size(kTextMembers); ++i) {
        std::string& text = r.*kTextMembers[i];
        if (!(texts & (std::uint64_t{1} << i))) {
            text.clear();
            continue;
        }
        const std::uint64_t code = rowbytes::takeCount(shape);
        if (code == 0) {
            // Copies from the record being filled, which works because the reference comes earlier
            // in the list. add writes code 0 only for members that have one.
            text = r.*kTextMembers[kTextReference[i]];
        } else if (code & 1u) {
            text.assign(t.texts[i][code >> 1]);
        } else {
            text.assign(rowbytes::takeText(at, spelled));
        }
    }
}

} // namespace

// Gives null when there is no such row. The record belongs to the table and is overwritten by the
// next successful call, so a caller needing two rows at once should use readElementRow.
const ElementResultRecord* ElementRowTable::findElementRow(int branchKind, int nomer) const {
    Rows& t = *rows_;
    const auto row = findRow(t, branchKind, nomer);
    if (!row)
        return nullptr;
    unpackRow(t, row->first, row->second, nomer, t.found, t.spelled);
    return &t.found;
}

// Unpacks into the caller's record with a text buffer per thread, so it does not touch the table's
// found record. Parallel calls need readyForConcurrentReads first, as a look-up in an unsorted
// kind sorts it. Without a match, into stays unchanged.
bool ElementRowTable::readElementRow(int branchKind, int nomer, ElementResultRecord& into) const {
    Rows& t = *rows_;
    const auto row = findRow(t, branchKind, nomer);
    if (!row)
        return false;
    thread_local std::string spelled;
    unpackRow(t, row->first, row->second, nomer, into, spelled);
    return true;
}

// Does now the sorting that a look-up would otherwise do. A row added later can clear the flag of
// its kind, so this has to be called again after adding.
bool ElementRowTable::readyForConcurrentReads() const {
    for (auto& [number, kind] : rows_->kinds)
        if (!kind.sorted)
            kind.sort();
    return true;
}

// Pairs branch kinds with their result tables in a fixed order. The four kinds served by
// fillFlowOnly share AnyOut. Check valves, pressure regulators and flow regulators are not listed,
// although writeElementRow can fill them.
const std::vector<ElementKindRow>& elementKindRowOrder() {
    static const std::vector<ElementKindRow> order = {
        {kBranchDiffPressureRegulator, ResultTable::RsOut},
        {kBranchPumpUnit, ResultTable::NsOut},
        {kBranchBypass, ResultTable::BpOut},
        {kBranchGateValve, ResultTable::ZdOut},
        {kBranchControlValve, ResultTable::Zd2Out},
        {kBranchOrifice, ResultTable::DroOut},
        {kBranchHeatExchanger, ResultTable::AnyOut},
        {kBranchRadiators, ResultTable::AnyOut},
        {kBranchElevator, ResultTable::AnyOut},
        {kBranchAirHeater, ResultTable::AnyOut},
    };
    return order;
}

// The record is a copy, so its text fields can be overwritten with the arguments before the
// columns are put; the caller's record does not change.
void writeDrOutRow(ResultRowWriter& row, std::string_view kod, std::string_view uzel, std::string_view name,
                   std::string_view comment, DrOutRecord record) {
    record.kod.assign(kod);
    record.uzel.assign(uzel);
    record.b3.assign(name);
    record.comment.assign(comment);
    row.begin("", kod, uzel);
    PELTA_COLUMNS_DrOut(PELTA_RECORD_COLUMN_PUT, DrOut) row.insert();
}

// Sizes the orifice for the head left after the loss g * g * s. With g 16, s 0.015625 and a head
// drop of 20, the loss is 4, the rest 16 and its root 4, so the result is 10 * sqrt(16 / 4) = 20.
// Zero flow over a non-zero drop gives 0, which fillBypass takes as no diameter.
double bypassOrificeDiameter(double g, double hU, double hD, double s) {
    return 10.0 * std::sqrt(std::fabs(g) / std::sqrt(std::fabs(hU - hD - g * g * s)));
}

// A drop of 8 at flow 2 gives 2. A negative drop or zero flow gives 0, so the division never meets
// a zero flow.
double resistanceFromHeadDrop(double dH, double G) {
    return dH >= 0.0 && G != 0.0 ? std::fabs(dH) / G / G : 0.0;
}

// Supply minus return whichever way round the nodes are passed. Only the mark of a is looked at:
// unless it is О, a counts as the supply and b as the return.
double pairPressureDifference(const RowSolution& solution, const NetNode& a, const NetNode& b) {
    const bool aIsReturn = a.pipe == U'О';
    const NetNode& supply = aIsReturn ? b : a;
    const NetNode& ret = aIsReturn ? a : b;
    return solution.pressure(supply) - solution.pressure(ret);
}

// A solver, when given, answers for the network.
NetNode* findTwin(CHeatNetwork& network, const NetNode& node, const HydraulicSolver* solver) {
    return solver != nullptr ? solver->findTwinNode(node) : network.FindTwinNode(node);
}

// Also null for a twin that exists but lies outside the fragment, so callers need one check only.
NetNode* twinInFragment(CHeatNetwork& network, const NetNode& node, const HydraulicSolver* solver) {
    NetNode* twin = findTwin(network, node, solver);
    return inFragment(twin) ? twin : nullptr;
}

void writeElementRow(ResultRowWriter& row, CHeatNetwork& network, const ElementResultRecord& record,
                     const NetBranch& branch, const RowSolution& solution, std::ostream& protocol) {
    // begin must come first and insert last; the keys, the fill function and the closing columns
    // all work on the row in between.
    row.begin(branch);
    // The pipe marks of the two ends come from the network's nodes, while the parent's comes from
    // the stored record.
    row.setKey(KeySet::First, record.kod1, record.uzel1, branch.end1->pipe);
    row.setKey(KeySet::Second, record.kod2, record.uzel2, branch.end2->pipe);
    row.setKey(KeySet::Parent, record.kod_p, record.uzel_p, text::firstCharacter(record.pr_p));
    switch (branch.kind) {
    case kBranchCheckValve:
        fillCheckValve(row, branch, solution);
        break;
    case kBranchHeatExchanger:
    case kBranchRadiators:
    case kBranchElevator:
    case kBranchAirHeater:
        fillFlowOnly(row, branch, solution);
        break;
    case kBranchPumpUnit:
        fillPumpUnit(row, record, branch, solution, protocol);
        break;
    case kBranchPressureRegulator:
        fillPressureRegulator(row, record, branch, solution);
        break;
    case kBranchDiffPressureRegulator:
        fillDiffPressureRegulator(row, record, branch, solution);
        break;
    case kBranchFlowRegulator:
        fillFlowRegulator(row, record, branch, solution);
        break;
    case kBranchBypass:
        fillBypass(row, network, record, branch, solution);
        break;
    case kBranchGateValve:
        row.setText(ZdOutTable::a8, record.name);
        // The last argument makes this the one valve-like kind whose tiny pressure differences are
        // cut to 0.
        fillValveLike<ZdOutTable>(row, network, branch, solution, ZdOutTable::a9, true);
        break;
    case kBranchControlValve:
        row.setText(Zd2OutTable::a8, record.name);
        fillValveLike<Zd2OutTable>(row, network, branch, solution, Zd2OutTable::a9, false);
        break;
    case kBranchOrifice:
        row.setText(DroOutTable::a8, record.name_mesto);
        fillValveLike<DroOutTable>(row, network, branch, solution, DroOutTable::ras, false);
        break;
    default:
        break;
    }
    // A disconnected branch is marked closed whatever its kind, provided the table has such a
    // column.
    if (branch.disconnected && row.hasKeyColumn(KeyColumn::Sos))
        row.setKeyColumnText(KeyColumn::Sos, "Закрыто");
    // The element row's nomer, the number the kinds' own nomer_m carry as well.
    row.setKeyColumnLong(KeyColumn::NomerM, record.nomer);
    row.insert();
}

} // namespace pelta::engine
