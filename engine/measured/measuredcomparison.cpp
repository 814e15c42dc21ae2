/*
 * Sets the measured values of network objects against the hydraulic solution of a network fragment
 * and writes one RASPAR_OUT row per measured object. The tag readings of a moment are first copied
 * into the measured-object table, and that table is then read into memory, so the import has to
 * come before the reading. For each object the supply and return nodes are looked up in the
 * network, their pressures, temperatures and flows are taken from the solution vectors, and
 * deviations are written as calculated minus measured. Sources, trunk mains and distribution
 * networks also get balances summed over the consumers and pipe sections of their schemes.
 * Calculation schemes, found by the code part of a node key, decide which nodes belong to which
 * source or group. The analysis database is refreshed last, after the result table has been
 * closed.
 */
#include "engine/measured/measuredcomparison.h"

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/calc/characteristics/pipeheatloss.h"
#include "engine/driver/enginerecordset.h"
#include "engine/driver/resulttables.h"
#include "engine/input/heatnetwork.h"
#include "engine/input/nodekey.h"
#include "engine/lookups/lookuprecords.h"
#include "engine/run/runcontext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "platform/text/localtime.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <system_error>

namespace pelta::engine {

namespace {

// Pressure (kgf/cm²) of one metre of water column.
constexpr double kPressurePerHead = 0.09999724;
// Keep this in lower case: endsWithTagSuffix lowers only the column name before comparing, so a
// capital letter here would never match.
constexpr std::string_view kTagSuffix = "_tag";

// The moment as a query parameter; nullopt when it has no OLE date, which readTagValues treats as
// having no tag values.
std::optional<dao::Variant> momentValue(CalendarTime moment) {
    const std::optional<double> date = oleDateOfCalendarTime(moment);
    if (!date)
        return std::nullopt;
    return dao::Variant::date(*date);
}

bool endsWithTagSuffix(std::string_view name) {
    // Without this check the subtraction below would wrap around for a short name and substr would
    // throw.
    if (name.size() < kTagSuffix.size())
        return false;
    const std::string_view tail = name.substr(name.size() - kTagSuffix.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != kTagSuffix[i])
            return false;
    return true;
}

// A value as "%lg" reads it: leading blanks, then the longest number; nullopt
// when the text does not start with one.
std::optional<double> numberOfText(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    // from_chars does not accept a leading plus sign, so it is removed first: " +12.5 t" gives
    // 12.5, and the text after the number is ignored.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

// The value as the text "%lg" makes of it (six significant digits, C locale).
std::string sixDigitText(double value) {
    char buffer[64];
    // For example 123.456789 becomes "123.457" and 1234567 becomes "1.23457e+06". to_chars writes
    // no terminating zero, so the string is built from the end pointer it returns.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Removes blanks only, not tabs or line ends. Codes are trimmed this way both when they are stored
// as map keys and when scheme codes are looked up, so "12  " and "12" meet.
std::string trimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A column the table does not have gives an empty string instead of an error, so tables with fewer
// columns can still be read.
std::string textAt(dao::Recordset& rs, std::string_view column) {
    std::string value;
    const int index = findFieldIndex(rs, column);
    if (index != -1)
        getFieldText(rs, index, value);
    return value;
}

// Like textAt, with 0 for a column that is not there; callers cannot tell a missing column from a
// stored zero.
double numberAt(dao::Recordset& rs, std::string_view column) {
    double value = 0.0;
    const int index = findFieldIndex(rs, column);
    if (index != -1)
        getFieldDouble(rs, index, value);
    return value;
}

// One row of the measured-object table after the import.
struct MeasuredObject {
    std::string kodStroki, typ, nameTyp, nameIst, ispoln;
    std::string kodP, uzelP, prP, kod, uzel, pr;
    double makeupFlow = 0.0, supplyFlow = 0.0, returnFlow = 0.0;
    double supplyPressure = 0.0, returnPressure = 0.0;
    double supplyTemperature = 0.0, returnTemperature = 0.0;
    double supplyHeat = 0.0;
    // 0 means that no date was read; writeObjectRow then leaves the date column of the result
    // alone.
    CalendarTime data = 0;
};

MeasuredObject readMeasuredObject(dao::Recordset& rs) {
    MeasuredObject o;
    o.kodStroki = textAt(rs, "kod_stroki");
    o.typ = textAt(rs, "typ");
    o.nameTyp = textAt(rs, "name_typ");
    o.nameIst = textAt(rs, "name_ist");
    o.ispoln = textAt(rs, "ispoln");
    o.kodP = textAt(rs, "kod_p");
    o.uzelP = textAt(rs, "uzel_p");
    o.prP = textAt(rs, "pr_p");
    o.kod = textAt(rs, "kod");
    o.uzel = textAt(rs, "uzel");
    o.pr = textAt(rs, "pr");
    o.makeupFlow = numberAt(rs, "Gpodp_fakt");
    o.supplyFlow = numberAt(rs, "G_pod_fakt");
    o.returnFlow = numberAt(rs, "G_obr_fakt");
    o.supplyPressure = numberAt(rs, "pP_fakt");
    o.returnPressure = numberAt(rs, "pO_fakt");
    o.supplyTemperature = numberAt(rs, "tP_fakt");
    o.returnTemperature = numberAt(rs, "tO_fakt");
    o.supplyHeat = numberAt(rs, "Qp_fakt");
    const int dataColumn = findFieldIndex(rs, "data");
    if (dataColumn != -1)
        getFieldDateTime(rs, dataColumn, o.data);
    return o;
}

// The object kinds the comparison tells apart.
enum class ObjectKind { Source, TrunkMain, DistributionNetwork, NodeLike, PumpStationPipe, Other };

// Compares the whole text exactly, including case and trailing blanks; whatever is not listed
// becomes Other, which gets the common columns but no flows and no balance.
ObjectKind objectKind(std::string_view typ) {
    if (typ == "Источник тепла")
        return ObjectKind::Source;
    if (typ == "Магистраль")
        return ObjectKind::TrunkMain;
    if (typ == "РаспредСеть")
        return ObjectKind::DistributionNetwork;
    if (typ == "Узел" || typ == "Узел подпитки" || typ == "ЦТРП" || typ == "Насосная станция")
        return ObjectKind::NodeLike;
    if (typ == "НС по подаче" || typ == "НС по обратке")
        return ObjectKind::PumpStationPipe;
    return ObjectKind::Other;
}

// A row of "Расчетная схема".
struct CalcScheme {
    std::string name;
    int objectKind = 0; // pc_object: 1 trunk mains, 2 distribution networks
    // Stored without trailing blanks, because it is compared directly with other source codes and
    // used as the key into BalanceInputs::sources.
    std::string sourceCode;
};

// The calculation schemes by kod_rs (trailing blanks removed); empty when the
// table cannot be read.
std::map<std::string, CalcScheme> readCalcSchemes(dao::Database& db) {
    std::map<std::string, CalcScheme> schemes;
    try {
        dao::Recordset rs(db);
        rs.open("SELECT [kod_rs], [name_rs], [pc_object], [kod_ist] FROM [Расчетная схема]",
                dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            CalcScheme scheme;
            scheme.name = rs.value(1).isNullish() ? std::string() : rs.value(1).toText();
            // A null kind becomes 0, which matches neither the trunk mains (1) nor the
            // distribution networks (2).
            scheme.objectKind = rs.value(2).isNullish() ? 0 : rs.value(2).toLong();
            scheme.sourceCode = trimmedRight(rs.value(3).isNullish() ? std::string() : rs.value(3).toText());
            // emplace keeps the first row when a kod_rs occurs twice; readKeyedNumbers does the
            // opposite and keeps the last.
            schemes.emplace(trimmedRight(rs.value(0).isNullish() ? std::string() : rs.value(0).toText()),
                            std::move(scheme));
        }
    } catch (const dao::DaoException&) {
        // Rows read before the failure are dropped too, so the balances do not run on part of the
        // schemes.
        schemes.clear();
    }
    return schemes;
}

// The pointer refers into the map and is valid only as long as the map lives; nullptr stands for
// an unknown code.
const CalcScheme* findScheme(const std::map<std::string, CalcScheme>& schemes, std::string_view kod) {
    const auto found = schemes.find(trimmedRight(std::string(kod)));
    return found == schemes.end() ? nullptr : &found->second;
}

// Calculated values of one pipe of a measured object.
struct PipeValues {
    // Set even when the node lies outside the fragment, whereas the numbers below then stay 0;
    // nullptr means that the network has no such node.
    NetNode* node = nullptr;
    bool inFragment = false;
    double pressure = 0.0, temperature = 0.0;
    double leaving = 0.0, entering = 0.0; // water leaving and entering the node (t/h)
};

// Heads and flows share the one vector of unknowns: a node finds its head at headIndex and a
// branch its flow at flowIndex. Temperatures are stored by the head index as well. A missing node,
// a node outside the fragment or an index out of range gives zeros.
PipeValues pipeValues(NetNode* node, const MeasuredFragmentSolution& solution) {
    PipeValues values;
    values.node = node;
    if (node == nullptr || node->fragmentMark == -1)
        return values;
    const auto head = static_cast<std::size_t>(node->headIndex);
    if (node->headIndex < 0 || head >= solution.unknowns.size())
        return values;
    values.inFragment = true;
    // The unknown is a head in metres, so the elevation is taken off before the conversion: a head
    // of 150 at elevation 100 is 50 m of water, about 5.0 kgf/cm².
    values.pressure = (solution.unknowns[head] - node->elevation) * kPressurePerHead;
    if (head < solution.temperatures.size())
        values.temperature = solution.temperatures[head];
    for (BranchLink link = node->incident; link; link = link.next()) {
        // A switched-off branch has no flow unknown.
        const int index = link.branch()->flowIndex;
        if (link.branch()->disconnected != 0 || index < 0 ||
            static_cast<std::size_t>(index) >= solution.unknowns.size())
            continue;
        const double flow = solution.unknowns[static_cast<std::size_t>(index)];
        // A positive flow runs from the first end of a branch to the second, so its sign is turned
        // when this node is the second end. With 30 at a first end and 20 and -5 at second ends,
        // the outward flows are 30, -20 and 5: 35 leaves the node and 20 enters it.
        const double outward = link.atSecondEnd() ? -flow : flow;
        (outward > 0 ? values.leaving : values.entering) += std::fabs(flow);
    }
    return values;
}

void writeNodeFlows(EngineRecordset& rs, const MeasuredObject& o, const PipeValues& supply,
                    const PipeValues& back) {
    // Make-up is the surplus of water leaving over water entering, summed over both pipes. If the
    // supply node has 100 leaving and 100 entering and the return node 95 leaving and 90 entering,
    // it is 0 + 5 = 5.
    const double makeup = (supply.leaving - supply.entering) + (back.leaving - back.entering);
    setRasparOutNonZero_G(rs, supply.leaving);
    setRasparOutNonZero_G_obr(rs, back.leaving);
    setRasparOutNonZero_Gpodp(rs, makeup);
    setRasparOutNonZero_G_pod_otkl(rs, supply.leaving - o.supplyFlow);
    setRasparOutNonZero_G_obr_otkl(rs, back.leaving - o.returnFlow);
    // The measured side is supply minus return flow, not the measured make-up column: with 98 and
    // 92 measured, a calculated 5 gives 5 - 6 = -1.
    setRasparOutNonZero_Gpodp_otkl(rs, makeup - (o.supplyFlow - o.returnFlow));
}

// Numbers of one row, by column name.
using Numbers = std::map<std::string, double, std::less<>>;

// Columns the row does not have count as 0.
double sumOf(const Numbers& row, std::initializer_list<std::string_view> columns) {
    double total = 0.0;
    for (std::string_view column : columns)
        if (const auto found = row.find(column); found != row.end())
            total += found->second;
    return total;
}

// Consumer and result rows of the scheme by `formatNodeName`(kod, uzel, " "),
// the key consumers are registered under; a later row replaces an earlier one.
std::map<std::string, Numbers, NodeKeyLess>
readKeyedNumbers(dao::Database& db, std::string_view table, std::initializer_list<std::string_view> columns) {
    std::map<std::string, Numbers, NodeKeyLess> rows;
    try {
        dao::Recordset rs(db);
        rs.open("SELECT * FROM [" + std::string(table) + "]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext()) {
            Numbers numbers;
            // Each requested column gets an entry, 0 if the table lacks it, so the sums need not
            // care which columns exist.
            for (std::string_view column : columns)
                numbers[std::string(column)] = numberAt(rs, column);
            const std::string key =
                formatNodeName(trimmedRight(textAt(rs, "kod")), trimmedRight(textAt(rs, "uzel")), U' ');
            // The pipe character is kept as its code number, because the key itself carries a
            // blank in its place. BalanceInputs::designFlows turns it back into a character and
            // relies on this entry being there.
            numbers["pr"] = static_cast<double>(firstCharOf(textAt(rs, "pr")));
            rows[key] = std::move(numbers);
        }
    } catch (const dao::DaoException&) {
        rows.clear();
    }
    return rows;
}

// What the group balances and the make-up of sources read.
struct BalanceInputs {
    // Held by reference: the scheme map and the lookups must outlive this object, so the caller
    // creates the map first.
    const std::map<std::string, CalcScheme>& schemes;
    const CharacteristicLookups& lookups;
    std::map<std::string, Numbers, NodeKeyLess> realConsumers, generalConsumers, consumerResults;
    std::map<std::string, Numbers> sources; // "Источник тепла" by kod_ist

    const CalcScheme* schemeOf(const NetNode& node) const {
        // The code part of a node key is the code of the scheme the node belongs to; nullptr when
        // that scheme is not known.
        return findScheme(schemes, splitNodeKey(node.Key()).kod);
    }
    // Draw-off and hot-water design flows of the consumer registered under `key`.
    const ConsumerDesignFlows* designFlows(const std::string& key, const Numbers& consumer) const {
        const NodeKeyParts parts = splitNodeKey(key);
        // The consumer maps are keyed with a blank pipe, but this lookup wants the consumer's own
        // pipe character, so the name is rebuilt from the parts of the key and the stored "pr".
        return lookups.findConsumerByNode(
            formatNodeName(parts.kod, parts.uzel, static_cast<char32_t>(consumer.at("pr"))));
    }
};

BalanceInputs readBalanceInputs(dao::Database& db, const std::map<std::string, CalcScheme>& schemes,
                                const CharacteristicLookups& lookups) {
    BalanceInputs inputs{schemes, lookups, {}, {}, {}, {}};
    inputs.realConsumers = readKeyedNumbers(
        db, "Потребитель реальный",
        {"otoplz", "otopln", "ventil", "gvop", "gvoo", "gvpr", "gvsm", "gvps", "gvpw", "a24", "a25"});
    inputs.generalConsumers =
        readKeyedNumbers(db, "Потребитель обобщенный",
                         {"otopl_zco", "otopl_nco", "otopl_pr", "otopl_sm", "otopl_ps", "otopl_pw", "gv_pr",
                          "gv_sm", "gv_ps", "gv_pw", "gv_op", "gv_oo", "ventil_cv"});
    inputs.consumerResults = readKeyedNumbers(db, "PT_OUT",
                                              {"Qtreb", "Qotz_treb", "Qotn_treb", "Qgvz_treb", "Qgvop_treb",
                                               "Qgvoo_treb", "Qrez_treb", "Qvent_treb", "Qfact"});
    // Read apart from the consumer tables because it is keyed by source code alone. A failure
    // empties only this map, and writeSourceMakeup then finds no source and writes nothing.
    try {
        dao::Recordset rs(db);
        rs.open("SELECT [kod_ist], [a24], [a25] FROM [Источник тепла]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            inputs.sources[trimmedRight(textAt(rs, "kod_ist"))] = {{"a24", numberAt(rs, "a24")},
                                                                   {"a25", numberAt(rs, "a25")}};
    } catch (const dao::DaoException&) {
        inputs.sources.clear();
    }
    return inputs;
}

// Sums the draw-off and leakage flows of a consumer; nullptr, a consumer without design flows,
// counts as 0.
double drawOffFlow(const ConsumerDesignFlows* flows) {
    return flows == nullptr ? 0.0
                            : flows->G_txop + flows->G_txoo + flows->G_gvop + flows->G_gvoo +
                                  flows->G_utechp + flows->G_utecho;
}

// Water volume of a pipe section (m³; diameter in mm, length in m).
double pipeVolume(const NetBranch& branch) {
    // The factor 1e-6 turns mm² into m²: a pipe of 200 mm and 100 m holds 0.7854 * 0.04 * 100 =
    // 3.14 m³.
    return std::numbers::pi / 4.0 * 1e-6 * branch.figures().data2 * branch.figures().data2 *
           branch.figures().data1;
}

// The group of a balance: nodes whose scheme has the kind and the name, or
// whose scheme belongs to the source.
struct BalanceGroup {
    int kind = 0;
    std::string name;
    std::optional<std::string> source;

    bool contains(const CalcScheme* scheme) const {
        // A node without a known scheme belongs to no group. The kind and name test serves trunk
        // mains and distribution networks; for a source the caller passes kind -1 and an empty
        // name and relies on the source code instead.
        return scheme != nullptr && ((scheme->objectKind == kind && scheme->name == name) ||
                                     (source && scheme->sourceCode == *source));
    }
};

bool inFragment(const NetNode& node) {
    return node.fragmentMark != -1;
}

// One pass over the nodes gathers two sets of sums. Design heat loads are collected only for a
// group that has a source, so they stay 0 for trunk mains and distribution networks. Flows,
// required heat, losses and pipe volume are collected for the nodes of any group and are turned
// into leakage, return flow and make-up after the loop.
void writeGroupBalance(EngineRecordset& rs, const MeasuredObject& o, const BalanceGroup& group,
                       CHeatNetwork& network, const BalanceInputs& inputs) {
    double heating = 0.0, hotWater = 0.0, ventilation = 0.0;
    double heatingFlow = 0.0, ventilationFlow = 0.0, drawOff = 0.0, hotWaterFlow = 0.0;
    double losses = 0.0, volume = 0.0;
    Numbers required;
    for (NetNode* node : network.orderedNodes()) {
        if (!inFragment(*node))
            continue;
        const bool supply = node->pipe == U'П';
        // The supply and return nodes of a consumer share this key once the pipe is blanked.
        // Consumer sums are therefore taken at the supply node only; otherwise the same consumer
        // would count twice.
        const std::string consumerKey = keyWithBlankPipe(node->Key());
        const CalcScheme* scheme = inputs.schemeOf(*node);
        if (supply && scheme != nullptr && group.source && scheme->sourceCode == *group.source) {
            if (node->kind == kNodeRealConsumer) {
                if (const auto c = inputs.realConsumers.find(consumerKey); c != inputs.realConsumers.end()) {
                    heating += sumOf(c->second, {"otoplz", "otopln"});
                    hotWater += sumOf(c->second, {"gvop", "gvoo", "gvpr", "gvsm", "gvps", "gvpw"});
                    ventilation += sumOf(c->second, {"ventil"});
                }
            } else if (node->kind == kNodeGeneralConsumer) {
                if (const auto c = inputs.generalConsumers.find(consumerKey);
                    c != inputs.generalConsumers.end()) {
                    heating += sumOf(c->second, {"otopl_zco", "otopl_nco", "otopl_pr", "otopl_sm", "otopl_ps",
                                                 "otopl_pw"});
                    hotWater += sumOf(c->second, {"gv_pr", "gv_sm", "gv_ps", "gv_pw", "gv_op", "gv_oo"});
                    ventilation += sumOf(c->second, {"ventil_cv"});
                }
            }
        }
        if (!group.contains(scheme))
            continue;
        if (const auto c = inputs.realConsumers.find(consumerKey);
            supply && c != inputs.realConsumers.end()) {
            // The flow is the heat load times the consumer's own factor a24; ventilation uses a25
            // in the same way. Consumers are multiplied one by one because the factors may differ
            // between them.
            heatingFlow += sumOf(c->second, {"otoplz", "otopln"}) * sumOf(c->second, {"a24"});
            ventilationFlow += sumOf(c->second, {"ventil"}) * sumOf(c->second, {"a25"});
            if (const ConsumerDesignFlows* flows = inputs.designFlows(consumerKey, c->second)) {
                drawOff += drawOffFlow(flows);
                hotWaterFlow += flows->G_gvpr + flows->G_gvsm + flows->G_gvps + flows->G_gvpw;
            }
            if (const auto r = inputs.consumerResults.find(consumerKey); r != inputs.consumerResults.end()) {
                required["Qtreb"] += sumOf(r->second, {"Qtreb"});
                required["Qot_treb"] += sumOf(r->second, {"Qotz_treb", "Qotn_treb"});
                for (const char* column :
                     {"Qgvz_treb", "Qgvop_treb", "Qgvoo_treb", "Qrez_treb", "Qvent_treb", "Qfact"})
                    required[column] += sumOf(r->second, {column});
            }
        }
        for (BranchLink link = node->incident; link; link = link.next()) {
            const NetBranch* branch = link.branch();
            // A section hangs on the incident lists of both its ends, so it is counted from its
            // first end only. Both ends must belong to the group, which leaves out sections that
            // lead into another one.
            if (link.atSecondEnd() || branch->kind != kBranchPipeSection ||
                !group.contains(inputs.schemeOf(*branch->end2)))
                continue;
            losses += designPipeHeatLoss(inputs.lookups, branch);
            volume += pipeVolume(*branch);
        }
    }
    const double supplyFlow = hotWaterFlow + ventilationFlow + heatingFlow;
    // With heating 380, ventilation 20, hot water 100, volume 1600 and draw-off 10, the supply
    // flow is 500, the leakage 0.0025 * 2000 = 5, the return flow 500 - 5 - 10 = 485 and the
    // make-up 15. Supply minus return always equals make-up here; change these lines together to
    // keep it so.
    const double leakage = 0.0025 * (ventilationFlow + heatingFlow + volume);
    const double returnFlow = supplyFlow - leakage - drawOff;
    const double makeup = leakage + drawOff;
    setRasparOutNonZero_Q(rs, heating + hotWater + ventilation);
    setRasparOutNonZero_Qot(rs, heating);
    setRasparOutNonZero_Qvent(rs, ventilation);
    setRasparOutNonZero_Qgvs(rs, hotWater);
    setRasparOutNonZero_poteri(rs, losses);
    setRasparOutNonZero_Ggvs(rs, drawOff);
    setRasparOutNonZero_Gutech(rs, leakage);
    setRasparOutNonZero_Gpodp(rs, makeup);
    // Indexing creates a missing entry as 0, so a group without consumer results yields zeros and
    // needs no check.
    setRasparOutNonZero_Q_fact_rasch(rs, required["Qfact"]);
    setRasparOutNonZero_Q_treb(rs, required["Qtreb"]);
    setRasparOutNonZero_Qot_treb(rs, required["Qot_treb"]);
    setRasparOutNonZero_Qgvz_treb(rs, required["Qgvz_treb"]);
    setRasparOutNonZero_Qgvop_treb(rs, required["Qgvop_treb"]);
    setRasparOutNonZero_Qgvoo_treb(rs, required["Qgvoo_treb"]);
    setRasparOutNonZero_Qrez_treb(rs, required["Qrez_treb"]);
    setRasparOutNonZero_Qvent_treb(rs, required["Qvent_treb"]);
    setRasparOutNonZero_Q_otkl_fact_rasch(rs, required["Qfact"] - o.supplyHeat);
    setRasparOutNonZero_Q_otkl_treb(rs, required["Qtreb"] - o.supplyHeat);
    setRasparOutNonZero_G(rs, supplyFlow);
    setRasparOutNonZero_G_obr(rs, returnFlow);
    setRasparOutNonZero_G_pod_otkl(rs, supplyFlow - o.supplyFlow);
    setRasparOutNonZero_G_obr_otkl(rs, returnFlow - o.returnFlow);
    setRasparOutNonZero_Gpodp_otkl(rs, makeup - (o.supplyFlow - o.returnFlow));
}

// The make-up flow of a source's network; nothing for a code without a source.
void writeSourceMakeup(EngineRecordset& rs, const MeasuredObject& o, const std::string& sourceCode,
                       CHeatNetwork& network, const BalanceInputs& inputs) {
    const auto source = inputs.sources.find(sourceCode);
    if (source == inputs.sources.end())
        return;
    // Pipe sections are tested with this at both ends as well, so a section that leaves the
    // source's network adds no volume.
    auto ofSource = [&](const NetNode& node) {
        const CalcScheme* scheme = inputs.schemeOf(node);
        return scheme != nullptr && scheme->sourceCode == sourceCode;
    };
    double heatingFlow = 0.0, ventilationFlow = 0.0, drawOff = 0.0, volume = 0.0;
    for (NetNode* node : network.orderedNodes()) {
        if (!inFragment(*node) || !ofSource(*node))
            continue;
        const std::string consumerKey = keyWithBlankPipe(node->Key());
        if (node->pipe == U'П') {
            if (const auto c = inputs.realConsumers.find(consumerKey); c != inputs.realConsumers.end()) {
                heatingFlow += sumOf(c->second, {"otoplz", "otopln"}) * sumOf(c->second, {"a24"});
                ventilationFlow += sumOf(c->second, {"ventil"}) * sumOf(c->second, {"a25"});
                drawOff += drawOffFlow(inputs.designFlows(consumerKey, c->second));
            }
            if (const auto c = inputs.generalConsumers.find(consumerKey);
                c != inputs.generalConsumers.end()) {
                // Generalized consumers take the factors a24 and a25 from the source's row, while
                // the real consumers above use their own.
                heatingFlow += sumOf(c->second, {"otopl_zco", "otopl_nco"}) * sumOf(source->second, {"a24"});
                ventilationFlow += sumOf(c->second, {"ventil_cv"}) * sumOf(source->second, {"a25"});
                drawOff += drawOffFlow(inputs.designFlows(consumerKey, c->second));
            }
        }
        for (BranchLink link = node->incident; link; link = link.next())
            if (!link.atSecondEnd() && link.branch()->kind == kBranchPipeSection &&
                ofSource(*link.branch()->end2))
                volume += pipeVolume(*link.branch());
    }
    const double makeup = 0.0025 * (ventilationFlow + heatingFlow + volume) + drawOff;
    setRasparOutNonZero_Gpodp(rs, makeup);
    setRasparOutNonZero_Gpodp_otkl(rs, makeup - (o.supplyFlow - o.returnFlow));
}

// The source code is written before the heat system is checked: without a heat system, or without
// a graph for the source, only the two graph temperatures are left out.
void writeSchemeValues(EngineRecordset& rs, const CalcScheme* scheme, const CharacteristicLookups& lookups,
                       double outdoorTemperature) {
    if (scheme == nullptr)
        return;
    setRasparOut_kod_ist(rs, scheme->sourceCode);
    if (lookups.getHeatSystem() == nullptr)
        return;
    if (const auto graph = lookups.graphTemperaturesAt(scheme->sourceCode, outdoorTemperature)) {
        setRasparOut_t1ras(rs, graph->t1);
        setRasparOut_t2ras(rs, graph->t2);
    }
}

void writeObjectRow(EngineRecordset& rs, const MeasuredObject& o, std::optional<CalendarTime> moment,
                    CHeatNetwork& network, const MeasuredFragmentSolution& solution,
                    const BalanceInputs& inputs, double outdoorTemperature) {
    const ObjectKind kind = objectKind(o.typ);
    PipeValues supply, back;
    if (kind != ObjectKind::PumpStationPipe) {
        // An object with a parent code is stored under a compound key, the parent's name followed
        // by its own; without one the key is the object's name alone. Both pipes share the prefix
        // and differ only in the last pipe character.
        const std::string prefix = o.kodP.empty() ? std::string() : formatNodeName(o.kodP, o.uzelP, o.prP);
        supply = pipeValues(network.FindNode(prefix + formatNodeName(o.kod, o.uzel, U'П')), solution);
        back = pipeValues(network.FindNode(prefix + formatNodeName(o.kod, o.uzel, U'О')), solution);
    }
    setRasparOutNonZero_pP(rs, supply.pressure);
    setRasparOutNonZero_tP(rs, supply.temperature);
    setRasparOutNonZero_pO(rs, back.pressure);
    setRasparOutNonZero_tO(rs, back.temperature);

    if (moment)
        setRasparOut_date(rs, *moment);
    setRasparOutNonZero_G_pod_fakt(rs, o.supplyFlow);
    setRasparOutNonZero_G_obr_fakt(rs, o.returnFlow);
    setRasparOutNonZero_Gpodp_fakt(rs, o.makeupFlow);
    setRasparOutNonZero_pP_fakt(rs, o.supplyPressure);
    setRasparOutNonZero_pO_fakt(rs, o.returnPressure);
    setRasparOut_deltaP_fakt(rs, o.supplyPressure - o.returnPressure);
    setRasparOutNonZero_tP_fakt(rs, o.supplyTemperature);
    setRasparOutNonZero_tO_fakt(rs, o.returnTemperature);
    setRasparOut_deltaT_fakt(rs, o.supplyTemperature - o.returnTemperature);
    setRasparOutNonZero_Q_fakt(rs, o.supplyHeat);
    setRasparOut_kod_stroki(rs, o.kodStroki);

    if (supply.node != nullptr) {
        // A pressure difference needs both nodes, while the deviations of a single pipe need only
        // its own. With 7.0 and 3.0 calculated against 6.8 and 3.1 measured, the deviation is 4.0
        // - 3.7 = 0.3.
        if (back.node != nullptr) {
            setRasparOutNonZero_deltaP(rs, supply.pressure - back.pressure);
            setRasparOutNonZero_deltaP_otkl(rs, (supply.pressure - back.pressure) -
                                                    (o.supplyPressure - o.returnPressure));
        }
        setRasparOutNonZero_pP_pod_otkl(rs, supply.pressure - o.supplyPressure);
        setRasparOutNonZero_tP_pod_otkl(rs, supply.temperature - o.supplyTemperature);
    }
    if (back.node != nullptr) {
        setRasparOutNonZero_pO_obr_otkl(rs, back.pressure - o.returnPressure);
        setRasparOutNonZero_tO_obr_otkl(rs, back.temperature - o.returnTemperature);
    }

    setRasparOut_typ(rs, o.typ);
    setRasparOut_name_typ(rs, o.nameTyp);
    setRasparOut_name_ist(rs, o.nameIst);
    setRasparOut_ispoln(rs, o.ispoln);
    if (o.data != 0)
        setRasparOut_data(rs, o.data);
    setRasparOut_kod(rs, o.kod);
    setRasparOut_uzel(rs, o.uzel);
    setRasparOut_pr(rs, firstCharOf(o.pr));

    const CalcScheme* scheme = findScheme(inputs.schemes, o.kod);
    writeSchemeValues(rs, scheme, inputs.lookups, outdoorTemperature);

    switch (kind) {
    case ObjectKind::Source:
        if (scheme != nullptr) {
            // The group balance, the node flows and the source make-up all pass values for Gpodp
            // and its deviation to the same row. Their order therefore matters, and the source
            // make-up comes last.
            writeGroupBalance(rs, o, {-1, std::string(), scheme->sourceCode}, network, inputs);
            setRasparOut_name_object(rs, scheme->sourceCode);
            writeNodeFlows(rs, o, supply, back);
            writeSourceMakeup(rs, o, scheme->sourceCode, network, inputs);
        }
        break;
    case ObjectKind::TrunkMain:
    case ObjectKind::DistributionNetwork:
        if (scheme != nullptr)
            writeGroupBalance(rs, o, {kind == ObjectKind::TrunkMain ? 1 : 2, scheme->name, std::nullopt},
                              network, inputs);
        setRasparOut_name_object(rs, o.uzel);
        writeNodeFlows(rs, o, supply, back);
        break;
    case ObjectKind::NodeLike:
        setRasparOut_name_object(rs, o.uzel);
        writeNodeFlows(rs, o, supply, back);
        break;
    case ObjectKind::PumpStationPipe:
    case ObjectKind::Other:
        break;
    }
}

} // namespace

std::string formatTimeText(CalendarTime moment) {
    return text::formatMeasureTime(moment);
}

// Returns the readings stored for exactly this moment by tag name. The map is empty when the
// moment has no OLE date, the table is missing or the query cannot be opened; if a tag occurs
// twice, the later row wins.
std::map<std::string, double> readTagValues(RunContext& run, CalendarTime moment) {
    std::map<std::string, double> values;
    const auto when = momentValue(moment);
    if (!when || !run.schemeDatabase().tableExists("Tag"))
        return values;
    dao::Recordset rs(run.schemeDatabase());
    try {
        rs.open("SELECT [tag], [value] FROM [Tag] WHERE ([date] = ?)", dao::Params{*when},
                dao::RecordsetType::Snapshot);
    } catch (const dao::DaoException&) {
        return values;
    }
    for (; !rs.isEOF(); rs.moveNext()) {
        const dao::Variant& tag = rs.value(0);
        if (tag.isNullish())
            continue;
        const std::string name = tag.toText();
        const dao::Variant& value = rs.value(1);
        std::optional<double> number;
        if (value.isNumeric())
            number = value.toDouble();
        else if (!value.isNullish())
            number = numberOfText(value.toText());
        // "nan" and "inf" read as numbers, but no meter shows them.
        if (number && !std::isfinite(*number))
            number.reset();
        if (!number)
            run.console() << "Значение тега " << name << " на " << formatTimeText(moment)
                          << " не число, принято 0\n";
        // A reading that is not a number is still entered, as 0. importTagValues thus writes 0 for
        // it, but leaves null for a tag that has no row at all.
        values[name] = number.value_or(0.0);
    }
    return values;
}

// Each column whose name ends in the tag suffix names a tag, and the column just before it
// receives that tag's value. Moving columns in the measured-object table would therefore send
// values to the wrong place. The result tells only what was found in the tag table; a failure
// while writing is reported on the console.
TagImportResult importTagValues(RunContext& run, CalendarTime moment) {
    const std::map<std::string, double> tags = readTagValues(run, moment);
    dao::Database& db = run.schemeDatabase();
    const TagImportResult result = !tags.empty()            ? TagImportResult::Imported
                                   : !db.tableExists("Tag") ? TagImportResult::NoTable
                                                            : TagImportResult::NoValues;
    dao::Recordset rs(db);
    try {
        rs.open(std::string("SELECT * FROM [") + kMeasuredObjectTable + "]", dao::RecordsetType::Dynaset);
    } catch (const dao::DaoException&) {
        return result;
    }
    try {
        dao::DatabaseTransaction transaction(db);
        for (; !rs.isEOF(); rs.moveNext()) {
            rs.edit();
            // Starts at 1 because the value goes into column - 1, which column 0 does not have.
            for (int column = 1; column < rs.fieldCount(); ++column) {
                if (!endsWithTagSuffix(rs.field(column).name))
                    continue;
                const dao::Variant& tag = rs.value(column);
                if (tag.isNullish() || tag.toText().empty())
                    continue;
                const auto found = tags.find(tag.toText());
                // Cleared before the lookup result is used, so a tag without a reading at this
                // moment does not keep the value of an earlier import. This also happens when no
                // tag values were read at all.
                rs.setValue(column - 1, dao::Variant::null());
                if (found != tags.end())
                    rs.setValueFromText(column - 1, sixDigitText(found->second));
            }
            rs.update();
        }
        // Reached only when all rows have been updated; an exception on the way skips it.
        transaction.commit();
    } catch (const dao::DaoException& e) {
        run.console() << "Измеренные значения не загружены: " << e.description() << "\n";
    }
    return result;
}

// A missing table, an empty one and a failed query all give false.
bool hasMeasuredObjects(dao::Database& scheme) {
    if (!scheme.tableExists(kMeasuredObjectTable))
        return false;
    try {
        dao::Recordset rs(scheme);
        rs.open(std::string("SELECT COUNT(*) FROM [") + kMeasuredObjectTable + "]",
                dao::RecordsetType::Snapshot);
        return !rs.isEOF() && rs.value(0).toLong() > 0;
    } catch (const dao::DaoException&) {
        return false;
    }
}

bool writeMeasuredComparison(RunContext& run, CHeatNetwork& network, const CharacteristicLookups& lookups,
                             const MeasuredFragmentSolution& solution, double outdoorTemperature,
                             const std::filesystem::path& analysisFolder, TagImport tags) {
    dao::Database& db = run.schemeDatabase();
    const std::optional<CalendarTime> moment = run.options.measuredTime;
    // Has to run before the objects are read below, since they are taken from the table it fills.
    // Without a measured time nothing is imported and the values already in the table are
    // compared.
    if (moment && tags == TagImport::Run)
        importTagValues(run, *moment);

    std::vector<MeasuredObject> objects;
    try {
        dao::Recordset rs(db);
        rs.open(std::string("SELECT * FROM [") + kMeasuredObjectTable + "]", dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            objects.push_back(readMeasuredObject(rs));
    } catch (const dao::DaoException&) {
        // A table that cannot be read counts as having no objects; the function goes on and writes
        // no rows.
        objects.clear();
    }

    EngineRecordset raspar(db, run.console());
    if (!reopenRecordset(&raspar, "RASPAR_OUT", false))
        return false;
    // The setters used by writeObjectRow work on the fields bound here, so this must follow the
    // opening and precede the first row.
    bindRasparOutFields(raspar);
    // The balance inputs read the consumer tables: only when a row needs them.
    if (!objects.empty()) {
        const std::map<std::string, CalcScheme> schemes = readCalcSchemes(db);
        // Keeps a reference to the schemes declared just above, so the two declarations must stay
        // in this order and scope.
        const BalanceInputs inputs = readBalanceInputs(db, schemes, lookups);
        try {
            // The rows are written as one unit: commit follows the last row, and a database error
            // ends the function with false before the analysis database is touched.
            dao::DatabaseTransaction transaction(db);
            for (const MeasuredObject& object : objects) {
                raspar.addNew();
                writeObjectRow(raspar, object, moment, network, solution, inputs, outdoorTemperature);
                raspar.update();
            }
            transaction.commit();
        } catch (const dao::DaoException& e) {
            run.console() << "Таблица RASPAR_OUT не записана: " << e.description() << "\n";
            return false;
        }
    }
    raspar.close();
    // A scheme without measured objects creates no analysis database, but
    // keeps one that is there up to date.
    std::error_code error;
    // The error code overload keeps exists from throwing; a path that cannot be examined counts as
    // not there.
    if (!objects.empty() || std::filesystem::exists(analysisFolder / kAnalysisBaseFileName, error))
        writeAnalysisBase(run, outdoorTemperature, analysisFolder);
    return true;
}

// Uses the default analysis folder and leaves the tag import at the default declared in the
// header.
bool writeMeasuredComparison(RunContext& run, CHeatNetwork& network, const CharacteristicLookups& lookups,
                             const MeasuredFragmentSolution& solution, double outdoorTemperature) {
    return writeMeasuredComparison(run, network, lookups, solution, outdoorTemperature,
                                   defaultAnalysisFolder());
}

} // namespace pelta::engine
