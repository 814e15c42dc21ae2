// Readers of the fourteen two-node element tables and the link operation
// that turns a row into a branch per pipe: one procedure, parameterised per
// table by its kind code, state columns, record and characteristic.

#include "engine/calc/characteristics/devicecharacteristics.h"
#include "engine/calc/characteristics/pipesectioncharacteristic.h"
#include "engine/calc/characteristics/regulatorcharacteristics.h"
#include "engine/driver/enginerecordset.h"
#include "engine/input/nodebalance.h"
#include "engine/load/loadstate.h"
#include "engine/load/rowreader.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <type_traits>

namespace pelta::engine {

namespace {

// The node references and states of a two-node row.
struct TwoNodeRow {
    // Goes into the branch as its recordNumber and into the messages about a refused pipe section.
    int nomer = -1;
    // Three node references of kod, uzel and pr: the parent (_p), the first end and the second
    // end. The pr fields pass through pipeText in readTwoNodeTable before a key is made of them.
    std::string kod_p, uzel_p, pr_p, kod1, uzel1, pr1, kod2, uzel2, pr2;
    // Asked of the table only when its StateColumns value calls for them; switchedOff reads just
    // the ones that belong to that value.
    std::string sost, key_ut_p, key_ut_o;
};

// Which columns say that the element is switched off on a pipe.
enum class StateColumns {
    None,       // never switched off
    Sost,       // sost "*"
    PipeStates, // key_ut_p on the supply pipe, key_ut_o on the return pipe
};

using RowColumns = std::vector<RowReader<TwoNodeRow>::Column>;

// The order of the first ten columns is fixed, because kUzel1Column and kUzel2Column index the
// bound positions by it: nomer is 0, the parent takes 1 to 3, kod1 is 4, uzel1 is 5, and uzel2 is
// 8. A column put in before uzel2 means changing those constants.
RowColumns placementColumns(StateColumns state) {
    RowColumns columns = {{"nomer", &TwoNodeRow::nomer},   {"kod_p", &TwoNodeRow::kod_p},
                          {"uzel_p", &TwoNodeRow::uzel_p}, {"pr_p", &TwoNodeRow::pr_p},
                          {"kod1", &TwoNodeRow::kod1},     {"uzel1", &TwoNodeRow::uzel1},
                          {"pr1", &TwoNodeRow::pr1},       {"kod2", &TwoNodeRow::kod2},
                          {"uzel2", &TwoNodeRow::uzel2},   {"pr2", &TwoNodeRow::pr2}};
    // The state columns go at the end, so the indexes of the ten common columns are the same for
    // every table.
    if (state == StateColumns::Sost)
        columns.push_back({"sost", &TwoNodeRow::sost});
    else if (state == StateColumns::PipeStates)
        columns.insert(columns.end(),
                       {{"key_ut_p", &TwoNodeRow::key_ut_p}, {"key_ut_o", &TwoNodeRow::key_ut_o}});
    return columns;
}

// Positions of uzel1 and uzel2 in every placement list.
constexpr std::size_t kUzel1Column = 5;
constexpr std::size_t kUzel2Column = 8;

// One two-node table: its reader of the node references, its reader of the
// element's record and the characteristic that fills the branch.
template <class Record> struct TwoNodeTable {
    using Characteristic = std::function<int(LoadState&, NetBranch&, const Record&)>;

    // Both readers get the same table name and later read the same row, each taking its own
    // columns. A column may be listed in both: sost of a bypass serves switchedOff through the
    // placement and the characteristic through the record.
    TwoNodeTable(const char* name, int kind, StateColumns state,
                 std::vector<typename RowReader<Record>::Column> recordColumns, Characteristic characteristic)
        : kind(kind), state(state), placement(name, placementColumns(state)),
          record(name, std::move(recordColumns)), characteristic(std::move(characteristic)) {}

    int kind;
    StateColumns state;
    RowReader<TwoNodeRow> placement;
    RowReader<Record> record;
    // Returns nonzero when the branch has been filled. On 0 linkBranch counts the element as
    // dropped and takes the branch out of the network again.
    Characteristic characteristic;
};

// Only the PipeStates tables depend on the pipe. There the supply pipe П reads key_ut_p and every
// other character, a blank one included, reads key_ut_o. Only the first character of the column
// counts, and it must be an asterisk.
template <class Record>
bool switchedOff(const TwoNodeTable<Record>& table, const TwoNodeRow& row, char32_t pipe) {
    switch (table.state) {
    case StateColumns::Sost:
        return firstCharOf(row.sost) == U'*';
    case StateColumns::PipeStates:
        return firstCharOf(pipe == U'П' ? row.key_ut_p : row.key_ut_o) == U'*';
    case StateColumns::None:
        break;
    }
    return false;
}

// The keys a row's ends have as owners of a scheme: the row's parent part
// and its own end keys with the pipe character (position 30) blank. The same
// for every link of the row.
struct EndOwnerKeys {
    std::string first, second;
};

// The keys of a row's two ends as the row names them: the own parts
// (kod, uzel, pr) and the same after the row's parent part. Made once a row:
// its links and its owner keys all start from them.
struct EndKeys {
    // 31 characters each when kod and uzel fit their fields; links between nodes without a parent
    // use these.
    std::string own1, own2;
    std::string full1, full2; // parentPart + own
};

// Expects pr1 and pr2 already passed through pipeText. With a parent part of 31 characters and an
// own part of 31, a full key has 62; without a parent part the full keys equal the own ones.
EndKeys endKeys(const TwoNodeRow& row, const std::string& parentPart) {
    EndKeys k;
    k.own1 = formatNodeName(row.kod1, row.uzel1, row.pr1);
    k.own2 = formatNodeName(row.kod2, row.uzel2, row.pr2);
    if (parentPart.empty()) {
        k.full1 = k.own1;
        k.full2 = k.own2;
    } else {
        k.full1 = parentPart + k.own1;
        k.full2 = parentPart + k.own2;
    }
    return k;
}

// No connection node in the network: no end can be owned, and no owner key is made.
EndOwnerKeys endOwnerKeys(const LoadState& load, const EndKeys& keys) {
    if (load.connectionOwners.empty())
        return {};
    // Character 30 is the end's own pipe only when the row has no parent part. In a 62-character
    // key it is the parent's pipe that is blanked, while the end's pipe at character 61 stays.
    return {keyWithBlankPipe(keys.full1), keyWithBlankPipe(keys.full2)};
}

// The link operation: one branch between two existing nodes, filled by the
// characteristic, or a message and no branch.
template <class Record>
void linkBranch(LoadState& load, const TwoNodeTable<Record>& table, std::string key1, std::string key2,
                const TwoNodeRow& row, const EndOwnerKeys& owners, const Record& record, char32_t pipe) {
    // The owner keys are made once for the row and not per link: a row laid on both pipes calls
    // this function twice with the same pair.
    const std::string& firstOwn = owners.first;
    const std::string& secondOwn = owners.second;
    // An end registered as a pipe-neutral element joins into that element's scheme.
    const bool firstOwned = load.connectionOwners.contains(firstOwn);
    const bool secondOwned = load.connectionOwners.contains(secondOwn);
    if (firstOwned || secondOwned) {
        // Both ends are rewritten from the keys as they came in. Without the copies key2 could be
        // built from a key1 that already carries an owner's part in front.
        const std::string a1 = key1, a2 = key2;
        if (firstOwned) {
            // An owner on the supply pipe puts its key in front of the other end's key, one on the
            // return pipe in front of this end's own key. So with ends A and B and an owner S of
            // the first end, key1 becomes S+B or S+A. The tests are separate: if both hold, the
            // return pipe's form stands, and if neither does, the key is left as it was.
            if (load.registry.nodeOnSupplyPipe(firstOwn))
                key1 = firstOwn + a2;
            if (load.registry.nodeOnReturnPipe(firstOwn))
                key1 = firstOwn + a1;
        }
        if (secondOwned) {
            // The mirror of the first end: here the supply pipe takes a1, the first end's key, and
            // the return pipe takes a2, the second end's own key.
            if (load.registry.nodeOnSupplyPipe(secondOwn))
                key2 = secondOwn + a1;
            if (load.registry.nodeOnReturnPipe(secondOwn))
                key2 = secondOwn + a2;
        }
    }

    // The fixed flows of a flow regulator and of a flow bypass stay on the
    // nodes even when the branch is dropped.
    if constexpr (std::is_same_v<Record, FlowRegulatorRecord>)
        addFlowRegulatorToNodeBalance(load.network, key1, key2, record);
    else if constexpr (std::is_same_v<Record, BypassRecord>)
        addBypassFlowToNodeBalance(load.network, key1, key2, record);

    // Uses the keys as rewritten for the owners, the same ones the node balance was given just
    // before.
    NetBranch* branch = load.network.AddBranch(key1, key2, true);
    const std::string& tableName = table.placement.tableName();
    if (branch == nullptr) {
        // Counted per link, not per row, so a row laid on both pipes can add two. A switched-off
        // element counts as well, but its ends do not go into droppedLinks.
        ++load.result.droppedElements;
        if (!switchedOff(table, row, pipe))
            load.result.droppedLinks.emplace_back(key1, key2);
        // With no uzel1 the link is dropped without a message; the counter and droppedLinks have
        // been updated by then.
        if (row.uzel1.empty())
            return;
        std::string line = "Не могу обработать " + tableName + " ";
        if (!row.uzel_p.empty())
            line += "[" + nodeKeyInnerText(formatNodeName(row.kod_p, row.uzel_p, row.pr_p)) + "]  ";
        line += nodeKeyDisplayName(key1) + " - " + nodeKeyDisplayName(key2) + "\n";
        load.run.console() << line;
        return;
    }
    // State, kind and record number are set before the characteristic runs, so it gets a branch
    // that already carries them. The disconnected mark also decides below whether a failure is
    // reported.
    branch->disconnected = switchedOff(table, row, pipe) ? 1 : 0;
    branch->kind = table.kind;
    branch->recordNumber = row.nomer;
    if (table.characteristic(load, *branch, record) != 0)
        return;
    ++load.result.droppedElements;
    // As with a missing node, only a link that is switched on is recorded as dropped.
    if (branch->disconnected == 0)
        load.result.droppedLinks.emplace_back(key1, key2);
    // Only silences the message: a branch without a characteristic is removed whether or not its
    // parent is a general consumer.
    const bool inGeneralConsumer =
        load.registry.isGeneralConsumerKey(formatNodeName(row.kod_p, row.uzel_p, pipeText(row.pr_p)));
    if (!inGeneralConsumer && branch->disconnected == 0) {
        // The name is made from the branch itself, so it has to be taken before RemoveBranch at
        // the end.
        const std::string name = branchDisplayName(BranchLink(branch, false));
        if (table.kind == kBranchPumpUnit)
            load.run.console() << "Не заданы энергетические характеристики насосного агрегата " << name
                               << "\n";
        else
            load.run.console() << "Нет данных для расчета сопротивления " << tableName << " " << name << "\n";
    }
    // Taking the branch out does not undo what was added to the node balance above.
    load.network.RemoveBranch(BranchLink(branch, false));
}

// Why the numbers of a pipe section cannot be taken; empty when they can. A
// roughness (mm) counts only where no resistance is given: it must be a
// number, not negative and not above the inner diameter. A pipe count of 0
// is one pipe; a negative one is damaged.
std::string refusedPipeSectionNumbers(const PipeSectionRecord& record) {
    // Nearly every row is taken: its text is made only for a refused one.
    const bool taken = record.dlina >= 0.0 && record.truba >= 0.0 &&
                       (record.sopr > 0.0 || (std::isfinite(record.scher) && record.scher >= 0.0 &&
                                              !(record.diametr > 0.0 && record.scher > record.diametr)));
    // With sopr 0 and diametr 200, a scher of 0.5 is taken and one of 250 is refused; with sopr
    // 0.01 the roughness is not looked at. A diametr of 0 sets no upper limit.
    if (taken)
        return {};
    std::ostringstream why;
    // The tests run in a fixed order and the first that applies gives the only reason: a row with
    // dlina -5 and truba -1 is reported for its length alone.
    if (record.dlina < 0.0)
        why << "длина " << record.dlina << " отрицательна";
    else if (record.truba < 0.0)
        why << "число труб " << record.truba << " отрицательно";
    else if (record.sopr > 0.0)
        return {};
    else if (!std::isfinite(record.scher))
        why << "шероховатость " << record.scher << " не конечна";
    else if (record.scher < 0.0)
        why << "шероховатость " << record.scher << " отрицательна";
    else if (record.diametr > 0.0 && record.scher > record.diametr)
        why << "шероховатость " << record.scher << " больше внутреннего диаметра " << record.diametr;
    return why.str();
}

// A pipe section whose numbers cannot be taken (a negative length, ...) is
// left out and refuses the fragment of its ends; a negative local resistance
// gets a line.
bool acceptPipeSection(LoadState& load, const std::string& tableName, const TwoNodeRow& row,
                       const PipeSectionRecord& record, const std::string& parentPart) {
    // A lambda, so that the text is put together only for a row that gets a message.
    const auto rowName = [&] { return "Таблица " + tableName + ", запись nomer " + std::to_string(row.nomer); };
    // Only a message: a negative local resistance does not refuse the row, and the checks that
    // follow decide alone.
    if (record.mestnoe < 0.0)
        load.run.console() << rowName() << ": местное сопротивление " << record.mestnoe << " отрицательно\n";
    const std::string refused = refusedPipeSectionNumbers(record);
    if (refused.empty())
        return true;
    load.run.console() << rowName() << ": " << refused << ", участок не строится, фрагмент не рассчитывается\n";
    // Keys are listed for both pipes whatever pr1 and pr2 say, so one refused row adds four: each
    // of its two ends on П and on О.
    for (const char32_t pipe : {U'П', U'О'}) {
        load.result.refusedNodeKeys.push_back(parentPart + formatNodeName(row.kod1, row.uzel1, pipe));
        load.result.refusedNodeKeys.push_back(parentPart + formatNodeName(row.kod2, row.uzel2, pipe));
    }
    return false;
}

// The reader of one two-node table: one pass, each row placed by its parent.
template <class Record> void readTwoNodeTable(LoadState& load, const TwoNodeTable<Record>& table) {
    const std::string& tableName = table.placement.tableName();
    EngineRecordset rs(load.db, load.run.console());
    // One list for both readers, since the table is opened once and each row is read by both. A
    // name can occur twice in it, as sost or uzel1 does for gate valves.
    std::vector<std::string> names = table.placement.fieldNames();
    names.insert(names.end(), table.record.fieldNames().begin(), table.record.fieldNames().end());
    KeptTableRows kept(load, tableName, names);
    if (!load.openTable(rs, tableName, names))
        return;
    const std::vector<int> placementColumns = table.placement.bind(rs);
    const std::vector<int> recordColumns = table.record.bind(rs);
    // A position of -1 means that the table lacks the column. Of the placement columns only these
    // two are required; lacking one of them gives a message and leaves the whole table out, while
    // the tables after it are still read.
    if (placementColumns[kUzel1Column] == -1 || placementColumns[kUzel2Column] == -1) {
        load.run.console() << "В таблице " << tableName << " нет полей uzel1, uzel2: таблица не читается\n";
        return;
    }
    kept.bind(rs);
    // The number columns of both readers are checked together, so a bad number in either part
    // refuses the whole row.
    std::vector<int> numberColumns = table.placement.numberColumns(placementColumns);
    for (const int column : table.record.numberColumns(recordColumns))
        numberColumns.push_back(column);
    const NumberColumnCheck numberCheck(load.db, tableName, rs, numberColumns);
    TwoNodeRow row;
    Record record;
    ConsumerParentTest consumerParent(load);
    for (; !rs.isEOF(); rs.moveNext()) {
        load.countRow(tableName);
        // Comes before every check that can skip the row, so rows that make no branch pass through
        // here too.
        kept.read(rs);
        // Both start from their defaults on each row, so that no value of the row before can be
        // carried over.
        row = TwoNodeRow();
        record = Record();
        if (numberCheck.refuses(rs, load.run.console()))
            continue;
        table.placement.read(rs, placementColumns, row);
        table.record.read(rs, recordColumns, record);
        // Done before any key is made and before the pipe character is taken, so that the keys,
        // the blank-pipe tests and pipe1 all work from the same text.
        row.pr1 = pipeText(row.pr1);
        row.pr2 = pipeText(row.pr2);
        row.pr_p = pipeText(row.pr_p);
        // Records built on ParentColumns take the parent from the row, after pipeText, and so need
        // not list those columns for their own reader.
        if constexpr (std::is_base_of_v<ParentColumns, Record>) {
            record.kod_p = row.kod_p;
            record.uzel_p = row.uzel_p;
            record.pr_p = row.pr_p;
        }
        // Made even for a row without a parent, because the consumer tests look it up; keys of
        // nodes take parentPart instead, which is empty in that case.
        const std::string parent = formatNodeName(row.kod_p, row.uzel_p, row.pr_p);
        // parentElementKey: the parent's key when it has kod_p or uzel_p.
        const std::string parentPart = row.kod_p.empty() && row.uzel_p.empty() ? std::string() : parent;
        const char32_t pipe1 = firstCharOf(row.pr1);
        // Rows of a general consumer make no branches here. The test stands before the pipe
        // section check, so such a row cannot refuse a fragment.
        if (consumerParent.isGeneral(parent))
            continue;
        if constexpr (std::is_same_v<Record, PipeSectionRecord>) {
            // Runs before the conditions of a real consumer's scheme are looked at, so a damaged
            // section is reported and refused even if its scheme would have been passed over.
            if (!acceptPipeSection(load, tableName, row, record, parentPart))
                continue;
        }
        EndKeys keys = endKeys(row, parentPart);
        // Has to come before the links below, which move the key strings out of keys.
        const EndOwnerKeys owners = endOwnerKeys(load, keys);
        if (consumerParent.isReal(parent)) {
            // A row of a real consumer is left out without a message when the conditions of its
            // scheme do not hold, or when there is no structure graph for it.
            if (!consumerParent.schemeConditionsHold(parent))
                continue;
            // The blank pipe is only reported; the row is still linked, with the blank character
            // in its key.
            if (isBlankPipe(row.pr1))
                load.reportBlankPipe(tableName, parent);
            CHeatNetwork* graph = consumerParent.structureGraph(parent);
            if (graph == nullptr)
                continue;
            // An end that is a connection node of the consumer's scheme is replaced by the
            // consumer's own key in the network: the supply pipe П for the first end, the return
            // pipe О for the second. Any other end keeps its full key inside the consumer. This is
            // how the scheme is joined to the network.
            std::string first = LoadState::isConnectionNode(*graph, row.uzel1, row.pr1)
                                    ? formatNodeName(row.kod_p, row.uzel_p, U'П')
                                    : std::move(keys.full1);
            std::string second = LoadState::isConnectionNode(*graph, row.uzel2, row.pr2)
                                     ? formatNodeName(row.kod_p, row.uzel_p, U'О')
                                     : std::move(keys.full2);
            linkBranch(load, table, std::move(first), std::move(second), row, owners, record, pipe1);
        } else if (!row.uzel_p.empty()) {
            // A parent with an uzel that is no consumer: both ends keep their full keys and the
            // row makes one link.
            if (isBlankPipe(row.pr1))
                load.reportBlankPipe(tableName, parent);
            linkBranch(load, table, std::move(keys.full1), std::move(keys.full2), row, owners, record, pipe1);
        } else if (isBlankPipe(row.pr1) || isBlankPipe(row.pr2)) {
            // If either end has no pipe, the row stands for both pipes and makes a link on each,
            // with the same pipe at both ends. The pipe is handed on, so key_ut_p can switch off
            // the supply link while the return link stays on.
            for (const char32_t pipe : {U'П', U'О'})
                linkBranch(load, table, formatNodeName(row.kod1, row.uzel1, pipe),
                           formatNodeName(row.kod2, row.uzel2, pipe), row, owners, record, pipe);
        } else {
            // With a pipe given at both ends there is one link, and the first end's pipe decides
            // which state column applies.
            linkBranch(load, table, std::move(keys.own1), std::move(keys.own2), row, owners, record, pipe1);
        }
    }
    // Reached only after the last row; the early returns above leave without it.
    kept.finish();
}

template <class Record> using DeviceFunction = int (*)(CharacteristicContext&, NetBranch&, const Record&);

// A characteristic that takes the branch and the record only.
template <class Record> auto device(DeviceFunction<Record> function) {
    // Keeps only the function pointer; the characteristics context comes from the load of each
    // call, so a table description is not tied to one load.
    return [function](LoadState& load, NetBranch& branch, const Record& record) {
        return function(load.characteristics, branch, record);
    };
}

} // namespace

void LoadState::loadTwoNodeElements() {
    // The descriptions are static: built on the first call and shared by later ones. They must
    // therefore hold nothing that belongs to a single load, which is why each characteristic is
    // given the LoadState as an argument.
    static const TwoNodeTable<BypassRecord> bypasses("Байпас", kBranchBypass, StateColumns::Sost,
                                                     {{"sost", &BypassRecord::sost},
                                                      {"uzu_pr", &BypassRecord::uzu_pr},
                                                      {"uzu_k", &BypassRecord::uzu_k},
                                                      {"uzu", &BypassRecord::uzu},
                                                      {"przu", &BypassRecord::przu},
                                                      {"h", &BypassRecord::h},
                                                      {"delta_h", &BypassRecord::delta_h},
                                                      {"q", &BypassRecord::q},
                                                      {"delta_q", &BypassRecord::delta_q},
                                                      {"dln", &BypassRecord::dln},
                                                      {"diam", &BypassRecord::diam},
                                                      {"scher", &BypassRecord::scher},
                                                      {"sum_m_s", &BypassRecord::sum_m_s},
                                                      {"sopr", &BypassRecord::sopr}},
                                                     device<BypassRecord>(&bypassCharacteristic));
    static const TwoNodeTable<OrificeRecord> orifices(
        "Диафрагма", kBranchOrifice, StateColumns::Sost,
        {{"dru_home", &OrificeRecord::dru_home}, {"kol_home", &OrificeRecord::kol_home}},
        device<OrificeRecord>(&orificeCharacteristic));
    // The record reads uzel1, pr1 and pr2 a second time for the characteristic. These are the
    // column texts as read: pipeText is applied only to the copies in the row.
    static const TwoNodeTable<GateValveRecord> gateValves("Задвижка", kBranchGateValve, StateColumns::Sost,
                                                          {{"diametr", &GateValveRecord::diametr},
                                                           {"proz_kv", &GateValveRecord::proz_kv},
                                                           {"sopr", &GateValveRecord::sopr},
                                                           {"sost", &GateValveRecord::sost},
                                                           {"uzel1", &GateValveRecord::uzel1},
                                                           {"pr1", &GateValveRecord::pr1},
                                                           {"pr2", &GateValveRecord::pr2}},
                                                          device<GateValveRecord>(&gateValveCharacteristic));
    static const TwoNodeTable<ControlValveRecord> controlValves(
        "Регулирующая арматура", kBranchControlValve, StateColumns::Sost,
        {{"diametr", &ControlValveRecord::diametr},
         {"proz_kv", &ControlValveRecord::proz_kv},
         {"sopr", &ControlValveRecord::sopr},
         {"q_zad", &ControlValveRecord::q_zad},
         {"sost", &ControlValveRecord::sost}},
        device<ControlValveRecord>(&controlValveCharacteristic));
    // The kind also picks the message in linkBranch: a pump unit without a characteristic is
    // reported as lacking energy data, not resistance data.
    static const TwoNodeTable<PumpUnitRecord> pumpUnits("Насосный агрегат", kBranchPumpUnit,
                                                        StateColumns::Sost,
                                                        {{"h", &PumpUnitRecord::h},
                                                         {"k_nas", &PumpUnitRecord::k_nas},
                                                         {"q_nomin", &PumpUnitRecord::q_nomin},
                                                         {"r0_z", &PumpUnitRecord::r0_z},
                                                         {"r1_z", &PumpUnitRecord::r1_z},
                                                         {"r2_z", &PumpUnitRecord::r2_z}},
                                                        device<PumpUnitRecord>(&pumpUnitCharacteristic));
    // No state columns and no record columns: a radiator link is never marked as disconnected, and
    // nothing is read for it beyond the placement.
    static const TwoNodeTable<RadiatorsRecord> radiators("Радиаторы системы отопления", kBranchRadiators,
                                                         StateColumns::None, {},
                                                         device<RadiatorsRecord>(&radiatorsCharacteristic));
    static const TwoNodeTable<ElevatorRecord> elevators("Элеватор", kBranchElevator, StateColumns::None,
                                                        {{"du_elevat", &ElevatorRecord::du_elevat}},
                                                        device<ElevatorRecord>(&elevatorCharacteristic));
    static const TwoNodeTable<PressureRegulatorRecord> pressureRegulators(
        "Регулятор давления", kBranchPressureRegulator, StateColumns::Sost,
        {{"sost", &PressureRegulatorRecord::sost},
         {"uzu_k", &PressureRegulatorRecord::uzu_k},
         {"uzu", &PressureRegulatorRecord::uzu},
         {"przu", &PressureRegulatorRecord::przu},
         {"h_uzu", &PressureRegulatorRecord::h_uzu},
         {"delta", &PressureRegulatorRecord::delta},
         {"kv", &PressureRegulatorRecord::kv},
         {"otn_kv", &PressureRegulatorRecord::otn_kv},
         {"min_sm", &PressureRegulatorRecord::min_sm},
         {"max_sm", &PressureRegulatorRecord::max_sm}},
        device<PressureRegulatorRecord>(&pressureRegulatorCharacteristic));
    // The only table with PipeStates: a section can be off on one pipe and on on the other. The
    // record type also turns on acceptPipeSection in readTwoNodeTable.
    static const TwoNodeTable<PipeSectionRecord> pipeSections(
        "Участок теплопровода", kBranchPipeSection, StateColumns::PipeStates,
        {{"sopr", &PipeSectionRecord::sopr},
         {"truba", &PipeSectionRecord::truba},
         {"diametr", &PipeSectionRecord::diametr},
         {"tol", &PipeSectionRecord::tol},
         {"diametr_usl", &PipeSectionRecord::diametr_usl},
         {"dlina", &PipeSectionRecord::dlina},
         {"scher", &PipeSectionRecord::scher},
         {"mestnoe", &PipeSectionRecord::mestnoe},
         {"dolja", &PipeSectionRecord::dolja},
         {"kodkvp", &PipeSectionRecord::kodkvp},
         {"kodkvo", &PipeSectionRecord::kodkvo},
         {"name_calctpr", &PipeSectionRecord::name_calctpr},
         {"name_typ", &PipeSectionRecord::name_typ},
         {"kti", &PipeSectionRecord::kti},
         {"kolwork", &PipeSectionRecord::kolwork},
         {"dateend", &PipeSectionRecord::dateendYear},
         {"kod1", &PipeSectionRecord::kod1},
         {"kod_izol", &PipeSectionRecord::kod_izol},
         {"thickizol", &PipeSectionRecord::thickizol},
         {"k_izol", &PipeSectionRecord::k_izol},
         {"chanwidth", &PipeSectionRecord::chanwidth},
         {"chanheight", &PipeSectionRecord::chanheight},
         {"depth", &PipeSectionRecord::depth},
         {"distance", &PipeSectionRecord::distance},
         {"izoloutair", &PipeSectionRecord::izoloutair},
         {"izol_air", &PipeSectionRecord::izol_air},
         {"air_ground", &PipeSectionRecord::air_ground},
         {"tpground", &PipeSectionRecord::tpground}},
        [](LoadState& load, NetBranch& branch, const PipeSectionRecord& record) {
            // Needs the outdoor temperature too, so it cannot go through device(); the temperature
            // has to be set in the load before the tables are read.
            return pipeSectionCharacteristic(load.characteristics, branch, record, load.outdoorTemperature);
        });
    static const TwoNodeTable<HeatExchangerRecord> heatExchangers(
        "Теплообменник", kBranchHeatExchanger, StateColumns::None,
        {{"tip_to", &HeatExchangerRecord::tip_to}, {"kod_to", &HeatExchangerRecord::kod_to}},
        [](LoadState& load, NetBranch& branch, const HeatExchangerRecord& record) {
            // Written out as a lambda because this characteristic also takes the device results of
            // the load.
            return heatExchangerCharacteristic(load.characteristics, branch, record,
                                               load.result.deviceResults);
        });
    // The record type makes linkBranch call addFlowRegulatorToNodeBalance, which happens before
    // the branch is added and without regard to the switched-off state.
    static const TwoNodeTable<FlowRegulatorRecord> flowRegulators(
        "Регулятор расхода", kBranchFlowRegulator, StateColumns::Sost,
        {{"sost", &FlowRegulatorRecord::sost},
         {"q_zad", &FlowRegulatorRecord::q_zad},
         {"delta", &FlowRegulatorRecord::delta},
         {"kv", &FlowRegulatorRecord::kv},
         {"otn_kv", &FlowRegulatorRecord::otn_kv},
         {"min_sm", &FlowRegulatorRecord::min_sm},
         {"max_sm", &FlowRegulatorRecord::max_sm}},
        device<FlowRegulatorRecord>(&flowRegulatorCharacteristic));
    static const TwoNodeTable<AirHeaterRecord> airHeaters(
        "Калориферная установка", kBranchAirHeater, StateColumns::Sost, {{"sost", &AirHeaterRecord::sost}},
        device<AirHeaterRecord>(&airHeaterCharacteristic));
    static const TwoNodeTable<DiffPressureRegulatorRecord> diffPressureRegulators(
        "Регулятор перепада давления", kBranchDiffPressureRegulator, StateColumns::Sost,
        {{"sost", &DiffPressureRegulatorRecord::sost},
         {"kod_impulsa", &DiffPressureRegulatorRecord::kod_impulsa},
         {"uzel_impulsa", &DiffPressureRegulatorRecord::uzel_impulsa},
         {"pr_impulsa", &DiffPressureRegulatorRecord::pr_impulsa},
         {"h_regul", &DiffPressureRegulatorRecord::h_regul},
         {"delta", &DiffPressureRegulatorRecord::delta},
         {"kv", &DiffPressureRegulatorRecord::kv},
         {"otn_kv", &DiffPressureRegulatorRecord::otn_kv}},
        device<DiffPressureRegulatorRecord>(&diffPressureRegulatorCharacteristic));
    // No columns of its own, but unlike radiators and elevators it can be switched off through
    // sost.
    static const TwoNodeTable<CheckValveRecord> checkValves(
        "Обратный клапан", kBranchCheckValve, StateColumns::Sost, {},
        device<CheckValveRecord>(&checkValveCharacteristic));

    // The order numbers the branches, and so the unknowns of every solve.
    readTwoNodeTable(*this, bypasses);
    readTwoNodeTable(*this, orifices);
    readTwoNodeTable(*this, gateValves);
    readTwoNodeTable(*this, controlValves);
    readTwoNodeTable(*this, pumpUnits);
    readTwoNodeTable(*this, radiators);
    readTwoNodeTable(*this, elevators);
    readTwoNodeTable(*this, pressureRegulators);
    // Refused sections only add to refusedNodeKeys; the tables after this one are read all the
    // same.
    readTwoNodeTable(*this, pipeSections);
    readTwoNodeTable(*this, heatExchangers);
    readTwoNodeTable(*this, flowRegulators);
    readTwoNodeTable(*this, airHeaters);
    readTwoNodeTable(*this, diffPressureRegulators);
    // The tables share one LoadState, so dropped elements, dropped links and refused keys add up
    // over all of them.
    readTwoNodeTable(*this, checkValves);
}

} // namespace pelta::engine
